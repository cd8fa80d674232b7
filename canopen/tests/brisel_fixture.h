// can-sim started for one test, and the lines a BriselSession reports, collected.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "canopen/core/received_frames.h"
#include "canopen/io/brisel_session.h"
#include "common/testing/pty_pair.h"
#include "common/testing/sim_process.h"

namespace brisel::test {

// can-sim on a fresh pseudo-terminal; path() is the line to open.
class Sim {
public:
    explicit Sim(const QStringList& args) : m_proc(QStringLiteral(CAN_SIM_PATH), args + QStringList{"--quiet"})
    {
        m_proc.waitForLine("/dev/", 5000);
    }
    QString path() const { return m_proc.lines().value(0); }
    bb::test::SimProcess& process() { return m_proc; }
    // SIGTERM: the simulator closes its capture file before it ends.
    void stop()
    {
        m_proc.process().terminate();
        m_proc.process().waitForFinished(3000);
    }

private:
    bb::test::SimProcess m_proc;
};

struct Seen {
    std::vector<canlink::TCANMessage> inputs;
    std::vector<brisel::SdoResult> sdo;
    std::vector<std::pair<canlink::TCANMessage, bool>> monitor;
    std::vector<qint64> monitorMs;  // when each monitor line came, on a steady clock
    QStringList errors;
    QElapsedTimer clock;

    explicit Seen(BriselSession& s)
    {
        clock.start();
        QObject::connect(&s, &BriselSession::inputFrame, [this](const canlink::TCANMessage& m) { inputs.push_back(m); });
        QObject::connect(&s, &BriselSession::sdoResponse,
                         [this](const canlink::TCANMessage&, const SdoResult& r) { sdo.push_back(r); });
        QObject::connect(&s, &BriselSession::monitorFrame, [this](const canlink::TCANMessage& m, bool sent) {
            monitor.emplace_back(m, sent);
            monitorMs.push_back(clock.elapsed());
        });
        QObject::connect(&s, &BriselSession::errorRaised, [this](const QString& e) { errors << e; });
    }
    const canlink::TCANMessage* input(std::uint16_t id) const
    {
        for (const auto& m : inputs)
            if (m.ID == id)
                return &m;
        return nullptr;
    }
};

}  // namespace brisel::test
