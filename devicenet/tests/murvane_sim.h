// can-sim with DeviceNet slaves for Murvane's session, window and headless tests: the
// simulator on a pseudo-terminal of its own, every CAN frame on its bus written to a
// pcap capture, commands to its slaves on standard input. The capture is what went
// over the wire, read back here frame by frame.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

#include "common/testing/sim_process.h"
#include "canlink/core/can_message.h"

namespace murvane::test {

class DnSim {
public:
    explicit DnSim(const QStringList& args)
        : m_capture(m_dir.filePath("bus.pcap")),
          m_sim(QStringLiteral(CAN_SIM_PATH), args + QStringList{"--quiet", "--pcap", m_capture})
    {
        if (m_sim.waitForLine("/", 5000))
            m_path = m_sim.lines().value(m_sim.indexOf("/"));
    }
    bool ok() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }
    const QString& capture() const { return m_capture; }
    // "silent", "answer", "allocate-only", "dupmac".
    void command(const char* line)
    {
        m_sim.process().write(QByteArray(line) + '\n');
        m_sim.process().waitForBytesWritten(1000);
    }

    // The converter goes away: its side of the line hangs up.
    void stop()
    {
        m_sim.process().terminate();
        m_sim.process().waitForFinished(3000);
    }

    // Every frame of the capture so far, in bus order.
    std::vector<canlink::TCANMessage> frames() const
    {
        std::vector<canlink::TCANMessage> out;
        QFile f(m_capture);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const QByteArray all = f.readAll();
        constexpr qsizetype kHeader = 24, kRecord = 16 + 16;
        for (qsizetype at = kHeader; at + kRecord <= all.size(); at += kRecord) {
            const auto* r = reinterpret_cast<const std::uint8_t*>(all.constData() + at + 16);
            canlink::TCANMessage m;
            m.ID = static_cast<std::uint16_t>((r[2] << 8 | r[3]) & 0x7FF);  // identifier big-endian
            m.Len = r[4] > 8 ? 8 : r[4];
            for (int i = 0; i < 8; ++i)
                m.Data[i] = r[8 + i];
            out.push_back(m);
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
    QString m_capture;
    bb::test::SimProcess m_sim;
    QString m_path;
};

}  // namespace murvane::test
