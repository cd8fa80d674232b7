// Building the AR from a GSDML choice, and naming a module difference by it.
#include "profinet/core/ar_layout.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "common/core/byte_io.h"
#include "profinet/core/pnio_status.h"
#include "profinet/core/rt_frames.h"

namespace holvast {

namespace {

std::string IdentText(std::uint32_t ident)
{
    char t[16];
    std::snprintf(t, sizeof t, "0x%X", unsigned(ident));
    return t;
}

ArSubmodule FromFile(std::uint16_t slot, const GsdmlModule& m, const GsdmlSubmodule& s)
{
    ArSubmodule a;
    a.slot = slot;
    a.subslot = s.subslot;
    a.moduleIdent = m.ident;
    a.submoduleIdent = s.ident;
    a.moduleName = m.name;
    a.submoduleName = s.name;
    a.inputLength = s.inputLength();
    a.outputLength = s.outputLength();
    a.iopsLength = s.iopsLength;
    a.iocsLength = s.iocsLength;
    for (const GsdmlParameterRecord& r : s.records)
        a.records.push_back({r.index, r.name, bb::Bytes(r.defaults.begin(), r.defaults.end())});
    return a;
}

void PlaceInFrames(ArLayout& l)
{
    unsigned in = 0, out = 0;
    for (ArSubmodule& s : l.submodules)
        if (s.inInputCr()) {
            s.inputDataOffset = std::uint16_t(in);
            in += s.inputLength + s.iopsLength;
            s.outputIocsOffset = std::uint16_t(out);
            out += s.iocsLength;
        }
    for (ArSubmodule& s : l.submodules)
        if (s.inOutputCr()) {
            s.inputIocsOffset = std::uint16_t(in);
            in += s.iocsLength;
            s.outputDataOffset = std::uint16_t(out);
            out += s.outputLength + s.iopsLength;
        }
    l.inputCrLength = std::uint16_t(in);
    l.outputCrLength = std::uint16_t(out);
    l.inputLength = l.outputLength = 0;
    for (const ArSubmodule& s : l.submodules) {
        l.inputLength = std::uint16_t(l.inputLength + s.inputLength);
        l.outputLength = std::uint16_t(l.outputLength + s.outputLength);
    }
}

}  // namespace

std::string ArLayout::moduleName(std::uint32_t ident) const
{
    for (const auto& [i, name] : knownModules)
        if (i == ident)
            return name;
    return {};
}

std::variant<ArLayout, std::string> LayoutFromGsdml(const Gsdml& g, std::string_view dapId,
                                                    const std::vector<ModuleChoice>& modules)
{
    const GsdmlDap* dap = dapId.empty() ? (g.daps.empty() ? nullptr : &g.daps.front()) : g.dap(dapId);
    if (!dap)
        return "the file has no access point " + std::string(dapId);
    ArLayout l;
    l.vendorId = g.vendorId;
    l.deviceId = g.deviceId;
    for (const GsdmlModule& m : g.modules)
        l.knownModules.emplace_back(m.ident, m.name);
    l.knownModules.emplace_back(dap->module.ident, dap->module.name);

    for (const GsdmlSubmodule& s : dap->module.submodules)
        l.submodules.push_back(FromFile(0, dap->module, s));
    if (dap->interfaceSubmodule)
        l.submodules.push_back(FromFile(0, dap->module, *dap->interfaceSubmodule));
    for (const GsdmlSubmodule& p : dap->ports)
        l.submodules.push_back(FromFile(0, dap->module, p));

    std::map<std::uint16_t, const GsdmlModule*> slots;
    for (const ModuleChoice& c : modules) {
        const std::string where = "slot " + std::to_string(c.slot) + ": ";
        const GsdmlModule* m = g.module(c.moduleId);
        if (!m)
            return where + "the file has no module " + c.moduleId;
        const GsdmlUseableModule* u = dap->useable(c.moduleId);
        const auto allowed = dap->modulesForSlot(c.slot);
        if (!u || std::find(allowed.begin(), allowed.end(), u) == allowed.end())
            return where + "'" + m->name + "' (" + c.moduleId + ") is not allowed there by " + dap->module.id;
        if (!slots.emplace(c.slot, m).second)
            return where + "chosen twice";
    }
    for (const GsdmlUseableModule& u : dap->useableModules)
        for (std::uint16_t slot : u.fixedInSlots)
            slots.emplace(slot, g.module(u.moduleId));
    for (const auto& [slot, m] : slots)
        for (const GsdmlSubmodule& s : m->submodules)
            l.submodules.push_back(FromFile(slot, *m, s));
    std::stable_sort(l.submodules.begin(), l.submodules.end(), [](const ArSubmodule& a, const ArSubmodule& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.subslot < b.subslot;
    });
    PlaceInFrames(l);
    if (l.inputLength > kMaxDataLength || l.outputLength > kMaxDataLength)
        return "more than " + std::to_string(kMaxDataLength) + " bytes of inputs or outputs";
    // The data part of an RT class 1 frame holds at most 1440 bytes.
    if (l.inputCrLength > 1440 || l.outputCrLength > 1440)
        return "the chosen modules do not fit into one frame each way";
    return l;
}

std::vector<std::string> DescribeModuleDiff(bb::ByteSpan body, const ArLayout& layout)
{
    const auto expected = [&](std::uint16_t slot, std::uint16_t subslot) -> const ArSubmodule* {
        for (const ArSubmodule& s : layout.submodules)
            if (s.slot == slot && (subslot == 0 || s.subslot == subslot))
                return &s;
        return nullptr;
    };
    const auto named = [](const std::string& name, std::uint32_t ident) {
        return (name.empty() ? std::string("module") : "'" + name + "'") + " (" + IdentText(ident) + ")";
    };
    const ModuleDiff diff = ReadModuleDiff(body);
    std::vector<std::string> lines;
    for (const ModuleDiff::Module& m : diff.modules) {
        const std::string where = "slot " + std::to_string(m.slot) + ": ";
        const ArSubmodule* want = expected(m.slot, 0);
        const std::string wanted = want ? "expected " + named(want->moduleName, want->moduleIdent)
                                        : "expected no module";
        switch (m.state) {
        case 0: lines.push_back(where + wanted + ", the device has none"); break;
        case 1:
            lines.push_back(where + wanted + ", the device has " + named(layout.moduleName(m.ident), m.ident));
            break;
        case 3:
            lines.push_back(where + wanted + ", the device has the substitute " +
                            named(layout.moduleName(m.ident), m.ident));
            break;
        default: break;  // proper module: its submodules tell
        }
        for (const ModuleDiff::Submodule& s : m.submodules) {
            const std::string at = "slot " + std::to_string(m.slot) + " subslot " + std::to_string(s.subslot) + ": ";
            const ArSubmodule* sub = expected(m.slot, s.subslot);
            const std::string subWanted =
                sub ? "expected " + named(sub->submoduleName, sub->submoduleIdent) : "expected no submodule";
            switch (SubmoduleIdentInfo(s.state)) {
            case 1: lines.push_back(at + subWanted + ", the device has the substitute " + IdentText(s.ident)); break;
            case 2: lines.push_back(at + subWanted + ", the device has " + IdentText(s.ident)); break;
            case 3: lines.push_back(at + subWanted + ", the device has none"); break;
            default: break;
            }
            AddSubmoduleStateWords(lines, at, s.state);
        }
    }
    if (diff.cutShort)
        lines.push_back(kModuleDiffCutShort);
    return lines;
}

std::optional<ModuleChoice> ParseModuleChoice(std::string_view text)
{
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == text.size())
        return std::nullopt;
    unsigned slot = 0;
    const std::string_view digits = text.substr(0, eq);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), slot);
    if (ec != std::errc() || end != digits.data() + digits.size() || slot == 0 || slot > 0x7FFF)
        return std::nullopt;
    return ModuleChoice{std::uint16_t(slot), std::string(text.substr(eq + 1))};
}

}  // namespace holvast
