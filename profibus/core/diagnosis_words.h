// A slave's diagnosis in words: the station status bits of octets 1 to 3, the
// master that holds the slave, the ident number (and whether it is the GSD file's),
// and each block of the extended diagnosis - device-related with the file's
// Unit_Diag texts, identifier-related as the slots that report, channel-related with
// the standard error types. Texts from the file keep its characters (ISO 8859-1).
//
// Unit_Diag_Bit(n), Unit_Diag_Not_Bit(n) and UnitDiagArea count n from bit 0 of the
// first byte behind the device-related block's header.
#pragma once

#include <string>
#include <vector>

#include "common/core/bytes.h"
#include "profibus/core/gsd_device.h"

namespace tolvik {

struct DiagnosisContext {
    const GsdDevice* device = nullptr;     // the file's texts and ident; none without a file
    std::vector<std::string> slotModules;  // the module names of the slots, in slot order
};

// One phrase each; nothing for fewer than the six standard octets.
std::vector<std::string> DiagnosisWords(bb::ByteSpan diagnosis, const DiagnosisContext& context);
// The phrases joined by "; ".
std::string DiagnosisText(bb::ByteSpan diagnosis, const DiagnosisContext& context);

}  // namespace tolvik
