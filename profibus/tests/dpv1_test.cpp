// DPV1 PDUs on the wire, the requests the tool puts in TDPERequest, and the
// state-window lines of each TDPEResult.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "profibus/core/dpv1_pdu.h"
#include "profibus/core/dpv1_services.h"

using namespace tolvik;
using bb::test::Hex;
using bb::test::Vec;
using K = dpv1::Message::Kind;

TEST(Dpv1Pdu, RequestsAndAnswers)
{
    dpv1::InitiateFields f;
    f.sendTimeout = 500;
    f.features1 = 1;
    f.sLen = 2;
    f.dLen = 2;
    EXPECT_EQ(Vec(dpv1::InitiateRequest(f).span()),
              Hex("57 00 00 00  01 F4  01 00  00 00  00 00 "  // fn, reserved, timeout, features, profile features, ident
                  "00 02 00 02  00 00  00 00"));             // S_Type S_Len D_Type D_Len, S_Addr, D_Addr
    EXPECT_EQ(Vec(dpv1::ReadRequest(1, 2, 3).span()), Hex("5E 01 02 03"));
    EXPECT_EQ(Vec(dpv1::TransportRequest(0, 5, Hex("AA BB")).span()), Hex("51 00 05 02 AA BB"));
    EXPECT_EQ(Vec(dpv1::ErrorAnswer(0x5E, 0x80, 0xB0, 0).span()), Hex("DE 80 B0 00"));
    EXPECT_EQ(Vec(dpv1::AbortRequest(0, 0).span()), Hex("58 00 00"));
    EXPECT_EQ(dpv1::TransportRequest(0, 0, std::vector<std::uint8_t>(241)).size, 0u);

    const dpv1::Message init = dpv1::ParseMessage(dpv1::InitiateRequest(f).span(), false);
    EXPECT_EQ(init.kind, K::Initiate);
    EXPECT_EQ(init.initiate.sendTimeout, 500);
}

TEST(Dpv1Pdu, AnswersReadAndMalformedOnes)
{
    struct Case {
        const char* pdu;
        K kind;
        std::size_t data;
    };
    const Case cases[] = {
        {"5E 00 00 01 2A", K::Read, 1},
        {"5E 00 00 00", K::Read, 0},
        {"51 01 02 02 AA BB", K::Transport, 2},
        {"5F 01 02 08", K::Write, 0},
        {"DE 80 B0 00", K::Error, 0},
        {"57 F4 01 00 00 00 00 00 00 00 00 00", K::Initiate, 0},
        {"5E 00 00 05 2A", K::Malformed, 0},     // length says 5, one byte came
        {"5E 00 00 01 2A 2B", K::Malformed, 0},  // one byte more than the length
        {"DE 80 B0", K::Malformed, 0},
        {"57 F4 01 00 00 00 00 00 00 10 00 00", K::Malformed, 0},  // S_Len 16 with no address bytes
        {"99", K::Malformed, 0},
        {"", K::Malformed, 0},
    };
    for (const Case& c : cases) {
        const dpv1::Message m = dpv1::ParseMessage(Hex(c.pdu), true);
        EXPECT_EQ(m.kind, c.kind) << c.pdu;
        EXPECT_EQ(m.dataBytes().size(), c.data) << c.pdu;
    }
    std::vector<std::uint8_t> tooMuch = Hex("5E 00 00 F1");
    tooMuch.resize(4 + 241, 0);
    EXPECT_EQ(dpv1::ParseMessage(tooMuch, true).kind, K::Malformed);
}

TEST(DpeRequests, InitiateFieldsAtTheirOffsets)
{
    const auto b = Encode(MakeInitiateRequest(5, 1));
    EXPECT_EQ(Vec(std::span(b).first(32)),
              Hex("05 00 00 00  02 00 00 00 "  // reference, service 2
                  "01 00 00 00  F4 01 00 00 "  // slave address, send time-out 500
                  "01 00 00 00  00 00 00 00 "  // features 1 0, profile features 0 0, profile ident 0, pad
                  "00 02 00 02  00 00 00 00"));  // S_Type, S_Len 2, D_Type, D_Len 2, S_Addr, D_Addr
    const DpeRequestFields f = ReadDpeRequest(MakeInitiateRequest(5, 1));
    EXPECT_EQ(f.slaveAddress, 1u);
    EXPECT_EQ(f.initiate.sendTimeout, 500);
}

