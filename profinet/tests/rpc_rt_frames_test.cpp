// Connect, control and ApplicationReady frames, PNIO status words, module idents,
// and the RT output, input and alarm frames.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "profinet/core/pnio_status.h"
#include "profinet/core/rpc_frames.h"
#include "profinet/core/rt_frames.h"

using namespace holvast;
using bb::test::Hex;
using bb::test::Vec;

namespace {
const Mac kOwn{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const Mac kDevice{0x02, 0x00, 0x00, 0x0A, 0x0B, 0x0C};

std::uint16_t U16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}
}  // namespace

TEST(RpcFrames, ConnectRequestShape)
{
    std::array<std::uint8_t, kRpcBufferSize> buf{};
    ConnectParams p;
    p.object = DeviceObjectUuid(0x0101, 0x002A);
    p.ownMac = kOwn;
    p.sessionKey = 2;
    p.sequence = 7;
    p.inputLength = 8;
    p.outputLength = 8;
    p.idents = DerivedModuleIdents(8, 8);
    ASSERT_EQ(BuildConnectRequest(buf, p), 441u);
    const std::uint8_t* b = buf.data();
    EXPECT_EQ(Vec(std::span(b, 8)), Hex("04 00 20 00 00 00 00 00"));
    EXPECT_EQ(Vec(std::span(b + 8, 16)), Hex("DE A0 00 00 6C 97 11 D1 82 71 00 01 01 01 00 2A"));  // object UUID
    EXPECT_EQ(Vec(std::span(b + 40, 16)), Hex("00 00 00 03 00 00 10 10 82 86 02 00 00 00 00 01"));  // activity
    EXPECT_EQ(Vec(std::span(b + 56, 24)),
              Hex("00 00 00 00 00 00 00 01 00 00 00 07 00 00 FF FF FF FF 01 69 00 00 00 00"));  // 361 = 0x169
    EXPECT_EQ(Vec(std::span(b + 80, 20)), Hex("00 00 10 00 00 00 01 55 00 00 10 00 00 00 00 00 00 00 01 55"));
    const std::uint8_t* ar = b + 100;
    EXPECT_EQ(Vec(std::span(ar, 6)), Hex("01 01 00 3B 01 00"));
    EXPECT_EQ(U16(ar + 24), 2);  // SessionKey
    EXPECT_EQ(Vec(std::span(ar + 58, 5)), Hex("50 4E 2D 49 4F"));
    const std::uint8_t* in = ar + 63;
    EXPECT_EQ(U16(in + 16), 40);      // DataLength
    EXPECT_EQ(U16(in + 18), 0xC080);  // FrameID
    EXPECT_EQ(U16(in + 70), 10);      // IOCS of slot 2 at InputLength + 2
    const std::uint8_t* out = in + 72;
    EXPECT_EQ(U16(out + 18), 0xFFFF);
    const std::uint8_t* sub1 = out + 72 + 36;
    EXPECT_EQ(Vec(std::span(sub1 + 14, 4)), Hex("00 08 00 00"));  // input module ident
    EXPECT_EQ(Vec(std::span(sub1 + 36 + 14, 4)), Hex("00 00 00 08"));
    EXPECT_EQ(Vec(std::span(b + 441 - 26, 6)), Hex("01 03 00 16 01 00"));  // AlarmCRBlockReq last

    p.inputLength = 100;
    p.idents = ParseModuleIdents("30/130,31/131").value();
    ASSERT_EQ(BuildConnectRequest(buf, p), 441u);
    EXPECT_EQ(U16(in + 16), 103);
    EXPECT_EQ(Vec(std::span(sub1 + 14, 4)), Hex("00 00 00 30"));
    EXPECT_EQ(Vec(std::span(sub1 + 24, 4)), Hex("00 00 01 30"));  // submodule ident
}

