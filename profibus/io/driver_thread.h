// The DP driver on a thread of its own, as the driver library runs its bus: the
// driver engine and its back-end live on that thread, which runs their deadlines
// and takes the bytes the link receives. The thirteen calls of the contract are
// made from the tool's thread and carried over to the driver's thread, where they
// run between two bus events while the caller waits for the result; the records
// are copied in and out during the call. So the driver is only ever touched from
// its own thread and needs no lock, and a serial port stays on the thread that
// opened it.
//
// What the driver posts (a finished job, a waiting DPV1 result) comes back as a
// typed signal on the tool's thread: a queued signal takes the place of the window
// message, and the window handle, thread ID and message number the contract
// carries stay here.
#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

#include "profibus/core/dp_driver.h"
#include "profibus/io/driver_link.h"

namespace bb {
class EngineDriver;
}

namespace tolvik {

// Lives on the driver's thread.
class DriverWorker : public QObject {
    Q_OBJECT
public:
    explicit DriverWorker(std::function<std::unique_ptr<DriverLink>()> makeLink);
    ~DriverWorker() override;

    void start();   // on the driver's thread: makes the link, the driver and the timer
    void stop();    // on the driver's thread: frees them (closes a port)
    // After every call and every bus event: hand out the notices, arm the timer.
    void afterWork();
    void emitNotices();

    DpDriver& driver() { return *m_driver; }
    DriverLink& link() { return *m_link; }

signals:
    void notice(quint32 message, quint32 wParam, quint32 lParam);
    void linkLost(const QString& reason);

private:
    std::function<std::unique_ptr<DriverLink>()> m_makeLink;
    std::unique_ptr<DriverLink> m_link;
    std::unique_ptr<DpDriver> m_driver;
    bb::EngineDriver* m_engine = nullptr;  // the driver's and the link's time
};

class DriverThread : public QObject {
    Q_OBJECT
public:
    // The message number the tool registers for (WM_DP).
    static constexpr std::uint32_t kWmDp = 0xABCD;

    explicit DriverThread(std::function<std::unique_ptr<DriverLink>()> makeLink, QObject* parent = nullptr);
    ~DriverThread() override;

    std::uint32_t DPInit(std::string_view backend, std::string_view parameters);
    std::uint32_t DPSetUserMsg(std::uintptr_t window, std::uint32_t threadId, std::uint32_t message,
                               std::uint32_t mask);
    // DPSetUserMsg for this object's signals: a finished job and a waiting DPV1
    // result, on the calling thread.
    std::uint32_t registerNotices();
    std::uint32_t DPEnableCommThread(std::uint32_t enable);
    std::uint32_t DPOpenSlave(std::uint32_t address, const TDPSlave& record, std::uint32_t flags);
    std::uint32_t DPCloseSlave(std::uint32_t address);
    std::uint32_t DPGetAsyncResult(TDPAsyncResult& result);
    std::uint32_t DPReadSlaveData(std::uint32_t address, TDPSlave& record, std::uint32_t clearNewDiag);
    std::uint32_t DPWriteSlaveData(std::uint32_t address, const TDPSlave& record);
    std::uint32_t DPExit();
    std::uint32_t DPECreateConnection(std::uint32_t& reference);
    std::uint32_t DPESendRequest(const TDPERequest& request);
    std::uint32_t DPEReadResult(TDPEResult& result);
    std::uint32_t DPEDestroyConnection(std::uint32_t reference);

    // The driver's count of garbled answers (DpDriver::badTelegrams).
    int badTelegrams();
    // Why the back-end did not open at DPInit (DriverLink::openError).
    QString linkOpenError();

    // Runs `f` on the driver's thread with the driver and its link, and waits (tests,
    // the simulated slave's controls).
    void onDriverThread(const std::function<void(DpDriver&, DriverLink&)>& f);

signals:
    // The driver's posted messages, on the thread that owns this object: a job
    // (open or close) has finished and its result waits; a DPV1 result waits; a
    // message of a kind the driver does not name.
    void jobFinished(quint32 jobId);
    void dpv1ResultWaiting();
    void unknownNotice();
    // The back-end's device went away (before the messages of the jobs it ended).
    void linkLost(const QString& reason);

private:
    void onNotice(quint32 message, quint32 wParam, quint32 lParam);
    std::uint32_t call(const std::function<std::uint32_t(DpDriver&)>& f);

    QThread m_thread;
    DriverWorker* m_worker;
};

}  // namespace tolvik
