// Reading replies that may be short, long or lying, and cutting the TCP stream into replies.
#include <gtest/gtest.h>

#include "ethernetip/core/adapter_frames.h"
#include "ethernetip/core/encap_replies.h"
#include "ethernetip/core/encap_requests.h"
#include "common/core/ipv4_text.h"
#include "common/testing/test_bytes.h"

using namespace gristel;
using bb::test::Hex;
using bb::test::Vec;

namespace {

EncapHeader RequestHeader(ByteSpan request)
{
    return *ReadEncapHeader(request);
}

Bytes ProductNameReply(const std::string& name)
{
    const auto req = BuildGetAttrSingle(7, 3, 1, 1, 7);
    Bytes data{std::uint8_t(name.size())};
    data.insert(data.end(), name.begin(), name.end());
    return BuildRRDataReply(RequestHeader(req), kServiceGetAttributeSingle, 0, {}, data);
}

}  // namespace

TEST(EncapReplies, SessionHandleNeedsAllFourBytes)
{
    const Bytes reply = BuildRegisterSessionReply(RequestHeader(BuildRegisterSession()), 0x01020304);
    EXPECT_EQ(SessionHandleFromReply(reply), 0x01020304u);
    EXPECT_EQ(SessionHandleFromReply(ByteSpan(reply).first(7)), std::nullopt);
}

TEST(EncapReplies, ProductNameOfShortString)
{
    EXPECT_EQ(ProductNameFromReply(ProductNameReply("Gateway 9")), "Gateway 9");
    // A reply that ends with the length byte, or before it, yields an empty name.
    const Bytes reply = ProductNameReply("Gateway 9");
    EXPECT_EQ(ProductNameFromReply(ByteSpan(reply).first(45)), "");
    EXPECT_EQ(ProductNameFromReply(ByteSpan(reply).first(44)), "");
    EXPECT_EQ(ProductNameFromReply(ByteSpan(reply).first(20)), "");
    // A length byte that claims more than arrived reads only what arrived.
    Bytes lying = reply;
    lying[44] = 200;
    EXPECT_EQ(ProductNameFromReply(lying), "Gateway 9");
}

TEST(EncapReplies, CipReplyStatusAndShortReplies)
{
    const auto fo = *ReadForwardOpen(ByteSpan(BuildForwardOpen({})).subspan(46));
    const Bytes err = BuildForwardOpenError(RequestHeader(BuildForwardOpen({})), fo, 0x01, 0x0315);
    const auto c = ParseCipReply(err);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->service, 0xD4);
    EXPECT_EQ(c->generalStatus, 0x01);
    EXPECT_EQ(c->additionalSize, 1);
    EXPECT_EQ(c->extendedStatus, 0x0315);
    EXPECT_EQ(c->data.size(), 10u);

    EXPECT_FALSE(ParseCipReply(ByteSpan(err).first(42)));  // general status did not arrive
    const auto noSize = ParseCipReply(ByteSpan(err).first(43));
    ASSERT_TRUE(noSize);
    EXPECT_EQ(noSize->generalStatus, 1);
    EXPECT_FALSE(noSize->extendedStatus);
    // The size claims a status word that did not arrive.
    const auto noExt = ParseCipReply(ByteSpan(err).first(45));
    ASSERT_TRUE(noExt);
    EXPECT_FALSE(noExt->extendedStatus);
    EXPECT_TRUE(noExt->data.empty());

    // Two status words: the second (a size rejection's correct size) only when it arrived.
    const Bytes size = BuildForwardOpenError(RequestHeader(BuildForwardOpen({})), fo, 0x01, 0x0128, 18);
    const auto two = ParseCipReply(size);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->extendedStatus, 0x0128);
    EXPECT_EQ(two->secondStatus, 18);
    EXPECT_EQ(two->data.size(), 10u);
    EXPECT_FALSE(ParseCipReply(ByteSpan(size).first(47))->secondStatus);
    EXPECT_FALSE(c->secondStatus);
}

