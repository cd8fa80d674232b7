// The capture file's bytes: file header and one SocketCAN record.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "sim/can/core/pcap_can.h"

using namespace cansim;
using bb::test::Hex;
using bb::test::Vec;

TEST(PcapCan, FileHeader)
{
    EXPECT_EQ(Vec(pcapFileHeader()), Hex("D4 C3 B2 A1 "   // magic, little-endian, microseconds
                                         "02 00 04 00 "   // version 2.4
                                         "00 00 00 00 "   // time zone
                                         "00 00 00 00 "   // accuracy
                                         "10 00 00 00 "   // snap length 16
                                         "E3 00 00 00")); // link type 227, SocketCAN
}

TEST(PcapCan, RecordCarriesTheIdentifierBigEndian)
{
    const auto r = pcapRecord(canlink::makeMessage(0x585, {0x4B, 0x17, 0x10}), 1700000000123456ull);
    EXPECT_EQ(Vec(r.span()), Hex("00 F1 53 65 "   // seconds 1700000000
                                 "40 E2 01 00 "   // microseconds 123456
                                 "10 00 00 00 "   // captured length
                                 "10 00 00 00 "   // original length
                                 "00 00 05 85 "   // can_id, network byte order
                                 "03 00 00 00 "   // length, padding, reserved
                                 "4B 17 10 00 00 00 00 00"));
}
