// The driver on the simulated bus with one slave that accepts every module of the
// sample GSD file, and time driven by hand from deadline to deadline.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "profibus/core/dp_driver.h"
#include "profibus/core/gsd_reader.h"
#include "profibus/core/simulated_bus.h"

namespace tolvik::test {

inline constexpr const char* kToolParameters =
    "COM1,SA1,01,00,60,09,C0,12,33,00,7D,7E,01,FA,00,04,0A,0E,0F,6A,18,B1,28,15,34,10,1D,E8,02";
inline constexpr std::uint32_t kWmDp = 0xABCD;

inline std::vector<std::string> sampleGsd()
{
    std::ifstream in(std::string(TOLVIK_GSD_DIR) + "/QZGW2079.GSD", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return SplitGsdLines(text.str());
}

// The record as the tool fills it before DPOpenSlave.
inline TDPSlave toolRecord(bb::ByteSpan cfg)
{
    TDPSlave s;
    s.acyclicFlag = 1;
    s.acyclicParam1 = 244;
    s.acyclicParam3 = 1000;
    s.stationStatus = 0x88;
    s.wdFact1 = 16;
    s.wdFact2 = 16;
    s.minTsdr = 55;
    s.setConfiguration(cfg);
    return s;
}

struct DriverFixture : ::testing::Test {
    std::vector<std::string> gsd = sampleGsd();
    SimulatedBus bus;
    DpSlave& slave = bus.addSlave([this] {
        SlaveSettings s;
        s.address = 1;
        s.configurations.clear();
        for (const std::string& m : GsdModules(gsd))
            s.configurations.push_back(ReadGsdConfig(gsd, m).cfg);
        return s;
    }());
    DpDriver driver{bus};
    Millis now{0};

    // What the tool's start-up does; every call must succeed.
    void init()
    {
        ASSERT_EQ(driver.DPInit("fdlrs", kToolParameters), DP_NO_ERROR);
        ASSERT_EQ(driver.DPSetUserMsg(0x1234, 77, kWmDp, 5), DP_NO_ERROR);
        ASSERT_EQ(driver.DPEnableCommThread(1), DP_NO_ERROR);
    }
    // Queues the open of slave 1 with a module of the sample file; the job ID.
    std::uint16_t open(const std::string& module, std::uint8_t address = 1)
    {
        const GsdConfig g = ReadGsdConfig(gsd, module);
        EXPECT_TRUE(g.ok()) << g.error;
        const std::uint32_t r = driver.DPOpenSlave(address, toolRecord(g.cfg), 0);
        EXPECT_EQ(DpCode(r), DP_INCOMPLETE);
        return DpJobId(r);
    }
    // Runs the bus from deadline to deadline up to `to`.
    void runUntil(Millis to)
    {
        for (int guard = 0; guard < 1000000; ++guard) {
            const std::optional<Millis> next = bus.nextDeadline(driver);
            if (!next || *next > to)
                break;
            now = std::max(now, *next);
            bus.run(driver, now);
        }
        now = std::max(now, to);
        bus.run(driver, now);
    }
    void runFor(int ms) { runUntil(now + Millis(ms)); }

    TDPAsyncResult result()
    {
        TDPAsyncResult r;
        EXPECT_EQ(driver.DPGetAsyncResult(r), DP_NO_ERROR);
        return r;
    }
    TDPSlave read(std::uint8_t address = 1)
    {
        TDPSlave r;
        EXPECT_EQ(driver.DPReadSlaveData(address, r, 1), DP_NO_ERROR);
        return r;
    }
    std::vector<DriverNotice> notices()
    {
        std::vector<DriverNotice> out;
        while (auto n = driver.takeNotice())
            out.push_back(*n);
        return out;
    }
};

}  // namespace tolvik::test