TEST(EncapReplies, ForwardOpenMulticastAddress)
{
    const auto req = BuildForwardOpen({});
    const auto fo = *ReadForwardOpen(ByteSpan(req).subspan(46));
    const Bytes ok = BuildForwardOpenSuccess(RequestHeader(req), fo, bb::IpToLong("192.168.0.20"), bb::IpToLong("239.192.3.128"));
    ASSERT_EQ(ok.size(), 110u);
    // The usual reply: T->O socket address at 98-101.
    EXPECT_EQ(Hex("EF C0 03 80"), Bytes(ok.begin() + 98, ok.begin() + 102));
    EXPECT_EQ(ForwardOpenMulticast(ok), bb::IpToLong("239.192.3.128"));

    // A reply with only the T->O socket-address item (common with stock adapters).
    Bytes only = ok;
    only.erase(only.begin() + 70, only.begin() + 90);
    only[30] = 3;
    EXPECT_EQ(ForwardOpenMulticast(only), bb::IpToLong("239.192.3.128"));

    // Cut before the address arrived: 0, nothing read past the end.
    EXPECT_EQ(ForwardOpenMulticast(ByteSpan(ok).first(100)), 0u);
    // A rejected Forward Open carries no address.
    const Bytes err = BuildForwardOpenError(RequestHeader(req), fo, 1, 0x0315);
    EXPECT_EQ(ForwardOpenMulticast(err), 0u);
    // An item length that points past the end stops the walk.
    Bytes lying = ok;
    lying[72] = 0xFF;
    lying[73] = 0x7F;
    EXPECT_EQ(ForwardOpenMulticast(ByteSpan(lying)), bb::IpToLong("239.192.3.128"));  // fixed offset still read
    EXPECT_EQ(ForwardOpenMulticast(ByteSpan(lying).first(101)), 0u);
}

TEST(EncapReplies, ForwardOpenReplyConnectionIds)
{
    const auto req = BuildForwardOpen({});
    auto fo = *ReadForwardOpen(ByteSpan(req).subspan(46));
    // An adapter that chooses its own IDs, as it may for what it consumes and produces.
    fo.otId = 0x5A000011;
    fo.toId = 0x5A000012;
    const Bytes ok = BuildForwardOpenSuccess(RequestHeader(req), fo, bb::IpToLong("127.0.0.2"), bb::IpToLong("239.192.1.64"));
    const auto ids = ForwardOpenReplyIds(ok);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->otId, 0x5A000011u);
    EXPECT_EQ(ids->toId, 0x5A000012u);

    // Rejected, cut inside the IDs, or the reply of another service: no IDs.
    EXPECT_FALSE(ForwardOpenReplyIds(BuildForwardOpenError(RequestHeader(req), fo, 1, 0x0100)));
    EXPECT_FALSE(ForwardOpenReplyIds(ByteSpan(ok).first(51)));
    EXPECT_TRUE(ForwardOpenReplyIds(ByteSpan(ok).first(52)));
    EXPECT_FALSE(ForwardOpenReplyIds(ProductNameReply("Gateway 9 and more")));
}

TEST(ReplyAssembler, SplitJoinedAndOversizeReplies)
{
    const Bytes a = ProductNameReply("Gateway 9");
    const Bytes b = BuildRegisterSessionReply(RequestHeader(BuildRegisterSession()), 77);
    std::vector<Bytes> got;
    ReplyAssembler asm_;
    auto collect = [&](ByteSpan r) { got.emplace_back(r.begin(), r.end()); };

    asm_.feed(ByteSpan(a).first(10), collect);
    EXPECT_TRUE(got.empty());
    Bytes rest(a.begin() + 10, a.end());
    rest.insert(rest.end(), b.begin(), b.end());
    asm_.feed(rest, collect);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], a);
    EXPECT_EQ(got[1], b);

    // A reply claiming 600 data bytes is cut to 257; the stream stays in step.
    Bytes big(24 + 600, 0xAB);
    big[2] = 600 & 0xFF;
    big[3] = 600 >> 8;
    got.clear();
    big.insert(big.end(), b.begin(), b.end());
    asm_.feed(big, collect);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), kMaxReplySize);
    EXPECT_EQ(got[1], b);
}

// Adapters answer some errors with the header alone: length 0, 24 bytes. It is a
// whole reply, and the one after it is cut where it starts.
TEST(ReplyAssembler, HeaderOnlyReplyIsWhole)
{
    Bytes headerOnly = BuildRegisterSessionReply(RequestHeader(BuildRegisterSession()), 0);
    headerOnly.resize(kEncapHeaderSize);
    headerOnly[2] = 0;
    headerOnly[3] = 0;
    headerOnly[8] = 0x69;  // status: unsupported protocol revision
    const Bytes next = BuildRegisterSessionReply(RequestHeader(BuildRegisterSession()), 0x01020304);
    Bytes stream = headerOnly;
    stream.insert(stream.end(), next.begin(), next.end());

    ReplyAssembler asm_;
    std::vector<Bytes> got;
    asm_.feed(ByteSpan(stream).first(kEncapHeaderSize), [&](ByteSpan r) { got.emplace_back(r.begin(), r.end()); });
    ASSERT_EQ(got.size(), 1u) << "a 24-byte reply ends with its 24th byte";
    EXPECT_EQ(got[0], headerOnly);
    EXPECT_EQ(asm_.pending(), 0u);
    asm_.feed(ByteSpan(stream).subspan(kEncapHeaderSize), [&](ByteSpan r) { got.emplace_back(r.begin(), r.end()); });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(SessionHandleFromReply(got[1]), 0x01020304u);
}

