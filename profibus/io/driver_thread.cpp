#include "profibus/io/driver_thread.h"

#include <QMetaObject>

#include "common/io/engine_driver.h"

namespace tolvik {

DriverWorker::DriverWorker(std::function<std::unique_ptr<DriverLink>()> makeLink) : m_makeLink(std::move(makeLink)) {}

DriverWorker::~DriverWorker() = default;

void DriverWorker::start()
{
    m_link = m_makeLink();
    m_driver = std::make_unique<DpDriver>(m_link->backend(), m_link->timing());
    m_link->attach(
        *m_driver, [this] { afterWork(); },
        [this](const std::string& reason) { emit linkLost(QString::fromStdString(reason)); });
    m_engine = new bb::EngineDriver(
        {
            .nextDeadline = [this] { return m_link->nextDeadline(*m_driver); },
            .onTime = [this](bb::Millis now) { m_link->onTime(*m_driver, now); },
            .drain = [this] { emitNotices(); },
        },
        this);
}

void DriverWorker::stop()
{
    delete m_engine;
    m_engine = nullptr;
    if (m_driver)
        m_driver->DPExit();
    m_driver.reset();
    m_link.reset();
}

void DriverWorker::emitNotices()
{
    while (const std::optional<DriverNotice> n = m_driver->takeNotice())
        emit notice(n->message, n->wParam, n->lParam);
}

void DriverWorker::afterWork()
{
    if (m_engine)
        m_engine->settle();
}

DriverThread::DriverThread(std::function<std::unique_ptr<DriverLink>()> makeLink, QObject* parent)
    : QObject(parent), m_worker(new DriverWorker(std::move(makeLink)))
{
    m_thread.setObjectName("DP driver");
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &DriverWorker::notice, this, &DriverThread::onNotice, Qt::QueuedConnection);
    connect(m_worker, &DriverWorker::linkLost, this, &DriverThread::linkLost, Qt::QueuedConnection);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->start(); }, Qt::BlockingQueuedConnection);
}

DriverThread::~DriverThread()
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->stop(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void DriverThread::onNotice(quint32 message, quint32 wParam, quint32 lParam)
{
    if (message != kWmDp)
        return;  // not what registerNotices() asked for
    switch (wParam) {
    case DpDriver::kNotifyJob: emit jobFinished(lParam); return;
    case DpDriver::kNotifyDpe: emit dpv1ResultWaiting(); return;
    default: emit unknownNotice(); return;
    }
}

std::uint32_t DriverThread::call(const std::function<std::uint32_t(DpDriver&)>& f)
{
    std::uint32_t result = DP_GENERIC_ERROR;
    QMetaObject::invokeMethod(
        m_worker,
        [&] {
            result = f(m_worker->driver());
            m_worker->afterWork();
        },
        Qt::BlockingQueuedConnection);
    return result;
}

void DriverThread::onDriverThread(const std::function<void(DpDriver&, DriverLink&)>& f)
{
    QMetaObject::invokeMethod(
        m_worker,
        [&] {
            f(m_worker->driver(), m_worker->link());
            m_worker->afterWork();
        },
        Qt::BlockingQueuedConnection);
}

int DriverThread::badTelegrams()
{
    int bad = 0;
    QMetaObject::invokeMethod(m_worker, [&] { bad = m_worker->driver().badTelegrams(); }, Qt::BlockingQueuedConnection);
    return bad;
}

QString DriverThread::linkOpenError()
{
    std::string why;
    QMetaObject::invokeMethod(m_worker, [&] { why = m_worker->link().openError(); }, Qt::BlockingQueuedConnection);
    return QString::fromStdString(why);
}

std::uint32_t DriverThread::DPInit(std::string_view backend, std::string_view parameters)
{
    return call([&](DpDriver& d) { return d.DPInit(backend, parameters); });
}

std::uint32_t DriverThread::DPSetUserMsg(std::uintptr_t window, std::uint32_t threadId, std::uint32_t message,
                                         std::uint32_t mask)
{
    return call([&](DpDriver& d) { return d.DPSetUserMsg(window, threadId, message, mask); });
}

std::uint32_t DriverThread::registerNotices()
{
    const auto threadId = std::uint32_t(reinterpret_cast<std::uintptr_t>(QThread::currentThreadId()));
    return DPSetUserMsg(reinterpret_cast<std::uintptr_t>(this), threadId, kWmDp,
                        DpDriver::kNotifyJob | DpDriver::kNotifyDpe);
}

std::uint32_t DriverThread::DPEnableCommThread(std::uint32_t enable)
{
    return call([&](DpDriver& d) { return d.DPEnableCommThread(enable); });
}

std::uint32_t DriverThread::DPOpenSlave(std::uint32_t address, const TDPSlave& record, std::uint32_t flags)
{
    return call([&](DpDriver& d) { return d.DPOpenSlave(address, record, flags); });
}

std::uint32_t DriverThread::DPCloseSlave(std::uint32_t address)
{
    return call([&](DpDriver& d) { return d.DPCloseSlave(address); });
}

std::uint32_t DriverThread::DPGetAsyncResult(TDPAsyncResult& result)
{
    return call([&](DpDriver& d) { return d.DPGetAsyncResult(result); });
}

std::uint32_t DriverThread::DPReadSlaveData(std::uint32_t address, TDPSlave& record, std::uint32_t clearNewDiag)
{
    return call([&](DpDriver& d) { return d.DPReadSlaveData(address, record, clearNewDiag); });
}

std::uint32_t DriverThread::DPWriteSlaveData(std::uint32_t address, const TDPSlave& record)
{
    return call([&](DpDriver& d) { return d.DPWriteSlaveData(address, record); });
}

std::uint32_t DriverThread::DPExit()
{
    return call([](DpDriver& d) { return d.DPExit(); });
}

std::uint32_t DriverThread::DPECreateConnection(std::uint32_t& reference)
{
    return call([&](DpDriver& d) { return d.DPECreateConnection(reference); });
}

std::uint32_t DriverThread::DPESendRequest(const TDPERequest& request)
{
    return call([&](DpDriver& d) { return d.DPESendRequest(request); });
}

std::uint32_t DriverThread::DPEReadResult(TDPEResult& result)
{
    return call([&](DpDriver& d) { return d.DPEReadResult(result); });
}

std::uint32_t DriverThread::DPEDestroyConnection(std::uint32_t reference)
{
    return call([&](DpDriver& d) { return d.DPEDestroyConnection(reference); });
}

}  // namespace tolvik