TEST(RpcFrames, ApplicationReadyResponseFromALittleEndianRequest)
{
    // The device's request in little-endian data representation (drep 0x10).
    bb::Bytes req(132, 0);
    bb::ByteWriter w(req);
    w.u8(4), w.u8(0), w.u8(0x20), w.u8(0), w.u8(0x10), w.u8(0), w.u8(0), w.u8(0);
    WriteUuid(w, kCmInitiatorObject, bb::ByteOrder::Little);
    WriteUuid(w, kPnioDeviceInterface, bb::ByteOrder::Little);
    WriteUuid(w, ActivityUuid(kDevice), bb::ByteOrder::Little);
    w.u32le(0), w.u32le(1), w.u32le(0x1234), w.u16le(4), w.u16le(0xFFFF), w.u16le(0xFFFF), w.u16le(52), w.u16le(0);
    w.u8(0), w.u8(0);
    w.u32le(4096), w.u32le(32), w.u32le(333), w.u32le(0), w.u32le(32);
    w.u16be(kBlockAppReadyReq), w.u16be(28), w.u8(1), w.u8(0), w.u16be(0);
    WriteUuid(w, kArUuid);
    w.u16be(2), w.u16be(0), w.u16be(kControlApplicationReady), w.u16be(0);
    ASSERT_TRUE(w.ok());
    const auto packet = ReadRpcPacket(req);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->header.sequence, 0x1234u);
    EXPECT_EQ(packet->header.object, kCmInitiatorObject);

    std::array<std::uint8_t, kRpcBufferSize> out{};
    ASSERT_EQ(BuildApplicationReadyResponse(out, *packet), 132u);
    const auto res = ReadRpcPacket(std::span(out.data(), 132));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->header.order, bb::ByteOrder::Big);
    EXPECT_EQ(res->header.packetType, kRpcResponse);
    EXPECT_EQ(res->header.serverBootTime, 309u);
    EXPECT_EQ(res->header.sequence, 0x1234u);
    EXPECT_EQ(res->header.activity, ActivityUuid(kDevice));
    EXPECT_EQ(res->ndr.maximumCount, 333u);
    const auto c = ReadControlBlock(res->blocks);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type, kBlockAppReadyRes);
    EXPECT_EQ(c->sessionKey, 2);
    EXPECT_EQ(c->command, kControlDone);
}

TEST(RpcFrames, ConnectResponseEvaluationBounded)
{
    bb::Bytes blocks = Hex("81 01 00 1E 01 00 00 01") ;
    blocks.resize(blocks.size() + 18, 0);  // ARUUID, SessionKey
    const bb::Bytes rest = Hex("02 00 00 0A 0B 0C 88 92  81 02 00 08 01 00 00 02 00 02 F8 00");
    blocks.insert(blocks.end(), rest.begin(), rest.end());
    ConnectResponse r = EvaluateConnectResponse(blocks);
    ASSERT_TRUE(r.responderMac);
    EXPECT_EQ(*r.responderMac, kDevice);
    EXPECT_EQ(r.outputFrameId, 0xF800);
    // A block that announces more than arrived ends the walk without reading past it.
    r = EvaluateConnectResponse(Hex("81 02 FF F0 01 00 00 02 00"));
    EXPECT_FALSE(r.outputFrameId);
}

TEST(PnioStatus, InWords)
{
    EXPECT_EQ(DescribePnioStatus(0xDB810205),
              "error code 0xDB (connect), decode 0x81 (PNIO), code 1 0x02 (faulty IOCRBlockReq), code 2 0x05 "
              "(parameter 5)");
    EXPECT_EQ(DescribePnioStatus(0xDD814005),
              "error code 0xDD (control), decode 0x81 (PNIO), code 1 0x40 (CMRPC), code 2 0x05 (AR UUID unknown)");
    EXPECT_EQ(DescribeModuleDiff(Hex("01 00 00 01 00 00 00 00 00 02  00 01 00 08 00 00 00 00 00 00 "
                                     "00 02 00 00 00 08 00 02 00 01  00 01 00 00 00 99 90 00")),
              (std::vector<std::string>{"slot 1: the device has no module 0x00080000", "slot 2: wrong submodule"}));
    EXPECT_EQ(DescribeModuleDiff(Hex("01 00 FF FF 00 00")).back(), "(module difference cut short)");
}