// A header whose length the stream cannot follow is dropped with the rest of its
// read; the next read starts a new reply. Without that, 65535 swallows every later
// reply, and 0 with the reply's data behind it puts the stream out of step, so that
// later "replies" start in the middle of others.
TEST(ReplyAssembler, LyingLengthDropsThatReadAndResynchronises)
{
    const Bytes good = ProductNameReply("Gateway 9");
    auto withLength = [&](std::uint16_t length) {
        Bytes b = good;
        b[2] = std::uint8_t(length);
        b[3] = std::uint8_t(length >> 8);
        return b;
    };
    struct Case {
        const char* name;
        Bytes firstRead;
    };
    const Case cases[] = {
        {"length 65535", withLength(0xFFFF)},
        {"length 0 with the data behind it", withLength(0)},
        {"length 19 on a SendRRData reply", withLength(19)},
        {"one over the followed bound", withLength(std::uint16_t(kMaxFollowedReplyData + 1))},
    };
    for (const Case& c : cases) {
        ReplyAssembler asm_;
        std::vector<Bytes> got;
        auto collect = [&](ByteSpan r) { got.emplace_back(r.begin(), r.end()); };
        asm_.feed(c.firstRead, collect);
        EXPECT_TRUE(got.empty()) << c.name;
        EXPECT_EQ(asm_.pending(), 0u) << c.name;
        EXPECT_EQ(asm_.dropped(), 1u) << c.name;
        asm_.feed(good, collect);
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0], good) << c.name;
        EXPECT_EQ(ProductNameFromReply(got[0]), "Gateway 9") << c.name;
    }

    // What the stream can follow stays as it was: the bound itself, the shortest
    // SendRRData reply, and an error that is the header alone.
    Bytes atBound(kEncapHeaderSize + kMaxFollowedReplyData, 0);
    atBound[0] = 0x6F;
    atBound[2] = std::uint8_t(kMaxFollowedReplyData);
    atBound[3] = std::uint8_t(kMaxFollowedReplyData >> 8);
    Bytes shortest = withLength(20);
    shortest.resize(kEncapHeaderSize + 20);
    Bytes headerOnlyError = withLength(0);
    headerOnlyError.resize(kEncapHeaderSize);
    headerOnlyError[8] = 0x01;  // status: invalid or unsupported command
    for (const Bytes& b : {atBound, shortest, headerOnlyError}) {
        ReplyAssembler asm_;
        int replies = 0;
        asm_.feed(b, [&](ByteSpan) { ++replies; });
        EXPECT_EQ(replies, 1) << b.size();
        EXPECT_EQ(asm_.dropped(), 0u);
    }
}

TEST(EncapReplies, ReplyAnswersOnlyItsOwnRequest)
{
    const auto attr1 = BuildGetAttrSingle(7, 0, 1, 1, 1);
    const auto attr7 = BuildGetAttrSingle(7, 3, 1, 1, 7);
    const Bytes reply7 = ProductNameReply("Gateway 9");  // answers context 3
    EXPECT_TRUE(ReplyAnswers(attr7, reply7));
    EXPECT_FALSE(ReplyAnswers(attr1, reply7));  // another context counter

    ForwardOpenParams p;
    p.context = 3;
    // The same counter, but the Forward Open's context form and another command.
    EXPECT_FALSE(ReplyAnswers(BuildForwardOpen(p), reply7));
    const Bytes session = BuildRegisterSessionReply(RequestHeader(BuildRegisterSession()), 5);
    EXPECT_TRUE(ReplyAnswers(BuildRegisterSession(), session));
    Bytes otherCommand = session;
    otherCommand[0] = 0x66;
    EXPECT_FALSE(ReplyAnswers(BuildRegisterSession(), otherCommand));
    EXPECT_FALSE(ReplyAnswers(attr7, ByteSpan(reply7).first(19)));  // context not all there
}
