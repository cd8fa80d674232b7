// The driver's records byte for byte, their counts bounded by their fields, and the
// result names.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "profibus/core/dp_error_names.h"
#include "profibus/core/driver_records.h"

using namespace tolvik;
using bb::test::Hex;
using bb::test::Vec;

namespace {

// Tolvik's own slave record: the values it writes before DPOpenSlave.
TDPSlave toolRecord()
{
    TDPSlave s;
    s.acyclicFlag = 1;
    s.acyclicParam1 = 244;
    s.acyclicParam3 = 1000;
    s.stationStatus = 0x88;
    s.wdFact1 = 16;
    s.wdFact2 = 16;
    s.minTsdr = 55;
    const std::uint8_t cfg[] = {0x13, 0x23};
    s.setConfiguration(cfg);
    return s;
}

}  // namespace

TEST(Records, SlaveHeadAndConfigurationAtTheirOffsets)
{
    TDPSlave s = toolRecord();
    s.identNumber = 0x2079;
    const auto b = Encode(s);
    ASSERT_EQ(b.size(), 1312u);
    EXPECT_EQ(Vec(std::span(b).first(16)),
              Hex("01 F4 00 00  E8 03 00 00 "  // acyclic flag, 244, 0, reserved, 1000 little-endian
                  "88 10 10 37  20 79  00  00"));  // Station_Status, WD 16 16, min_TSDR 55, Ident high first, Group, 0 user prm
    EXPECT_EQ(b[264], 2);     // configuration count
    EXPECT_EQ(b[265], 0x13);
    EXPECT_EQ(b[266], 0x23);
}

TEST(Records, SlaveDriverFieldsAtTheirOffsets)
{
    TDPSlave s;
    const std::uint8_t out[] = {0xA1, 0xA2};
    const std::uint8_t in[] = {0xB1, 0xB2, 0xB3};
    const std::uint8_t ext[] = {0xE1};
    s.setOutputs(out);
    s.setInputs(in);
    s.setExtDiag(ext);
    s.diag = {0x00, 0x0C, 0x00, 0x02, 0x12, 0x34};
    s.slaveAnswers = 1;
    s.dataExchange = 0x01020304;
    s.newDiag = 1;
    const auto b = Encode(s);
    struct Field {
        std::size_t offset;
        std::uint8_t value;
    };
    const Field fields[] = {
        {521, 2}, {522, 0xA1}, {523, 0xA2},               // output length and bytes
        {778, 3}, {779, 0xB1}, {781, 0xB3},               // input length and bytes
        {1035, 0x00}, {1036, 0x0C}, {1039, 0x12}, {1040, 0x34},  // standard diagnosis
        {1041, 1}, {1042, 0xE1},                          // extended diagnosis
        {1300, 1}, {1304, 0x04}, {1307, 0x01},            // slave answers, data exchange (LE)
        {1308, 1},                                        // new diagnosis
    };
    for (const Field& f : fields)
        EXPECT_EQ(b[f.offset], f.value) << "offset " << f.offset;
    const auto back = DecodeTDPSlave(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(Encode(*back), b);
}

TEST(Records, CountsNeverReachBeyondTheirFields)
{
    // A record whose counts claim more than the fields hold (a hostile driver or file).
    TDPSlaveBytes b{};
    b[15] = 255;    // user parameters: field of 248
    b[264] = 255;   // configuration: field of 256
    b[1041] = 255;  // extended diagnosis
    const auto s = DecodeTDPSlave(b);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->userPrmBytes().size(), 248u);
    EXPECT_EQ(s->configuration().size(), 255u);
    EXPECT_EQ(s->extDiagBytes().size(), 255u);

    TDPSlave r;
    const std::vector<std::uint8_t> tooLong(249, 0x11);
    EXPECT_FALSE(r.setUserPrm(tooLong));
    EXPECT_EQ(r.userPrmCount, 0);
    const std::vector<std::uint8_t> fits(255, 0x22), over(256, 0x22);
    EXPECT_TRUE(r.setConfiguration(fits));
    EXPECT_FALSE(r.setConfiguration(over));
    EXPECT_EQ(r.cfgCount, 255);
}

TEST(Records, OnlyExactSizesDecode)
{
    EXPECT_FALSE(DecodeTDPSlave(std::vector<std::uint8_t>(1311)));
    EXPECT_FALSE(DecodeTDPAsyncResult(std::vector<std::uint8_t>(1325)));
    EXPECT_FALSE(DecodeTDPERequest(std::vector<std::uint8_t>(283)));
    EXPECT_FALSE(DecodeTDPEResult(std::vector<std::uint8_t>(0)));
}

TEST(Records, AsyncResultAndDpeRecords)
{
    TDPAsyncResult a;
    a.jobType = TDPAsyncResult::kJobClose;
    a.jobId = 7;
    a.result = 14;
    a.jobData[0] = 0x99;
    const auto ab = Encode(a);
    EXPECT_EQ(ab.size(), 1324u);
    EXPECT_EQ(Vec(std::span(ab).first(13)), Hex("01 00 00 00  07 00 00 00  0E 00 00 00  99"));

    TDPERequest q;
    q.reference = 0x01020304;
    q.service = 4;
    q.params[0] = 1;
    const auto qb = Encode(q);
    EXPECT_EQ(qb.size(), 284u);
    EXPECT_EQ(Vec(std::span(qb).first(9)), Hex("04 03 02 01  04 00 00 00  01"));

    TDPEResult r;
    r.type = 9;
    r.reference = 3;
    r.body[0] = 1;
    r.setIntegerField(0xBEEF);
    const auto rb = Encode(r);
    EXPECT_EQ(rb.size(), 276u);
    EXPECT_EQ(Vec(std::span(rb).first(16)), Hex("09 00 00 00  03 00 00 00  01 00 00 00  EF BE 00 00"));
    EXPECT_EQ(DecodeTDPEResult(rb)->integerField(), 0xBEEFu);
}

TEST(Records, ResultLengthIsBoundedByItsField)
{
    TDPEResult r;
    r.body[0] = 255;  // more than... the 267 bytes of data: fits
    EXPECT_EQ(r.lengthData().size(), 255u);
    r.body[0] = 3;
    EXPECT_EQ(r.lengthData().size(), 3u);
}

TEST(ErrorNames, TableAndCodesBeyondIt)
{
    struct Case {
        std::uint32_t result;
        const char* name;
    };
    const Case cases[] = {
        {0, "DP_NO_ERROR"},          {14, "DP_SLAVE_NOT_FOUND"}, {18, "DP_CFG_AND_PRM_ERROR"},
        {21, "DP_NORESULT"},         {0x00070014, "DP_INCOMPLETE"},  // job ID in the high bits
        {22, "DP error 22"},         {255, "DP error 255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DpErrorName(c.result), c.name) << c.result;
    EXPECT_EQ(DpJobId(0x00070014), 7);
    EXPECT_EQ(DpCode(0x00070014), DP_INCOMPLETE);
}
