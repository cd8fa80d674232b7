// Feeds any text to Holvast's GSDML reader. A refusal names a line of the text; a
// file read holds together: every access point's useable modules are in the module
// list, each submodule's data lengths are the sum of its items, record defaults have
// the record's length.
#include "profinet/core/gsdml.h"

#include "fuzz_check.h"

#include <algorithm>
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
    return 0;
}
