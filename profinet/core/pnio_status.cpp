// PNIO status and module difference in words.
#include "profinet/core/pnio_status.h"

#include <cstdio>

#include "common/core/byte_io.h"

namespace holvast {
namespace {

std::string Hex2(unsigned v)
{
    char t[8];
    std::snprintf(t, sizeof t, "0x%02X", v & 0xFF);
    return t;
}

std::string Hex8(std::uint32_t v)
{
    char t[12];
    std::snprintf(t, sizeof t, "0x%08X", unsigned(v));
    return t;
}

const char* ErrorCodeWord(std::uint8_t c)
{
    switch (c) {
    case 0x00: return "no error";
    case 0x81: return "PNIO";
    case 0xCF: return "RTA error";
    case 0xDA: return "alarm acknowledgement";
    case 0xDB: return "connect";
    case 0xDC: return "release";
    case 0xDD: return "control";
    case 0xDE: return "read";
    case 0xDF: return "write";
    default: return "unknown";
    }
}

const char* DecodeWord(std::uint8_t d)
{
    switch (d) {
    case 0x00: return "none";
    case 0x80: return "PNIORW";
    case 0x81: return "PNIO";
    case 0x82: return "manufacturer specific";
    default: return "unknown";
    }
}

const char* Code1Word(std::uint8_t c)
{
    switch (c) {
    case 1: return "faulty ARBlockReq";
    case 2: return "faulty IOCRBlockReq";
    case 3: return "faulty ExpectedSubmoduleBlockReq";
    case 4: return "faulty AlarmCRBlockReq";
    case 5: return "faulty PrmServerBlockReq";
    case 6: return "faulty MCRBlockReq";
    case 7: return "faulty ARRPCBlockReq";
    case 8: return "faulty record";
    case 20: return "faulty PrmEnd control block";
    case 21: return "faulty PrmEnd control block after plug";
    case 22: return "faulty ApplicationReady control block";
    case 23: return "faulty ApplicationReady control block after plug";
    case 40: return "faulty release block";
    case 60: return "alarm acknowledgement";
    case 61: return "CMDEV";
    case 62: return "CMCTL";
    case 63: return "CTLDINA";
    case 64: return "CMRPC";
    case 65: return "ALPMI";
    case 66: return "ALPMR";
    case 67: return "LMPM";
    case 68: return "MAC";
    case 69: return "RPC";
    case 70: return "APMR";
    case 71: return "APMS";
    case 72: return "CPM";
    case 73: return "PPM";
    case 74: return "DCPUCS";
    case 75: return "DCPUCR";
    case 76: return "DCPMCS";
    case 77: return "DCPMCR";
    case 78: return "FSPM";
    case 253: return "RTA protocol error";
    default: return "unknown";
    }
}

// Code 2 names the faulty field for the block errors (code 1 from 1 to 40), and a
// reason for the connection management machines.
std::string Code2Words(std::uint8_t code1, std::uint8_t code2)
{
    static const char* const kBlockFields[] = {"block type", "block length", "block version high",
                                               "block version low"};
    if ((code1 >= 1 && code1 <= 8) || (code1 >= 20 && code1 <= 25) || code1 == 40) {
        if (code2 < 4)
            return kBlockFields[code2];
        return "parameter " + std::to_string(code2);
    }
    if (code1 == 64) {
        static const char* const kCmrpc[] = {"argument length invalid", "unknown blocks", "IOCR missing",
                                             "wrong AlarmCRBlock count", "out of AR resources", "AR UUID unknown",
                                             "state conflict", "out of provider, consumer or alarm resources",
                                             "out of memory", "PDev already owned"};
        if (code2 < std::size(kCmrpc))
            return kCmrpc[code2];
    }
    if (code1 == 61 && code2 == 1)
        return "state conflict";
    if (code1 == 253 || code1 == 61) {
        switch (code2) {
        case 0: return "reserved";
        case 3: return "the device's watchdog expired";
        case 11: return "out of AR resources";
        case 12: return "AR UUID unknown";
        case 14: return "alarm acknowledgement missing";
        default: break;
        }
    }
    return "unknown";
}

}  // namespace

PnioStatus SplitPnioStatus(std::uint32_t s)
{
    return {std::uint8_t(s >> 24), std::uint8_t(s >> 16), std::uint8_t(s >> 8), std::uint8_t(s)};
}

std::string DescribePnioStatus(std::uint32_t status)
{
    const PnioStatus s = SplitPnioStatus(status);
    std::string t = "error code " + Hex2(s.errorCode) + " (" + ErrorCodeWord(s.errorCode) + "), decode " +
                    Hex2(s.errorDecode) + " (" + DecodeWord(s.errorDecode) + "), code 1 " + Hex2(s.errorCode1);
    if (s.errorDecode == 0x81) {
        t += std::string(" (") + Code1Word(s.errorCode1) + "), code 2 " + Hex2(s.errorCode2) + " (" +
             Code2Words(s.errorCode1, s.errorCode2) + ")";
    } else if (s.errorDecode == 0x80) {
        // Record services: code 1 holds error class and code, code 2 is the user's.
        static const char* const kClass[] = {"application", "access", "resource"};
        const unsigned cls = s.errorCode1 >> 4;
        t += std::string(" (") + (cls >= 0xA && cls <= 0xC ? kClass[cls - 0xA] : "user specific") + "), code 2 " +
             Hex2(s.errorCode2) + " (user specific)";
    } else {
        t += ", code 2 " + Hex2(s.errorCode2);
    }
    return t;
}

ModuleDiff ReadModuleDiff(bb::ByteSpan body)
{
    ModuleDiff diff;
    bb::ByteReader r(body);
    r.skip(2);  // block version
    const std::uint16_t apis = r.u16be();
    for (std::uint16_t a = 0; a < apis && r.ok(); ++a) {
        r.skip(4);  // API
        const std::uint16_t modules = r.u16be();
        for (std::uint16_t m = 0; m < modules && r.ok(); ++m) {
            ModuleDiff::Module module;
            module.slot = r.u16be();
            module.ident = r.u32be();
            module.state = r.u16be();
            const std::uint16_t submodules = r.u16be();
            if (!r.ok())
                break;
            diff.modules.push_back(module);
            for (std::uint16_t s = 0; s < submodules && r.ok(); ++s) {
                ModuleDiff::Submodule sub;
                sub.subslot = r.u16be();
                sub.ident = r.u32be();
                sub.state = r.u16be();
                if (r.ok())
                    diff.modules.back().submodules.push_back(sub);
            }
        }
    }
    diff.cutShort = !r.ok();
    return diff;
}

unsigned SubmoduleIdentInfo(std::uint16_t state)
{
    if (state & 0x8000)
        return (state >> 11) & 0xF;
    // Format 0: only "detail" in the low bits (0 no submodule, 1 wrong, 7 substitute...).
    switch (state & 0x7) {
    case 0: return 3;
    case 1: return 2;
    default: return 0;
    }
}

void AddSubmoduleStateWords(std::vector<std::string>& lines, const std::string& at, std::uint16_t state)
{
    if (!(state & 0x8000))
        return;  // format 0 says nothing more
    switch ((state >> 7) & 0xF) {
    case 1: lines.push_back(at + "application ready pending"); break;
    case 2: lines.push_back(at + "locked by a superordinated function"); break;
    case 3: lines.push_back(at + "owned by another IO controller"); break;
    case 4: lines.push_back(at + "owned by an IO supervisor"); break;
    default: break;
    }
    if (state & 0x0040)
        lines.push_back(at + "diagnosis pending");
}

std::vector<std::string> DescribeModuleDiff(bb::ByteSpan body)
{
    const ModuleDiff diff = ReadModuleDiff(body);
    std::vector<std::string> lines;
    for (const ModuleDiff::Module& m : diff.modules) {
        const std::string where = "slot " + std::to_string(m.slot) + ": ";
        switch (m.state) {
        case 0: lines.push_back(where + "the device has no module " + Hex8(m.ident)); break;
        case 1: lines.push_back(where + "wrong module (the device has " + Hex8(m.ident) + ")"); break;
        case 3: lines.push_back(where + "substitute module " + Hex8(m.ident)); break;
        default: break;  // proper module: its submodules tell
        }
        for (const ModuleDiff::Submodule& sub : m.submodules) {
            const std::string at = sub.subslot == 1
                                       ? where
                                       : "slot " + std::to_string(m.slot) + " subslot " + std::to_string(sub.subslot) + ": ";
            switch (SubmoduleIdentInfo(sub.state)) {
            case 1: lines.push_back(at + "substitute submodule " + Hex8(sub.ident)); break;
            case 2: lines.push_back(at + "wrong submodule"); break;
            case 3: lines.push_back(at + "no submodule"); break;
            default: break;
            }
            AddSubmoduleStateWords(lines, at, sub.state);
        }
    }
    if (diff.cutShort)
        lines.push_back(kModuleDiffCutShort);
    return lines;
}

}  // namespace holvast
