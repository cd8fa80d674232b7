// The driver's call contract against the simulated slave, with hand-driven time:
// start-up codes, the refusals of every call, the notices it posts, and a lost link.
#include "profibus/tests/driver_fixture.h"

#include <map>

#include "common/testing/test_bytes.h"

using namespace tolvik;
using namespace tolvik::test;
using bb::test::Hex;
using bb::test::Vec;

using DriverCalls = DriverFixture;
using DriverFaults = DriverFixture;

TEST_F(DriverCalls, StartUpCodesInEveryOrder)
{
    TDPSlave rec = toolRecord(Hex("31"));
    TDPAsyncResult res;
    EXPECT_EQ(driver.DPOpenSlave(1, rec, 0), DP_NOT_OPEN);
    EXPECT_EQ(driver.DPSetUserMsg(0, 0, kWmDp, 5), DP_NOT_OPEN);
    EXPECT_EQ(driver.DPExit(), DP_NO_ERROR);  // also when not running
    EXPECT_EQ(driver.DPInit("fdlxx", kToolParameters), DP_FDL_LOAD_FAILED);
    EXPECT_EQ(driver.DPInit("fdlrs", "COM1"), DP_OPEN_FAILED);
    EXPECT_EQ(driver.DPInit("fdlrs", "COM1,SA1,GG"), DP_OPEN_FAILED);
    bus.setAdapterPresent(false);
    EXPECT_EQ(driver.DPInit("fdlrs", kToolParameters), DP_CONVERTER_FAILED);
    bus.setAdapterPresent(true);
    // A port text of any length is taken: there is no fixed buffer to overrun.
    EXPECT_EQ(driver.DPInit("fdlrs", "/dev/serial/by-id/usb-RS485_Adapter-if00-port0,SA1,01"), DP_NO_ERROR);
    EXPECT_EQ(driver.parameters().port, "/dev/serial/by-id/usb-RS485_Adapter-if00-port0");
    EXPECT_EQ(driver.DPInit("fdlrs", kToolParameters), DP_CALLED_TWICE);
    EXPECT_EQ(driver.DPOpenSlave(1, rec, 0), DP_NO_THREAD_ENABLED);
    EXPECT_EQ(driver.DPEnableCommThread(1), DP_NO_ERROR);
    EXPECT_EQ(driver.DPEnableCommThread(1), DP_THREAD_ENABLED);
    EXPECT_EQ(driver.DPOpenSlave(127, rec, 0), DP_ILL_ADDRESS);
    EXPECT_EQ(driver.DPOpenSlave(0, rec, 0), DP_ILL_ADDRESS);  // the master's own address
    EXPECT_EQ(driver.DPGetAsyncResult(res), DP_NORESULT);
    EXPECT_EQ(driver.DPCloseSlave(1), DP_SLAVE_NOT_OPEN);
    EXPECT_EQ(driver.DPReadSlaveData(1, rec, 1), DP_SLAVE_NOT_OPEN);
    // Configurations no slave can take are refused before anything goes on the bus.
    EXPECT_EQ(driver.DPOpenSlave(1, toolRecord(Hex("C0 7F 7F C0 7F 7F")), 0), DP_ILLEGAL_CONFIG);
    TDPSlave prm = rec;
    prm.userPrmCount = 240;
    EXPECT_EQ(driver.DPOpenSlave(1, prm, 0), DP_BAD_LENGTH);
    EXPECT_EQ(driver.telegramsSent(), 0);
}

