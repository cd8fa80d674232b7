// DCP requests byte for byte, and the reading of responses within what arrived.
#include <gtest/gtest.h>

#include "common/core/ipv4_text.h"
#include "common/testing/test_bytes.h"
#include "profinet/core/dcp_frames.h"

using namespace holvast;
using bb::test::Hex;
using bb::test::Vec;

namespace {
const Mac kOwn{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const Mac kDevice{0x02, 0x00, 0x00, 0x0A, 0x0B, 0x0C};

bb::Bytes Tail(const FrameBuffer& f, std::size_t from)
{
    return bb::Bytes(f.bytes.begin() + from, f.bytes.begin() + f.size);
}

// An Identify response from its ServiceID on: header, then the given blocks.
bb::Bytes Response(std::uint32_t xid, const bb::Bytes& blocks, int announced = -1)
{
    const std::size_t n = announced < 0 ? blocks.size() : std::size_t(announced);
    bb::Bytes r{5, 1, std::uint8_t(xid >> 24), std::uint8_t(xid >> 16), std::uint8_t(xid >> 8), std::uint8_t(xid),
                0, 0, std::uint8_t(n >> 8), std::uint8_t(n)};
    r.insert(r.end(), blocks.begin(), blocks.end());
    return r;
}
}  // namespace

TEST(DcpRequests, IdentifyAll)
{
    FrameBuffer f;
    BuildDcpIdentifyAll(f, kOwn, 1);
    ASSERT_EQ(f.size, 60u);
    EXPECT_EQ(Vec(f.span().first(30)), Hex("01 0E CF 00 00 00  02 00 00 00 00 01  88 92  FE FE "  // MACs, type, FrameID
                                           "05 00  00 00 00 01  00 80  00 04 "                    // Identify, Xid 1
                                           "FF FF 00 00"));                                       // All selector
    EXPECT_EQ(Tail(f, 30), bb::Bytes(30, 0));
}

TEST(DcpRequests, IdentifyByNameOfElevenCharacters)
{
    FrameBuffer f;
    ASSERT_TRUE(BuildDcpIdentifyByName(f, kOwn, 7, "nexilus-pn2"));
    EXPECT_EQ(f.size, 60u);
    EXPECT_EQ(Vec(f.span().subspan(14, 28)), Hex("FE FE 05 00 00 00 00 07 00 80 00 10 "  // DCPDataLength 16
                                                 "02 02 00 0B 6E 65 78 69 6C 75 73 2D 70 6E 32 00"));
}

TEST(DcpRequests, SetNameOfFortyCharactersEndsWithControl)
{
    FrameBuffer f;
    const std::string name(40, 'a');
    ASSERT_TRUE(BuildDcpSetName(f, kOwn, kDevice, 2, name));
    EXPECT_EQ(f.size, 78u);
    EXPECT_EQ(Vec(f.span().first(6)), Vec(kDevice));
    EXPECT_EQ(Vec(f.span().subspan(14, 16)), Hex("FE FD 04 00 00 00 00 02 00 00 00 34 02 02 00 2A"));
    EXPECT_EQ(Vec(f.span().subspan(30, 2)), Hex("00 01"));  // store permanently
    EXPECT_EQ(Tail(f, 72), Hex("05 02 00 02 00 00"));
    EXPECT_FALSE(BuildDcpSetName(f, kOwn, kDevice, 3, std::string(241, 'a')));
}

TEST(DcpRequests, SetIpSignalFactoryReset)
{
    FrameBuffer f;
    const std::uint32_t ip = bb::IpToLong("192.168.1.17");
    BuildDcpSetIp(f, kOwn, kDevice, 3, ip, 0xFFFF0000, ip);
    EXPECT_EQ(Vec(f.span().subspan(16, 28)), Hex("04 00 00 00 00 03 00 00 00 12  01 02 00 0E 00 01 "
                                                 "C0 A8 01 11  FF FF 00 00  C0 A8 01 11"));
    BuildDcpSignal(f, kOwn, kDevice, 4);
    EXPECT_EQ(Vec(f.span().subspan(16, 18)), Hex("04 00 00 00 00 04 00 80 00 08  05 03 00 04 00 00 01 00"));
    BuildDcpFactoryReset(f, kOwn, kDevice, 5);
    EXPECT_EQ(f.size, 60u);
    EXPECT_EQ(Vec(f.span().subspan(16, 16)), Hex("04 00 00 00 00 05 00 80 00 06  05 05 00 02 00 00"));
    EXPECT_EQ(Tail(f, 32), bb::Bytes(28, 0));
}

TEST(DcpResponses, IdentifyBlocksIntoRecordAndRow)
{
    const bb::Bytes r = Response(9, Hex("02 02 00 0D 00 00 6E 65 78 69 6C 75 73 2D 70 6E 00 00 "  // name + zero, L odd
                                        "02 03 00 06 00 00 00 2A 01 01 "                          // DeviceID
                                        "01 02 00 0E 00 01 AC 10 30 E9 FF FF FF 00 AC 10 30 01"));  // IP
    IdentifyRecord rec;
    const ParseNotes n = ParseIdentify(r, rec);
    EXPECT_TRUE(n.parsed);
    EXPECT_FALSE(n.nameCut || n.blocksCut);
    EXPECT_EQ(FilterStationName(rec.nameOfStation), "nexilus-pn");
    EXPECT_EQ(rec.vendorId, 0x002A);
    EXPECT_EQ(rec.deviceId, 0x0101);
    EXPECT_EQ(bb::LongToIp(rec.ip), "172.16.48.233");
    EXPECT_EQ(bb::LongToIp(rec.gateway), "172.16.48.1");
    DeviceRow row;
    ParseIdentifyIntoTable(r, row);
    EXPECT_EQ(row.deviceFlag, 1);
    EXPECT_EQ(NameText(row.nameOfStation), "nexilus-pn");
}

TEST(DcpResponses, WalkStepsOverOddLengthAndIgnoresIpWithoutAddress)
{
    // A block of length 3 is followed by its next block 8 bytes further on.
    const bb::Bytes r = Response(1, Hex("07 01 00 03 AA BB CC 00  01 02 00 0E 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C"));
    std::vector<int> starts;
    EXPECT_TRUE(WalkDcpBlocks(r, [&](const DcpBlock& b) { starts.push_back(b.option); }));
    EXPECT_EQ(starts, (std::vector<int>{7, 1}));
    IdentifyRecord rec;
    rec.ip = 42;
    ParseIdentify(r, rec);
    EXPECT_EQ(rec.ip, 42u) << "BlockInfo 0: no address set";
}

TEST(DcpResponses, HostileLengthsStayInsideTheStores)
{
    // A name block announcing 300 bytes, the response announcing more than arrived.
    bb::Bytes blocks = Hex("02 02 01 2E 00 00");
    blocks.resize(blocks.size() + 300, 'x');
    IdentifyRecord rec;
    ParseNotes n = ParseIdentify(Response(1, blocks), rec);
    EXPECT_TRUE(n.nameCut);
    EXPECT_EQ(std::string(rec.nameOfStation.begin(), rec.nameOfStation.end()), std::string(240, 'x'));
    DeviceRow row;
    n = ParseIdentifyIntoTable(Response(1, blocks, 2000), row);
    EXPECT_TRUE(n.nameCut);
    EXPECT_TRUE(n.blocksCut);

    StoredResponse store;
    bb::Bytes big = Response(1, bb::Bytes(3000, 0), 3000);
    StoreIdentifyResponse(big, store);
    EXPECT_EQ(store.size, kStoredResponseSize);
    EXPECT_TRUE(store.cut);
    StoreIdentifyResponse(Response(1, Hex("FF FF 00 00"), 200), store);
    EXPECT_EQ(store.size, 14u) << "DCPDataLength beyond the frame: what arrived";
    EXPECT_TRUE(store.cut);
    // A block whose length runs past the data is visited with what arrived only.
    EXPECT_FALSE(WalkDcpBlocks(Response(1, Hex("02 02 FF FF 00 00 41")), [](const DcpBlock& b) {
        EXPECT_EQ(b.data.size(), 3u);
    }));
}

TEST(DcpResponses, SetResult)
{
    EXPECT_EQ(DcpSetResult(Hex("04 01 00 00 00 01 00 00 00 08 05 04 00 03 02 02 00 00")), 0);
    EXPECT_EQ(DcpSetResult(Hex("04 01 00 00 00 01 00 00 00 08 05 04 00 03 02 02 03 00")), 3);
    EXPECT_EQ(DcpSetResult(Hex("04 05 00 00 00 01 00 00 00 00")), 5);
    EXPECT_EQ(DcpSetResult(Hex("03 01 00 00 00 01 00 00 00 00")), 3);
    EXPECT_EQ(DcpSetResult(Hex("04 01 00 00 00 01 00 00 00 00")), kSetResultShort);
}

TEST(DcpResponses, NameFilterKeepsOnlyTheComparedCharacters)
{
    EXPECT_EQ(FilterStationName(Hex("6E 65 78 00 20 5B 60 7B 7E 80 FF 2D 41 5A 61 7A")), "nex-AZaz");
}
