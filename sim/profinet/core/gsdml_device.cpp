// The simulated device's side of a GSDML AR.
#include "sim/profinet/core/gsdml_device.h"

#include <algorithm>

#include "common/core/byte_io.h"
#include "profinet/core/rpc_frames.h"
#include "profinet/core/rt_frames.h"

namespace pnsim {

using namespace holvast;

bb::Bytes Im0Record(const Im0& im)
{
    bb::Bytes out(60);
    bb::ByteWriter w(out);
    w.u16be(0x0020);
    w.u16be(56);
    w.u8(1), w.u8(0);
    w.u16be(im.vendorId);
    const auto text = [&](const std::string& s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            w.u8(i < s.size() ? std::uint8_t(s[i]) : std::uint8_t(' '));
    };
    text(im.orderId, 20);
    text(im.serialNumber, 16);
    w.u16be(im.hardwareRevision);
    w.u8(std::uint8_t(im.softwareRevisionPrefix));
    w.u8(im.softwareRevision[0]), w.u8(im.softwareRevision[1]), w.u8(im.softwareRevision[2]);
    w.u16be(0);       // revision counter
    w.u16be(0);       // profile ID
    w.u16be(0x0003);  // profile specific type: IO module
    w.u8(1), w.u8(1);  // I&M version 1.1
    w.u16be(0);       // I&M1..4 not supported
    return out;
}

ArLayout LayoutOfConnect(bb::ByteSpan blocks)
{
    ArLayout l;
    struct Place {
        std::uint16_t slot, subslot, offset;
    };
    std::vector<Place> inData, inIocs, outData, outIocs;
    for (const PnioBlock& b : SplitBlocks(blocks)) {
        bb::ByteReader r(b.body, 2);
        if (b.type == kBlockIocrReq) {
            const std::uint16_t type = r.u16be();
            r.skip(2 + 2 + 4);
            const std::uint16_t dataLength = r.u16be();
            r.skip(2 + 2 + 2 + 2 + 2 + 4 + 2 + 2 + 2 + 6);
            const std::uint16_t apis = r.u16be();
            for (std::uint16_t a = 0; a < apis && r.ok(); ++a) {
                r.skip(4);
                for (auto* list : {type == 1 ? &inData : &outData, type == 1 ? &inIocs : &outIocs}) {
                    const std::uint16_t n = r.u16be();
                    for (std::uint16_t i = 0; i < n && r.ok(); ++i) {
                        Place p{r.u16be(), r.u16be(), r.u16be()};
                        if (r.ok())
                            list->push_back(p);
                    }
                }
            }
            (type == 1 ? l.inputCrLength : l.outputCrLength) = dataLength;
        } else if (b.type == kBlockExpectedSubmoduleReq) {
            const std::uint16_t apis = r.u16be();
            for (std::uint16_t a = 0; a < apis && r.ok(); ++a) {
                r.skip(4);
                const std::uint16_t slot = r.u16be();
                const std::uint32_t module = r.u32be();
                r.skip(2);
                const std::uint16_t subs = r.u16be();
                for (std::uint16_t s = 0; s < subs && r.ok(); ++s) {
                    ArSubmodule m;
                    m.slot = slot;
                    m.moduleIdent = module;
                    m.subslot = r.u16be();
                    m.submoduleIdent = r.u32be();
                    const std::uint16_t type = r.u16be() & 3;
                    for (int d = 0; d < (type == 3 ? 2 : 1) && r.ok(); ++d) {
                        const std::uint16_t description = r.u16be();
                        const std::uint16_t length = std::min<std::uint16_t>(r.u16be(), 512);
                        m.iocsLength = r.u8();
                        m.iopsLength = r.u8();
                        (description == 2 ? m.outputLength : m.inputLength) = length;
                    }
                    if (r.ok())
                        l.submodules.push_back(m);
                }
            }
        }
    }
    const auto find = [](const std::vector<Place>& v, const ArSubmodule& m) -> std::uint16_t {
        for (const Place& p : v)
            if (p.slot == m.slot && p.subslot == m.subslot)
                return p.offset;
        return 0;
    };
    for (ArSubmodule& m : l.submodules) {
        m.inputDataOffset = find(inData, m);
        m.inputIocsOffset = find(inIocs, m);
        m.outputDataOffset = find(outData, m);
        m.outputIocsOffset = find(outIocs, m);
        l.inputLength = std::uint16_t(l.inputLength + m.inputLength);
        l.outputLength = std::uint16_t(l.outputLength + m.outputLength);
    }
    std::stable_sort(l.submodules.begin(), l.submodules.end(), [](const ArSubmodule& a, const ArSubmodule& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.subslot < b.subslot;
    });
    return l;
}

bb::Bytes ModuleDiffBlock(const Gsdml& g, const PluggedModules& plugged, const ArLayout& expected)
{
    const GsdmlDap* dap = nullptr;
    struct Entry {
        std::uint16_t slot;
        std::uint32_t ident;
        std::uint16_t state;  // 0 no module, 1 wrong, 2 proper
        std::vector<std::pair<std::uint16_t, std::uint16_t>> subs;  // subslot, SubmoduleState
        std::vector<std::uint32_t> subIdents;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < expected.submodules.size(); ++i) {
        const ArSubmodule& e = expected.submodules[i];
        if (i > 0 && expected.submodules[i - 1].slot == e.slot)
            continue;  // one module per slot
        const GsdmlModule* have = nullptr;
        if (e.slot == 0) {
            for (const GsdmlDap& d : g.daps)
                if (d.module.ident == e.moduleIdent)
                    dap = &d;
            have = dap ? &dap->module : &g.daps.front().module;
        } else if (!plugged.empty()) {
            const auto it = plugged.find(e.slot);
            have = it == plugged.end() ? nullptr : g.module(it->second);
        } else if (const GsdmlModule* m = g.moduleByIdent(e.moduleIdent); m && dap) {
            const auto allowed = dap->modulesForSlot(e.slot);
            const auto* u = dap->useable(m->id);
            if (u && std::find(allowed.begin(), allowed.end(), u) != allowed.end())
                have = m;
        }
        if (!have) {
            entries.push_back({e.slot, e.moduleIdent, 0, {}, {}});
            continue;
        }
        if (have->ident != e.moduleIdent) {
            entries.push_back({e.slot, have->ident, 1, {}, {}});
            continue;
        }
        // The module is right: each expected submodule must be one of it (slot 0
        // also has the interface and ports).
        Entry entry{e.slot, e.moduleIdent, 2, {}, {}};
        for (const ArSubmodule& s : expected.submodules) {
            if (s.slot != e.slot)
                continue;
            std::optional<std::uint32_t> ident;
            for (const GsdmlSubmodule& gs : have->submodules)
                if (gs.subslot == s.subslot)
                    ident = gs.ident;
            if (e.slot == 0 && dap) {
                if (dap->interfaceSubmodule && dap->interfaceSubmodule->subslot == s.subslot)
                    ident = dap->interfaceSubmodule->ident;
                for (const GsdmlSubmodule& p : dap->ports)
                    if (p.subslot == s.subslot)
                        ident = p.ident;
            }
            if (!ident)
                entry.subs.emplace_back(s.subslot, 0x8000 | (3 << 11)), entry.subIdents.push_back(s.submoduleIdent);
            else if (*ident != s.submoduleIdent)
                entry.subs.emplace_back(s.subslot, 0x8000 | (2 << 11)), entry.subIdents.push_back(*ident);
        }
        if (!entry.subs.empty())
            entries.push_back(std::move(entry));
    }
    if (entries.empty())
        return {};
    bb::Bytes out(4096);
    bb::ByteWriter w(out);
    w.u16be(kBlockModuleDiff);
    w.u16be(0);
    w.u8(1), w.u8(0);
    w.u16be(1);  // APIs
    w.u32be(0);
    w.u16be(std::uint16_t(entries.size()));
    for (const Entry& e : entries) {
        w.u16be(e.slot), w.u32be(e.ident), w.u16be(e.state), w.u16be(std::uint16_t(e.subs.size()));
        for (std::size_t i = 0; i < e.subs.size(); ++i)
            w.u16be(e.subs[i].first), w.u32be(e.subIdents[i]), w.u16be(e.subs[i].second);
    }
    w.patchU16be(2, std::uint16_t(w.size() - 4));
    out.resize(w.size());
    return out;
}

bb::Bytes InputDataPart(const ArLayout& l, bb::ByteSpan inputs)
{
    bb::Bytes part(std::max<std::size_t>(l.inputCrLength, 40), 0);
    std::size_t at = 0;
    for (const ArSubmodule& s : l.submodules) {
        const bool inCr = s.inputLength > 0 || s.outputLength == 0;
        if (inCr && s.inputDataOffset + s.inputLength + s.iopsLength <= part.size()) {
            for (std::size_t i = 0; i < s.inputLength; ++i)
                part[s.inputDataOffset + i] = at + i < inputs.size() ? inputs[at + i] : 0;
            std::fill_n(part.begin() + s.inputDataOffset + s.inputLength, s.iopsLength, holvast::kIoxsGood);
            at += s.inputLength;
        }
        if (s.outputLength > 0 && s.inputIocsOffset + s.iocsLength <= part.size())
            std::fill_n(part.begin() + s.inputIocsOffset, s.iocsLength, holvast::kIoxsGood);
    }
    return part;
}

bb::Bytes OutputsOf(const ArLayout& l, bb::ByteSpan dataPart)
{
    bb::Bytes out;
    for (const ArSubmodule& s : l.submodules) {
        if (s.outputLength == 0)
            continue;
        if (std::size_t(s.outputDataOffset) + s.outputLength > dataPart.size())
            return {};
        out.insert(out.end(), dataPart.begin() + s.outputDataOffset,
                   dataPart.begin() + s.outputDataOffset + s.outputLength);
    }
    return out;
}

bool RecordKnown(const Gsdml& g, std::uint32_t moduleIdent, std::uint16_t subslot, std::uint16_t index,
                 std::size_t length)
{
    const GsdmlModule* m = g.moduleByIdent(moduleIdent);
    if (!m)
        for (const GsdmlDap& d : g.daps)
            if (d.module.ident == moduleIdent)
                m = &d.module;
    if (!m)
        return false;
    for (const GsdmlSubmodule& s : m->submodules)
        if (s.subslot == subslot)
            for (const GsdmlParameterRecord& r : s.records)
                if (r.index == index && r.defaults.size() == length)
                    return true;
    return false;
}

}  // namespace pnsim
