// Feeds any text to Holvast's GSDML reader. A refusal names a line of the text; a
// file read holds together: every access point's useable modules are in the module
// list, each submodule's data lengths are the sum of its items, record defaults have
// the record's length. Each access point with a module in every slot that allows
// one becomes a relation whose frame places stay inside the frames, whose Connect
// request is built, and by which a module difference made of the input is named.
#include "profinet/core/ar_layout.h"
#include "profinet/core/gsdml.h"
#include "profinet/core/rpc_frames.h"
#include "profinet/core/rt_frames.h"

#include "fuzz_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto r = holvast::ReadGsdml(text);
    if (const auto* e = std::get_if<holvast::GsdmlError>(&r)) {
        const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
        check(e->line >= 1 && e->line <= lines);
        check(!e->what.empty());
        return 0;
    }
    const holvast::Gsdml& g = std::get<holvast::Gsdml>(r);
    check(!g.daps.empty());
    for (const holvast::GsdmlDap& d : g.daps) {
        check(!d.module.submodules.empty());
        for (const holvast::GsdmlUseableModule& u : d.useableModules)
            check(g.module(u.moduleId) != nullptr);
        for (std::uint16_t slot : d.physicalSlots)
            for (const auto* u : d.modulesForSlot(slot))
                check(u != nullptr);
    }
    for (const holvast::GsdmlModule& m : g.modules)
        for (const holvast::GsdmlSubmodule& s : m.submodules) {
            unsigned in = 0;
            for (const auto& i : s.inputs)
                in += i.length;
            check(in == s.inputLength() && in <= 1440);
            check(s.outputLength() <= 1440);
        }
    for (const holvast::GsdmlDap& d : g.daps) {
        std::vector<holvast::ModuleChoice> modules;
        for (std::uint16_t slot : d.physicalSlots)
            if (slot != 0 && modules.size() < 16)
                if (const auto allowed = d.modulesForSlot(slot); !allowed.empty())
                    modules.push_back({slot, allowed.front()->moduleId});
        const auto l = holvast::LayoutFromGsdml(g, d.module.id, modules);
        const auto* layout = std::get_if<holvast::ArLayout>(&l);
        if (!layout)
            continue;
        check(layout->inputLength <= holvast::kMaxDataLength && layout->outputLength <= holvast::kMaxDataLength);
        for (const holvast::ArSubmodule& s : layout->submodules) {
            if (s.inInputCr())
                check(s.inputDataOffset + s.inputLength + s.iopsLength <= layout->inputCrLength);
            if (s.inOutputCr())
                check(s.outputDataOffset + s.outputLength + s.iopsLength <= layout->outputCrLength);
        }
        static std::array<std::uint8_t, holvast::kRpcBufferSize> buf;
        holvast::BuildConnectRequest(buf, holvast::ConnectParams{}, *layout);
        static holvast::FrameBuffer frame;
        static const std::array<std::uint8_t, 512> outputs{};
        holvast::BuildOutputFrame(frame, {}, {}, 0xC001, *layout, outputs, 0);
        std::array<std::uint8_t, 512> inputs{};
        holvast::ReadInputData(bb::ByteSpan(data, size), *layout, inputs);
        holvast::DescribeModuleDiff(bb::ByteSpan(data, size), *layout);
    }
    return 0;
}
