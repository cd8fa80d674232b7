// FDL telegrams byte for byte, malformed ones refused, and a byte stream cut into
// telegrams.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "profibus/core/dp_services.h"
#include "profibus/core/fdl_telegram.h"

using namespace tolvik;
using bb::test::Hex;
using bb::test::Vec;

TEST(FdlEncode, EachFormat)
{
    struct Case {
        const char* what;
        fdl::Telegram t;
        const char* bytes;
    };
    const std::uint8_t two[] = {0x11, 0x22};
    const std::uint8_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
    fdl::Telegram sd3 = fdl::MakeTelegram(3, 2, 0x6C, eight);
    sd3.kind = fdl::Kind::Sd3;
    const Case cases[] = {
        // SD1, DA 2, SA 0, FC request FDL status (49), FCS 4B, ED
        {"status request", fdl::MakeTelegram(2, 0, 0x49), "10 02 00 49 4B 16"},
        // SD2, LE 5 twice, SD2, DA 1 + ext, SA 0 + ext, FC SRD high FCB (6D), DSAP 60, SSAP 62, FCS, ED
        {"Slave_Diag", dp::SlaveDiagRequest(1, 0, 0x6D), "68 05 05 68 81 80 6D 3C 3E E8 16"},
        // SD2, LE 5, DA 1, SA 0, FC 7D (FCB, FCV), two output bytes, FCS 01+00+7D+11+22
        {"Data_Exchange", dp::DataExchangeRequest(1, 0, 0x7D, two), "68 05 05 68 01 00 7D 11 22 B1 16"},
        // SD3, DA 3, SA 2, FC 6C, eight bytes, FCS
        {"SD3", sd3, "A2 03 02 6C 01 02 03 04 05 06 07 08 95 16"},
        {"token", fdl::MakeToken(1, 0), "DC 01 00"},
        {"short acknowledgement", fdl::MakeShortAck(), "E5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vec(fdl::Encode(c.t).span()), Hex(c.bytes)) << c.what;
        const fdl::ParseResult p = fdl::Parse(Hex(c.bytes));
        ASSERT_EQ(p.status, fdl::ParseStatus::Ok) << c.what << ": " << p.reason;
        EXPECT_EQ(p.size, Hex(c.bytes).size());
        EXPECT_EQ(Vec(fdl::Encode(p.telegram).span()), Hex(c.bytes)) << c.what << " round trip";
    }
}

TEST(FdlEncode, SetPrmWithToolValues)
{
    dp::PrmData p;
    p.stationStatus = 0x88;
    p.wdFact1 = 16;
    p.wdFact2 = 16;
    p.minTsdr = 55;
    p.identNumber = 0x2079;
    EXPECT_EQ(p.watchdogMs(), 2560);
    EXPECT_EQ(Vec(fdl::Encode(dp::SetPrmRequest(1, 0, 0x5D, p)).span()),
              Hex("68 0C 0C 68 81 80 5D 3D 3E "        // LE 12: DA SA FC, DSAP 61 (Set_Prm), SSAP 62
                  "88 10 10 37 20 79 00 "               // Lock_Req+WD_On, WD 16 16, min_TSDR 55, Ident, Group
                  "51 16"));                           // FCS, ED
}

TEST(FdlEncode, TelegramsAFormatCannotCarryAreRefused)
{
    const std::vector<std::uint8_t> big(fdl::kMaxDataUnit + 1, 0);
    fdl::Telegram withSap = fdl::MakeSapTelegram(1, 0, 0x6D, 64, 62);  // SAP above 63
    fdl::Telegram sd1WithData = fdl::MakeTelegram(1, 0, 0x6D, Hex("01"));
    sd1WithData.kind = fdl::Kind::Sd1;
    fdl::Telegram sd3Short = fdl::MakeTelegram(1, 0, 0x6D, Hex("01 02"));
    sd3Short.kind = fdl::Kind::Sd3;
    const fdl::Telegram refused[] = {
        fdl::MakeTelegram(128, 0, 0x49), fdl::MakeTelegram(1, 0, 0x7D, big), withSap, sd1WithData, sd3Short,
    };
    for (const fdl::Telegram& t : refused)
        EXPECT_EQ(fdl::Encode(t).size, 0u);
    // The largest DU still fits: 246 bytes, 255 on the wire.
    const std::vector<std::uint8_t> most(fdl::kMaxDataUnit, 0x5A);
    EXPECT_EQ(fdl::Encode(fdl::MakeTelegram(1, 0, 0x7D, most)).size, 255u);
}

TEST(FdlParse, MalformedAndIncomplete)
{
    struct Case {
        const char* bytes;
        fdl::ParseStatus status;
    };
    using S = fdl::ParseStatus;
    const Case cases[] = {
        {"10 02 00 49 4C 16", S::Bad},                 // FCS wrong
        {"10 02 00 49 4B 17", S::Bad},                 // no end delimiter
        {"68 05 06 68 01 00 7D 11 22 B1 16", S::Bad},  // LE and LEr differ
        {"68 03 03 68 01 00 7D 7E 16", S::Bad},        // LE below 4
        {"68 FA FA 68", S::Bad},                       // LE above 249
        {"68 05 05 10 01 00 7D 11 22 B1 16", S::Bad},  // second SD2 missing
        {"68 04 04 68 81 00 6D 3C 2A 16", S::Ok},      // DA with extension, DU = DSAP 60 alone
        {"68 04 04 68 81 00 6D 40 2E 16", S::Bad},     // a segment address (bit 6) in the DSAP byte
        {"10 81 00 6D EE 16", S::Bad},                 // SD1 cannot carry the SAP its DA announces
        {"DC 80 00", S::Bad},                          // token address above 127
        {"33", S::Bad},                                // no start delimiter
        {"", S::NeedMore},
        {"68 05 05", S::NeedMore},
        {"68 05 05 68 01 00 7D 11 22 B1", S::NeedMore},
        {"A2 03 02", S::NeedMore},
        {"DC 01", S::NeedMore},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fdl::Parse(Hex(c.bytes)).status, c.status) << c.bytes;
}

TEST(FdlParse, AddressExtensionSplitsSapsFromPayload)
{
    // Slave 1 answers master 0 from SAP 60 to SAP 62 with six diagnosis octets.
    const auto bytes = Hex("68 0B 0B 68 80 81 08 3E 3C 02 05 00 FF 20 79 00 16");
    std::vector<std::uint8_t> v = bytes;
    v[15] = fdl::Checksum(std::span(v).subspan(4, 11));
    const fdl::ParseResult p = fdl::Parse(v);
    ASSERT_EQ(p.status, fdl::ParseStatus::Ok) << p.reason;
    EXPECT_EQ(p.telegram.da, 0);
    EXPECT_EQ(p.telegram.sa, 1);
    EXPECT_TRUE(p.telegram.hasDsap && p.telegram.hasSsap);
    EXPECT_EQ(p.telegram.dsap, 62);
    EXPECT_EQ(p.telegram.ssap, 60);
    EXPECT_EQ(Vec(p.telegram.payload()), Hex("02 05 00 FF 20 79"));
    EXPECT_FALSE(p.telegram.isRequest());
}

TEST(FdlStream, SkipsNoiseAndJoinsSplitTelegrams)
{
    const auto diag = fdl::Encode(dp::SlaveDiagRequest(1, 0, 0x6D));
    std::vector<std::uint8_t> stream = Hex("00 FF 68 05");  // noise, and a start that goes nowhere
    stream.insert(stream.end(), diag.span().begin(), diag.span().end());
    stream.push_back(fdl::kSc);
    const auto tail = Hex("10 02 00 49 4B 16");
    stream.insert(stream.end(), tail.begin(), tail.end());

    // Every way of splitting the stream in two gives the same three telegrams.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        fdl::StreamReader reader;
        std::vector<fdl::Kind> kinds;
        const auto take = [&](const fdl::Telegram& t) { kinds.push_back(t.kind); };
        reader.feed(std::span(stream).first(cut), take);
        reader.feed(std::span(stream).subspan(cut), take);
        EXPECT_EQ(kinds, (std::vector<fdl::Kind>{fdl::Kind::Sd2, fdl::Kind::ShortAck, fdl::Kind::Sd1})) << cut;
        EXPECT_EQ(reader.droppedBytes(), 4u) << cut;
        EXPECT_EQ(reader.pending(), 0u);
    }
}

TEST(FdlStream, AHandlerThatResetsTheReaderDropsTheRestAndNothingElse)
{
    // What the driver does when an answer makes it send the next request at once
    // (a DPV1 answer "not ready yet"): the bytes behind that answer are dropped.
    const auto ack = Hex("E5");
    std::vector<std::uint8_t> stream = ack;
    const auto more = Hex("10 02 00 49 4B 16 E5 E5");
    stream.insert(stream.end(), more.begin(), more.end());
    fdl::StreamReader reader;
    int taken = 0;
    reader.feed(stream, [&](const fdl::Telegram&) {
        ++taken;
        reader.reset();
    });
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(reader.pending(), 0u);
    // The reader goes on with the next bytes as usual.
    reader.feed(Hex("10 02 00 49 4B 16"), [&](const fdl::Telegram& t) { taken += t.kind == fdl::Kind::Sd1 ? 10 : 100; });
    EXPECT_EQ(taken, 11);
}
