// Feeds any text to Gristel's EDS reader, then decodes every connection it read as
// the settings dialog and the headless run do. A fault names a line of the text
// (or none, for the file as a whole); a read file's values hold together.
#include "ethernetip/core/eds_connection.h"
#include "ethernetip/core/eds_file.h"

#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const gristel::EdsReadResult r = gristel::ReadEds(text);
    if (!r.file) {
        const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
        check(r.error.line >= 0 && r.error.line <= lines);
        check(!r.error.text.empty());
        return 0;
    }
    for (const gristel::EdsConnection& c : r.file->connections) {
        for (const auto& v : {c.otRpiUs, c.toRpiUs, c.otSize, c.toSize, c.config1Size, c.config2Size})
            check(!v || v->min <= v->max);
        const gristel::EdsPathSegments path = gristel::ReadConnectionPath(c.path);
        check(path.points.size() <= c.path.size() / 2);
        const gristel::EdsPoints points = gristel::PointsOf(path);
        check(!points.ot || points.to);
        check(!gristel::ConnectionLabel(c).empty());
        gristel::DecodeConnectionParameters(c.parameters);
    }
    if (const gristel::EdsConnection* d = gristel::DefaultEdsConnection(*r.file))
        check(gristel::DecodeTriggerTransport(d->triggerTransport).application ==
              gristel::EdsApplication::ExclusiveOwner);
    return 0;
}