TEST_F(DriverFaults, ALostLinkEndsTheJobsAndRefusesTheBusUntilANewStart)
{
    init();
    open("1 Byte In, 1 Byte Out");
    runFor(50);
    result();
    std::uint32_t ref = 0;
    ASSERT_EQ(driver.DPECreateConnection(ref), DP_NO_ERROR);
    ASSERT_EQ(driver.DPESendRequest(MakeInitiateRequest(ref, 1)), DP_NO_ERROR);
    const std::uint16_t close = DpJobId(driver.DPCloseSlave(1));
    notices();
    driver.onLinkLost();
    // The close and the DPV1 request end, and say so.
    EXPECT_EQ(notices().size(), 2u);
    const TDPAsyncResult r = result();
    EXPECT_EQ(r.jobType, TDPAsyncResult::kJobClose);
    EXPECT_EQ(r.jobId, close);
    EXPECT_EQ(r.result, DP_CONVERTER_FAILED);
    TDPEResult e;
    ASSERT_EQ(driver.DPEReadResult(e), DP_NO_ERROR);
    EXPECT_EQ(e.type, kDpeAbortInd);
    // Nothing more goes on the link, and the calls that need it say why.
    const int sent = driver.telegramsSent();
    EXPECT_FALSE(driver.nextDeadline());
    runFor(500);
    EXPECT_EQ(driver.telegramsSent(), sent);
    TDPSlave rec;
    EXPECT_EQ(driver.DPReadSlaveData(1, rec, 1), DP_CONVERTER_FAILED);
    EXPECT_EQ(driver.DPWriteSlaveData(1, rec), DP_CONVERTER_FAILED);
    EXPECT_EQ(driver.DPOpenSlave(2, rec, 0), DP_CONVERTER_FAILED);
    EXPECT_EQ(driver.DPESendRequest(MakeAbortRequest(ref)), DP_CONVERTER_FAILED);
    // A new start runs the bus again.
    EXPECT_EQ(driver.DPExit(), DP_NO_ERROR);
    init();
    open("1 Byte In, 1 Byte Out");
    runFor(50);
    EXPECT_EQ(result().result, DP_NO_ERROR);
    EXPECT_EQ(read().dataExchange, 1u);
}

TEST_F(DriverCalls, EachAnswerGoesToWhatAskedForItWhileExchangeAndDpv1ShareTheSlave)
{
    init();
    open("4 Byte In, 4 Byte Out");
    runFor(50);
    ASSERT_EQ(result().result, DP_NO_ERROR);
    TDPSlave rec = read();
    const bb::Bytes out = Hex("01 02 03 04");
    std::copy(out.begin(), out.end(), rec.outputs.begin());
    ASSERT_EQ(driver.DPWriteSlaveData(1, rec), DP_NO_ERROR);
    std::uint32_t ref = 0;
    ASSERT_EQ(driver.DPECreateConnection(ref), DP_NO_ERROR);
    ASSERT_EQ(driver.DPESendRequest(MakeInitiateRequest(ref, 1)), DP_NO_ERROR);
    TDPERequest q;
    ASSERT_EQ(MakeReadRequest(ref, 0, 0, 4, q), DpeCheck::Ok);
    ASSERT_EQ(driver.DPESendRequest(q), DP_NO_ERROR);
    notices();
    runFor(100);
    // The record's bytes reach the DPV1 result only, the slave's echo the inputs only.
    TDPEResult e;
    ASSERT_EQ(driver.DPEReadResult(e), DP_NO_ERROR);
    EXPECT_EQ(e.type, kDpeInitiatePos);
    ASSERT_EQ(driver.DPEReadResult(e), DP_NO_ERROR);
    ASSERT_EQ(e.type, kDpeReadPos);
    EXPECT_EQ(Vec(e.lengthData()), Hex("2A 00 20 79"));
    const TDPSlave now = read();
    EXPECT_EQ(now.dataExchange, 1u);
    EXPECT_EQ(Vec(now.inputBytes()), out);
    // Two DPV1 notices, as the user asked for them: its window, thread and message.
    const std::vector<DriverNotice> n = notices();
    ASSERT_EQ(n.size(), 2u);
    for (const DriverNotice& x : n) {
        EXPECT_EQ(x.window, 0x1234u);
        EXPECT_EQ(x.threadId, 77u);
        EXPECT_EQ(x.message, kWmDp);
        EXPECT_EQ(x.wParam, DpDriver::kNotifyDpe);
        EXPECT_EQ(x.lParam, 0u);
    }
}
