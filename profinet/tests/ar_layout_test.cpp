// The AR of a GSDML choice: where every submodule's data, IOPS and IOCS sit, the
// Connect request's IO CR and expected submodule blocks byte for byte, the record
// Write, the output and input frames, and a module difference in the file's names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/testing/test_bytes.h"
#include "profinet/core/ar_layout.h"
#include "profinet/core/rpc_frames.h"
#include "profinet/core/rt_frames.h"

using namespace holvast;
using bb::test::Hex;
using bb::test::Vec;

namespace {

const Mac kOwn{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const Mac kDevice{0x02, 0x00, 0x00, 0x0A, 0x0B, 0x0C};

const Gsdml& SimGsdml()
{
    static const Gsdml g = [] {
        std::ifstream in(HOLVAST_SIM_GSDML, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return std::get<Gsdml>(ReadGsdml(s.str()));
    }();
    return g;
}

// DI 8 in slot 1, DO 8 in slot 2, the AI/AO module (two submodules) in slot 3.
ArLayout ThreeModules()
{
    auto l = LayoutFromGsdml(SimGsdml(), "DAP_1", {{1, "IDM_30"}, {2, "IDM_31"}, {3, "IDM_40"}});
    if (auto* e = std::get_if<std::string>(&l))
        ADD_FAILURE() << *e;
    return std::get<ArLayout>(l);
}

}  // namespace

TEST(ArLayout, SubmodulesAndTheirPlaces)
{
    const ArLayout l = ThreeModules();
    struct Want {
        std::uint16_t slot, subslot;
        std::uint32_t module, submodule;
        std::uint16_t in, out;
        std::uint16_t inData, inIocs, outData, outIocs;
    };
    // Input CR: data objects (data + IOPS) of the no-IO and input submodules, then the
    // IOCS of the output ones. Output CR: our IOCS of the input CR's submodules
    // first, then the output data with their IOPS.
    const Want want[] = {
        {0, 1, 0x1, 0x1, 0, 0, 0, 0, 0, 0},
        {0, 0x8000, 0x1, 0x8000, 0, 0, 1, 0, 0, 1},
        {0, 0x8001, 0x1, 0x8001, 0, 0, 2, 0, 0, 2},
        {0, 0x8002, 0x1, 0x8002, 0, 0, 3, 0, 0, 3},
        {1, 1, 0x30, 0x130, 1, 0, 4, 0, 0, 4},
        {2, 1, 0x31, 0x131, 0, 1, 0, 11, 6, 0},
        {3, 1, 0x40, 0x140, 4, 0, 6, 0, 0, 5},
        {3, 2, 0x40, 0x141, 0, 4, 0, 12, 8, 0},
    };
    ASSERT_EQ(l.submodules.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const ArSubmodule& s = l.submodules[i];
        const Want& w = want[i];
        SCOPED_TRACE("slot " + std::to_string(w.slot) + " subslot " + std::to_string(w.subslot));
        EXPECT_EQ(s.slot, w.slot);
        EXPECT_EQ(s.subslot, w.subslot);
        EXPECT_EQ(s.moduleIdent, w.module);
        EXPECT_EQ(s.submoduleIdent, w.submodule);
        EXPECT_EQ(s.inputLength, w.in);
        EXPECT_EQ(s.outputLength, w.out);
        if (s.inInputCr()) {
            EXPECT_EQ(s.inputDataOffset, w.inData);
            EXPECT_EQ(s.outputIocsOffset, w.outIocs);
        }
        if (s.inOutputCr()) {
            EXPECT_EQ(s.inputIocsOffset, w.inIocs);
            EXPECT_EQ(s.outputDataOffset, w.outData);
        }
    }
    EXPECT_EQ(l.inputCrLength, 13);
    EXPECT_EQ(l.outputCrLength, 13);
    EXPECT_EQ(l.inputCrDataLength(), 40);
    EXPECT_EQ(l.inputLength, 5);
    EXPECT_EQ(l.outputLength, 5);
    ASSERT_EQ(l.submodules[5].records.size(), 1u);
    EXPECT_EQ(l.submodules[5].records[0].data, Hex("01 08 01 F4"));
}

TEST(ArLayout, ChoicesItRefuses)
{
    const Gsdml& g = SimGsdml();
    struct Case {
        const char* dap;
        std::vector<ModuleChoice> modules;
        std::string error;
    };
    const Case cases[] = {
        {"DAP_9", {}, "the file has no access point DAP_9"},
        {"DAP_1", {{1, "IDM_99"}}, "slot 1: the file has no module IDM_99"},
        {"DAP_1", {{1, "IDM_40"}}, "slot 1: 'AI 2x16bit & AO 2x16bit' (IDM_40) is not allowed there by DAP_1"},
        {"DAP_1", {{5, "IDM_30"}}, "slot 5: 'DI 8xLogicLevel' (IDM_30) is not allowed there by DAP_1"},
        {"DAP_2", {{2, "IDM_30"}}, "slot 2: 'DI 8xLogicLevel' (IDM_30) is not allowed there by DAP_2"},
        {"DAP_1", {{1, "IDM_30"}, {1, "IDM_31"}}, "slot 1: chosen twice"},
    };
    for (const Case& c : cases) {
        auto l = LayoutFromGsdml(g, c.dap, c.modules);
        ASSERT_TRUE(std::holds_alternative<std::string>(l)) << c.error;
        EXPECT_EQ(std::get<std::string>(l), c.error);
    }
    // A module the access point fixes in a slot comes in unchosen; the first access
    // point is taken when none is named.
    auto fixed = LayoutFromGsdml(g, "DAP_2", {{2, "IDM_31"}});
    ASSERT_TRUE(std::holds_alternative<ArLayout>(fixed));
    EXPECT_EQ(std::get<ArLayout>(fixed).submodules[3].moduleIdent, 0x30u);  // slot 1, after slot 0's three
    EXPECT_EQ(std::get<ArLayout>(LayoutFromGsdml(g, "", {})).submodules[0].moduleIdent, 0x1u);

    EXPECT_EQ(ParseModuleChoice("1=IDM_30")->moduleId, "IDM_30");
    EXPECT_EQ(ParseModuleChoice("12=X")->slot, 12);
    for (const char* bad : {"", "=X", "1=", "0=X", "a=X", "1X=Y", "40000=X"})
        EXPECT_FALSE(ParseModuleChoice(bad)) << bad;
}

TEST(ArLayout, ConnectRequestBlocks)
{
    const ArLayout l = ThreeModules();
    std::array<std::uint8_t, kRpcBufferSize> buf{};
    ConnectParams p;
    p.object = DeviceObjectUuid(0x0101, 0x002A);
    p.ownMac = kOwn;
    p.sessionKey = 1;
    const std::size_t size = BuildConnectRequest(buf, p, l);
    // AR 63 + two IOCRs of 102 + expected submodules 78, 36, 36, 50 + alarm CR 26.
    ASSERT_EQ(size, 100u + 493u);
    const std::uint8_t* b = buf.data();
    EXPECT_EQ(Vec(std::span(b + 74, 2)), Hex("02 01"));  // fragment length 513 = NDR 20 + 493
    EXPECT_EQ(Vec(std::span(b + 80, 20)), Hex("00 00 10 00 00 00 01 ED 00 00 10 00 00 00 00 00 00 00 01 ED"));
    const std::uint8_t* ar = b + 100;
    EXPECT_EQ(Vec(std::span(ar, 6)), Hex("01 01 00 3B 01 00"));  // the gateway's ARBlockReq, unchanged

    const std::uint8_t* in = ar + 63;
    EXPECT_EQ(Vec(std::span(in, 102)),
              Hex("01 02 00 62 01 00 "            // IOCRBlockReq, length 98, version 1.0
                  "00 01 00 01 88 92 "            // input CR, reference 1, LT
                  "00 00 00 01 00 28 C0 80 "      // RT class 1, DataLength 40, FrameID 0xC080
                  "00 20 00 80 00 01 00 00 "      // send clock 32, reduction 128, phase 1, sequence 0
                  "FF FF FF FF 00 03 00 03 C0 00 "  // frame send offset, watchdog, data hold, tag
                  "00 00 00 00 00 00 00 01 00 00 00 00 "  // multicast MAC, 1 API: 0
                  "00 06 "                        // six IO data objects (slot, subslot, offset):
                  "00 00 00 01 00 00  00 00 80 00 00 01  00 00 80 01 00 02  00 00 80 02 00 03 "
                  "00 01 00 01 00 04  00 03 00 01 00 06 "
                  "00 02 "                        // two IOCS: the output submodules'
                  "00 02 00 01 00 0B  00 03 00 02 00 0C "));
    const std::uint8_t* out = in + 102;
    EXPECT_EQ(Vec(std::span(out, 102)),
              Hex("01 02 00 62 01 00 "
                  "00 02 00 02 88 92 "
                  "00 00 00 01 00 28 FF FF "      // DataLength 40, FrameID chosen by the device
                  "00 20 00 80 00 01 00 00 "
                  "FF FF FF FF 00 03 00 03 C0 00 "
                  "00 00 00 00 00 00 00 01 00 00 00 00 "
                  "00 02 "                        // the output data objects
                  "00 02 00 01 00 06  00 03 00 02 00 08 "
                  "00 06 "                        // our IOCS of the input CR's submodules
                  "00 00 00 01 00 00  00 00 80 00 00 01  00 00 80 01 00 02  00 00 80 02 00 03 "
                  "00 01 00 01 00 04  00 03 00 01 00 05 "));
    const std::uint8_t* slot0 = out + 102;
    EXPECT_EQ(Vec(std::span(slot0, 78)),
              Hex("01 04 00 4A 01 00 "            // ExpectedSubmoduleBlockReq, length 74
                  "00 01 00 00 00 00 "            // 1 API: 0
                  "00 00 00 00 00 01 00 00 "      // slot 0, module 0x1, properties 0
                  "00 04 "                        // four submodules: subslot, ident, properties,
                                                 // (description, length, IOCS, IOPS)
                  "00 01 00 00 00 01 00 00  00 01 00 00 01 01 "
                  "80 00 00 00 80 00 00 00  00 01 00 00 01 01 "
                  "80 01 00 00 80 01 00 00  00 01 00 00 01 01 "
                  "80 02 00 00 80 02 00 00  00 01 00 00 01 01 "));
    const std::uint8_t* slot1 = slot0 + 78;
    EXPECT_EQ(Vec(std::span(slot1, 36)),
              Hex("01 04 00 20 01 00 00 01 00 00 00 00 "
                  "00 01 00 00 00 30 00 00 00 01 "  // slot 1, module 0x30, one submodule
                  "00 01 00 00 01 30 00 01  00 01 00 01 01 01 "));  // input, 1 byte
    const std::uint8_t* slot2 = slot1 + 36;
    EXPECT_EQ(Vec(std::span(slot2 + 22, 14)), Hex("00 01 00 00 01 31 00 02  00 02 00 01 01 01"));  // output, 1 byte
    const std::uint8_t* slot3 = slot2 + 36;
    EXPECT_EQ(Vec(std::span(slot3, 50)),
              Hex("01 04 00 2E 01 00 00 01 00 00 00 00 "
                  "00 03 00 00 00 40 00 00 00 02 "
                  "00 01 00 00 01 40 00 01  00 01 00 04 01 01 "
                  "00 02 00 00 01 41 00 02  00 02 00 04 01 01 "));
    EXPECT_EQ(Vec(std::span(slot3 + 50, 6)), Hex("01 03 00 16 01 00"));  // the alarm CR last
}

TEST(ArLayout, SubmoduleWithInputsAndOutputs)
{
    // The gateway module carries both: described twice, in both CRs with data and IOCS.
    auto l = std::get<ArLayout>(LayoutFromGsdml(SimGsdml(), "", {{1, "IDM_50"}}));
    const ArSubmodule& gw = l.submodules.back();
    EXPECT_EQ(gw.ioType(), 3);
    EXPECT_EQ(gw.inputDataOffset, 4);    // after the four DAP submodules' IOPS
    EXPECT_EQ(gw.inputIocsOffset, 37);   // 4 + 32 data + IOPS
    EXPECT_EQ(gw.outputIocsOffset, 4);
    EXPECT_EQ(gw.outputDataOffset, 5);
    EXPECT_EQ(l.inputCrLength, 38);
    EXPECT_EQ(l.outputCrLength, 38);
    std::array<std::uint8_t, kRpcBufferSize> buf{};
    ConnectParams p;
    const std::size_t size = BuildConnectRequest(buf, p, l);
    ASSERT_GT(size, 0u);
    // Slot 1's block: one submodule, properties 3, an input and an output description.
    const std::uint8_t* end = buf.data() + size - 26;
    EXPECT_EQ(Vec(std::span(end - 42, 42)),
              Hex("01 04 00 26 01 00 00 01 00 00 00 00 00 01 00 00 00 50 00 00 00 01 "
                  "00 01 00 00 01 50 00 03  00 01 00 20 01 01  00 02 00 20 01 01 "));
}

TEST(ArLayout, WriteRequest)
{
    std::array<std::uint8_t, kRpcBufferSize> buf{};
    const bb::Bytes data = Hex("01 08 01 F4");
    WriteParams w;
    w.object = DeviceObjectUuid(0x0101, 0x002A);
    w.ownMac = kOwn;
    w.serverBootTime = 0x11223344;
    w.sequence = 9;
    w.recordSequence = 2;
    w.slot = 2;
    w.subslot = 1;
    w.index = 100;
    w.data = data;
    ASSERT_EQ(BuildWriteRequest(buf, w), 100u + 68u);
    const std::uint8_t* b = buf.data();
    EXPECT_EQ(Vec(std::span(b + 56, 24)),
              Hex("11 22 33 44 00 00 00 01 00 00 00 09 00 03 FF FF FF FF 00 58 00 00 00 00 "));  // opnum 3 Write
    EXPECT_EQ(Vec(std::span(b + 100, 68)),
              Hex("00 08 00 3C 01 00 00 02 "      // IODWriteReqHeader, length 60, SeqNumber 2
                  "FD 09 AC F0 1B 3F 7E 4B 9A 41 A1 FA BD 8E B1 D5 "  // ARUUID
                  "00 00 00 00 00 02 00 01 00 00 00 64 "  // API 0, slot 2, subslot 1, padding, index 100
                  "00 00 00 04 "                  // RecordDataLength
                  "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                  "01 08 01 F4 "));
}

TEST(ArLayout, OutputAndInputFrames)
{
    const ArLayout l = ThreeModules();
    FrameBuffer f;
    const bb::Bytes outputs = Hex("AA 11 22 33 44");  // DO 8, then the AO's four bytes
    BuildOutputFrame(f, kDevice, kOwn, 0xC001, l, outputs, 4096);
    ASSERT_EQ(f.size, 60u);
    EXPECT_EQ(Vec(f.span().subspan(14, 16)),
              Hex("C0 01 "                    // FrameID
                  "80 80 80 80 80 80 "        // IOCS of DAP, interface, ports, DI 8, AI
                  "AA 80 "                    // slot 2: data, IOPS
                  "11 22 33 44 80 "           // slot 3 subslot 2
                  "00 "));
    EXPECT_EQ(Vec(f.span().subspan(56, 4)), Hex("10 00 35 00"));

    // The device's input frame: IOPS of the DAP's four, DI 8 data and IOPS, AI data
    // and IOPS, then its IOCS of the two output submodules.
    const bb::Bytes payload = Hex("80 80 80 80 5A 80 01 02 03 04 80 80 80");
    std::array<std::uint8_t, 5> inputs{};
    ASSERT_TRUE(ReadInputData(payload, l, inputs));
    EXPECT_EQ(Vec(inputs), Hex("5A 01 02 03 04"));
    EXPECT_FALSE(ReadInputData(bb::ByteSpan(payload).first(12), l, inputs));
}

TEST(ArLayout, ModuleDifferenceInTheFilesNames)
{
    const ArLayout l = ThreeModules();
    const bb::Bytes body = Hex(
        "01 00 00 01 00 00 00 00 00 03 "  // version, 1 API: 0, three modules
        "00 02 00 00 00 00 00 00 00 00 "  // slot 2: no module
        "00 01 00 00 00 31 00 01 00 00 "  // slot 1: wrong module, the device has DO 8
        "00 03 00 00 00 40 00 02 00 01 "  // slot 3: proper module, one submodule:
        "00 02 00 00 09 99 90 00 ");      //   subslot 2 wrong (IdentInfo 2)
    EXPECT_EQ(DescribeModuleDiff(body, l),
              (std::vector<std::string>{
                  "slot 2: expected 'DO 8xLogicLevel' (0x31), the device has none",
                  "slot 1: expected 'DI 8xLogicLevel' (0x30), the device has 'DO 8xLogicLevel' (0x31)",
                  "slot 3 subslot 2: expected 'AO 2x16bit' (0x141), the device has 0x999",
              }));
    EXPECT_EQ(DescribeModuleDiff(bb::ByteSpan(body).first(14), l).back(), "(module difference cut short)");
}
