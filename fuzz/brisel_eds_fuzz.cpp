// Brisel's EDS/DCF reader on any text. Checks:
// - a file or an error, never both; the error names a line of the text ("line N: ");
// - the entries are sorted by index and sub-index, none twice, each on a line of the
//   text, each with an access type that reads or writes;
// - every value the entries hold can be handed to the number reader;
// - the PDO map made from the file has PDOs of at most 64 bits on distinct 11-bit
//   COB-IDs, and each decodes a frame of any length without reading beyond it.
#include <cstdint>
#include <string>
#include <string_view>

#include "canopen/core/eds_file.h"
#include "canopen/core/pdo_mapping.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int lines = 1;
    for (char c : text)
        lines += c == '\n';

    const brisel::EdsRead r = brisel::readEds(text);
    check(r.file.has_value() == r.error.empty());
    if (!r.file) {
        check(r.error.rfind("line ", 0) == 0);
        const int line = std::stoi(r.error.substr(5));
        check(line >= 1 && line <= lines);
        check(r.error.find(": ", 5) != std::string::npos);
        return 0;
    }
    const brisel::EdsFile& f = *r.file;
    for (std::size_t i = 0; i < f.entries.size(); ++i) {
        const brisel::EdsEntry& e = f.entries[i];
        check(e.line >= 1 && e.line <= lines);
        check(e.readable() || e.writable());
        if (i > 0) {
            const brisel::EdsEntry& p = f.entries[i - 1];
            check(p.index < e.index || (p.index == e.index && p.subIndex < e.subIndex));
        }
        check(f.find(e.index, e.subIndex) == &e);
        for (const std::string* v : {&e.defaultValue, &e.lowLimit, &e.highLimit})
            (void)brisel::edsNumber(*v, f.nodeId);
    }
    if (f.nodeId)
        check(*f.nodeId >= 1 && *f.nodeId <= 0x7F);

    const brisel::PdoMap map = brisel::pdoMapFromEds(f, f.nodeId.value_or(0x7F)).map;
    for (const brisel::Pdo& pdo : map.pdos) {
        check(pdo.bits() <= 64 && !pdo.objects.empty());
        check(pdo.cobId <= 0x7FF && map.find(pdo.cobId) == &pdo);
        for (std::uint8_t len = 0; len <= 8; ++len) {
            canlink::TCANMessage m;
            m.ID = pdo.cobId;
            m.Len = len;
            m.Data.fill(0xA5);
            const std::string text = brisel::describeMappedPdo(map, m);
            check(text.rfind(pdo.transmit ? "TPDO" : "RPDO", 0) == 0);
        }
    }
    return 0;
}
