// The Tolvik benchmarks' common start: the driver on tolvik-sim's pseudo-terminal
// with the tool's bus parameters, notices registered, the comm thread on, and slave 1
// opened for 2 bytes each way and waited for (at most 5 s) until it exchanges data.
#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <thread>

#include "profibus/io/driver_thread.h"
#include "profibus/io/tolvik_session.h"

namespace tolvik::bench {

// True once the slave exchanges data.
inline bool StartExchange(DriverThread& driver, const QByteArray& port)
{
    driver.DPInit("fdlrs", (port + TolvikSession::kParameterTail).toStdString());
    driver.DPSetUserMsg(0, 0, DriverThread::kWmDp, 0);
    driver.DPEnableCommThread(1);
    TDPSlave rec;
    rec.stationStatus = 0x88;
    rec.wdFact1 = rec.wdFact2 = 16;
    const std::uint8_t cfg[] = {0x31};  // 2 bytes in, 2 bytes out
    rec.setConfiguration(cfg);
    driver.DPOpenSlave(1, rec, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        TDPSlave now;
        if (driver.DPReadSlaveData(1, now, 0) == DP_NO_ERROR && now.dataExchange)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace tolvik::bench
