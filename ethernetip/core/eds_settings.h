// What Gristel's class 1 connection takes from an EDS: a connection entry's
// configuration point, connection points, sizes and RPI range as the settings
// hold them, the refusal of an RPI outside that range, and the comparison of a
// scanned identity with the file's [Device]. All texts are the operator's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ethernetip/core/eds_file.h"
#include "ethernetip/core/settings.h"

namespace gristel {

// A connection entry in the terms of Gristel's Forward Open: one byte per point,
// sizes within Gristel's limits, the same RPI both ways.
struct EdsConnectionShape {
    int connection = 0;  // N of ConnectionN
    std::uint8_t configPoint = 1;
    std::uint8_t otPoint = 100;
    std::uint8_t toPoint = 101;
    std::uint16_t otSize = 8;
    std::uint16_t toSize = 8;
    // The RPI range in whole milliseconds both directions allow; the default the
    // file gives, when it gives one.
    int rpiMinMs = 0;
    int rpiMaxMs = 0;
    std::optional<int> rpiDefaultMs;
};

struct EdsShapeResult {
    std::optional<EdsConnectionShape> shape;
    std::string fault;  // why the connection cannot be Gristel's, in words
};
EdsShapeResult ShapeFromEds(const EdsConnection& c);

// The fields a chosen connection fills: the points, the sizes, and an RPI the
// range allows (the file's default when it is one of the choices, else the current
// one when allowed, else the first allowed). edsConnection marks the settings as
// an EDS connection's.
void FillFromEds(const EdsConnectionShape& shape, GristelSettings& s);

// "RPI 200 to 1000 ms": the range as the dialog shows it.
std::string RpiRangeText(const EdsConnectionShape& shape);
// "RPI 100 ms is outside the range of Connection1 in the EDS (RPI 200 to 1000 ms)";
// empty when the RPI lies within it.
std::optional<std::string> RpiFault(int rpiMs, const EdsConnectionShape& shape);

// What a scan read of the device's identity object; a value the device did not
// give stays empty and is not compared.
struct ScannedIdentity {
    std::optional<std::uint16_t> vendor;
    std::optional<std::uint16_t> productCode;
    std::optional<std::uint8_t> majorRevision;
    std::optional<std::uint8_t> minorRevision;
};
// "The device differs from its EDS: vendor ID 1 (EDS 7), major revision 1 (EDS 3)";
// empty when vendor, product code and major revision agree. The minor revision is
// not compared: an EDS describes every minor revision of its major one.
std::optional<std::string> IdentityDifference(const EdsIdentity& eds, const ScannedIdentity& device);

}  // namespace gristel