TEST(ModuleIdents, DerivedTypedAndParsed)
{
    const ModuleIdents d = DerivedModuleIdents(8, 8);
    EXPECT_EQ(d.input.module, 0x00080000u);
    EXPECT_EQ(d.output.module, 0x00000008u);
    EXPECT_EQ(d.dap.module, 0xA0000000u);
    const auto m = ParseModuleIdents("0x30/130,31/131,1/2");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->input, (SlotIdents{0x30, 0x130}));
    EXPECT_EQ(m->output, (SlotIdents{0x31, 0x131}));
    EXPECT_EQ(m->dap, (SlotIdents{1, 2}));
    for (const char* bad : {"", "30/130", "30,31/131", "30/130,31/13g", "123456789/1,1/1", "1/1,1/1,1/1,1/1"})
        EXPECT_FALSE(ParseModuleIdents(bad)) << bad;
    EXPECT_EQ(EffectiveModuleIdents({true, *m}, 8, 8), *m);
}

TEST(RtFrames, OutputFrameForEveryLength)
{
    struct Case {
        std::size_t n, size, iops, counter;
    };
    for (const Case c : {Case{8, 60, 26, 56}, Case{37, 60, 55, 56}, Case{38, 61, 56, 57}, Case{512, 535, 530, 531},
                         Case{1, 60, 19, 56}}) {
        FrameBuffer f;
        bb::Bytes data(c.n, 0xAA);
        BuildOutputFrame(f, kDevice, kOwn, 0xC001, data, 4096);
        ASSERT_EQ(f.size, c.size) << c.n;
        EXPECT_EQ(Vec(f.span().subspan(12, 6)), Hex("88 92 C0 01 80 80"));
        EXPECT_EQ(f.bytes[18], 0xAA);
        EXPECT_EQ(f.bytes[c.iops - 1], 0xAA);
        EXPECT_EQ(f.bytes[c.iops], 0x80) << c.n;
        for (std::size_t i = c.iops + 1; i < c.counter; ++i)
            EXPECT_EQ(f.bytes[i], 0) << c.n << " at " << i;
        EXPECT_EQ(Vec(f.span().subspan(c.counter)), Hex("10 00 35 00")) << c.n;
    }
}

TEST(RtFrames, InputDataNeedsAllItsBytes)
{
    const bb::Bytes payload = Hex("80 01 02 03 80");
    EXPECT_EQ(Vec(*ReadInputData(payload, 3)), Hex("01 02 03"));
    EXPECT_FALSE(ReadInputData(payload, 5));
}

TEST(RtFrames, AlarmTransportAndApplicationAcknowledgement)
{
    const bb::Bytes alarm = Hex("00 02 00 03 11 11 00 03 FF FE 00 1E "
                                "00 02 00 1A 01 00 00 02 00 00 00 00 00 01 00 01 00 08 00 00 00 00 00 00 00 01 "
                                "00 01 AB CD");
    const auto rta = ReadRtaHeader(alarm);
    ASSERT_TRUE(rta);
    EXPECT_EQ(rta->type(), kRtaData);
    EXPECT_EQ(rta->varPart.size(), 30u);
    FrameBuffer f;
    BuildRtaAck(f, kDevice, kOwn, *rta);
    EXPECT_EQ(f.size, 60u);
    EXPECT_EQ(Vec(f.span().subspan(14, 14)), Hex("FE 01 00 03 00 02 13 01 FF FE 00 03 00 00"));
    const auto n = ReadAlarmNotification(rta->varPart);
    ASSERT_TRUE(n);
    BuildAlarmAck(f, kDevice, kOwn, {0x0003, 0x0002, 0xFFFF, 0x0003, *n});
    EXPECT_EQ(Vec(f.span().subspan(14, 36)), Hex("FE 01 00 03 00 02 11 11 FF FF 00 03 00 16 "
                                                 "80 02 00 12 01 00 00 02 00 00 00 00 00 01 00 01 00 01 00 00 00 00"));
    // VarPartLen beyond the frame: only what arrived.
    EXPECT_EQ(ReadRtaHeader(Hex("00 02 00 03 11 11 00 03 FF FE 10 00 00 02"))->varPart.size(), 2u);
    EXPECT_FALSE(ReadRtaHeader(Hex("00 02 00 03 11")));
    EXPECT_EQ(NextRtaSeq(0xFFFF), 0);
    EXPECT_EQ(NextRtaSeq(0x7FFF), 0);
}
