// Feeds arbitrary text to the GSD reader and puts stations together from what it
// read: every module alone, the first modules in the slots, each with every
// parameter at its default and at its last allowed value. The aborts catch a
// reading that goes over the text more than once, a Chk_Cfg or user parameter data
// longer than the telegrams carry, and lengths that do not follow from the Chk_Cfg.
// The same bytes are then read as a slave's diagnosis, in words with the file's
// texts (which must always name the ident of six or more octets).
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "profibus/core/diagnosis_words.h"
#include "profibus/core/gsd_parser.h"
#include "profibus/core/gsd_reader.h"
#include "profibus/core/gsd_station.h"

using namespace tolvik;

namespace {

void check(const GsdStation& s)
{
    if (s.cfg.size() > dp::kMaxCfgLength || s.userPrm.size() > dp::kMaxUserPrmLength)
        if (s.ok())
            std::abort();
    if (s.ok() && !(s.io == dp::CalculateConfig(s.cfg)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const GsdRead r = ReadGsd(text);
    if (r.charactersRead > size + 1)
        std::abort();
    const GsdDevice& d = r.device;
    GsdParameterValues last;
    for (const auto& [ref, p] : d.parameters) {
        if (!p.takes(p.defaultValue))
            std::abort();
        last[ref] = p.allowed.empty() ? p.max : p.allowed.back();
    }
    std::vector<std::string> slots;
    for (std::size_t i = 0; i < d.modules.size() && i < 16; ++i) {
        check(ComposeStation(d, {d.modules[i].name}));
        if (int(slots.size()) < d.slotCount())
            slots.push_back(d.modules[i].name);
    }
    check(ComposeStation(d, slots));
    check(ComposeStation(d, slots, last));
    const bb::ByteSpan diagnosis(data, std::min<std::size_t>(size, 244));
    const std::vector<std::string> words = DiagnosisWords(diagnosis, DiagnosisContext{&d, slots});
    if ((size >= 6) != !words.empty())
        std::abort();
    // The line-based entry gives the same module list.
    if (r.ok() && GsdModules(SplitGsdLines(text)).size() != d.modules.size())
        std::abort();
    return 0;
}