TEST(DpeRequests, ValuesThatDoNotFitAreRefusedNotCut)
{
    struct Case {
        long long slot, index, length;
        DpeCheck check;
    };
    const Case cases[] = {
        {0, 0, 1, DpeCheck::Ok},       {255, 255, 240, DpeCheck::Ok}, {0, 0, 0, DpeCheck::Ok},
        {256, 0, 1, DpeCheck::BadSlot}, {-1, 0, 1, DpeCheck::BadSlot}, {0, 300, 1, DpeCheck::BadIndex},
        {0, 0, 241, DpeCheck::BadLength}, {0, 0, 256, DpeCheck::BadLength},
    };
    for (const Case& c : cases) {
        TDPERequest r;
        r.service = 99;
        EXPECT_EQ(MakeReadRequest(1, c.slot, c.index, c.length, r), c.check) << c.slot << " " << c.index;
        if (c.check == DpeCheck::Ok) {
            EXPECT_EQ(r.service, kDpeRead);
            EXPECT_EQ(r.params[0], c.slot);
            EXPECT_EQ(r.params[2], c.length);
        } else {
            EXPECT_EQ(r.service, 99u) << "a refused request leaves the record alone";
            EXPECT_FALSE(DpeCheckText(c.check).empty());
        }
    }
    TDPERequest t;
    EXPECT_EQ(MakeTransportRequest(1, 0, 0, std::vector<std::uint8_t>(240, 7), t), DpeCheck::Ok);
    EXPECT_EQ(t.params[2], 240);
    EXPECT_EQ(ReadDpeRequest(t).data.size(), 240u);
    EXPECT_EQ(MakeTransportRequest(1, 0, 0, std::vector<std::uint8_t>(274, 7), t), DpeCheck::TooMuchData);
    EXPECT_EQ(MakeTransportRequest(1, 0, 0, {}, t), DpeCheck::Ok);  // an empty line: 0 data bytes
    EXPECT_EQ(t.params[2], 0);
}

TEST(DpeResults, StateWindowLines)
{
    using Lines = std::vector<std::string>;
    const TDPEResult read = DpeDataConfirm(kDpeReadPos, 12, Hex("2A"));
    EXPECT_EQ(DpeResultLines(read), (Lines{"DPE Read confirmation positive!", "Ref: 12", "Data:", " 2A", ""}));
    EXPECT_EQ(DpeReadDataLine(read), " 2A");

    dpv1::InitiateFields f;
    f.features1 = 1;
    f.profileIdent = 0x9700;
    EXPECT_EQ(DpeResultLines(DpeInitiateConfirm(26, f)),
              (Lines{"DPE Initiate confirmation positive!", "Ref: 001A", "FeaturesSupported1: 01",
                     "FeaturesSupported2: 00", "ProfileFeaturesSupported1: 00", "ProfileFeaturesSupported2: 00",
                     "ProfileIdentNumber: 9700", ""}));
    EXPECT_EQ(DpeResultLines(DpeNegative(kDpeReadNeg, 1, 0x80, 0xB0, 0)),
              (Lines{"DPE Read confirmation negative!", "Ref: 0001", "ErrorDecode: 80", "ErrorCode1: B0",
                     "ErrorCode2: 00", ""}));
    EXPECT_EQ(DpeResultLines(DpeDataConfirm(kDpeTransportPos, 2, Hex("0A FF"))),
              (Lines{"DPE Data Transport confirmation positive!", "Ref: 0002", "Data:", "0A", "FF", ""}));
    EXPECT_EQ(DpeResultLines(DpeAbortIndication(3, true, 0, 0x01, 0x12)),
              (Lines{"DPE Abort Indication!", "Ref: 0003", "Locally generated: true", "Subnet: 0", "Reason code: 01",
                     "Additional detail: 0012", ""}));
    EXPECT_EQ(DpeResultLines(DpeIndication(kDpeClosedInd, 3)), (Lines{"DPE Closed Indication!", "Ref: 0003", ""}));
    EXPECT_EQ(DpeResultLines(DpeIndication(13, 3)), (Lines{"Unhandled DPE result type: 000D", ""}));
}

TEST(DpeResults, DataLengthBoundedByTheRecord)
{
    TDPEResult r = DpeDataConfirm(kDpeReadPos, 1, std::vector<std::uint8_t>(300, 0x11));
    EXPECT_EQ(r.body[0], 255);  // a one-byte length, and the field holds 267
    EXPECT_EQ(DpeReadDataLine(r).size(), 255u * 3);
}
