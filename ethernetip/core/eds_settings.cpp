// Gristel's connection from an EDS entry, the RPI range and the identity comparison.
#include "ethernetip/core/eds_settings.h"

#include <algorithm>
#include <limits>

#include "ethernetip/core/eds_connection.h"
#include "ethernetip/core/encap_requests.h"

namespace gristel {
namespace {

constexpr int kAnyRpiMax = std::numeric_limits<int>::max();

std::string Name(const EdsConnection& c)
{
    return "Connection" + std::to_string(c.number);
}

EdsShapeResult Fault(std::string text)
{
    return {std::nullopt, std::move(text)};
}

}  // namespace

EdsShapeResult ShapeFromEds(const EdsConnection& c)
{
    const std::string name = Name(c);
    const EdsPathSegments path = ReadConnectionPath(c.path);
    if (!path.understood)
        return Fault(name + "'s path is not made of class, instance and connection point segments");
    if (path.classId && *path.classId != 4)
        return Fault(name + "'s path names class " + std::to_string(*path.classId) + ", not the assembly object (4)");
    const EdsPoints points = PointsOf(path);
    if (!path.instance)
        return Fault(name + "'s path names no configuration instance");
    if (!points.ot || !points.to)
        return Fault(name + "'s path names no O->T and T->O connection points");
    for (const std::uint16_t v : {*path.instance, *points.ot, *points.to})
        if (v > 0xFF)
            return Fault(name + "'s path names point " + std::to_string(v) +
                         ", which does not fit the one byte Gristel's Forward Open carries");

    if (!c.otSize || !c.toSize)
        return Fault(name + " gives no O->T or T->O size");
    if (c.otSize->value == 0)
        return Fault(name + " has no O->T data (input only or listen only): Gristel's connection sends 1 to " +
                     std::to_string(kMaxOtSize) + " bytes");
    if (c.otSize->value > kMaxOtSize)
        return Fault(name + "'s O->T size " + std::to_string(c.otSize->value) + " is above Gristel's " +
                     std::to_string(kMaxOtSize) + " bytes");
    if (c.toSize->value == 0 || c.toSize->value > kMaxTtSize)
        return Fault(name + "'s T->O size " + std::to_string(c.toSize->value) + " is not within 1 to " +
                     std::to_string(kMaxTtSize) + " bytes");

    EdsConnectionShape s;
    s.connection = c.number;
    s.configPoint = std::uint8_t(*path.instance);
    s.otPoint = std::uint8_t(*points.ot);
    s.toPoint = std::uint8_t(*points.to);
    s.otSize = std::uint16_t(c.otSize->value);
    s.toSize = std::uint16_t(c.toSize->value);
    // One RPI serves both directions: the range both allow.
    s.rpiMinMs = 0;
    s.rpiMaxMs = kAnyRpiMax;
    for (const auto& rpi : {c.otRpiUs, c.toRpiUs}) {
        if (!rpi)
            continue;
        s.rpiMinMs = std::max(s.rpiMinMs, int((std::uint64_t(rpi->min) + 999) / 1000));
        s.rpiMaxMs = std::min(s.rpiMaxMs, int(rpi->max / 1000));
        if (!s.rpiDefaultMs && rpi->value % 1000 == 0)
            s.rpiDefaultMs = int(rpi->value / 1000);
    }
    if (s.rpiMinMs > s.rpiMaxMs)
        return Fault(name + "'s O->T and T->O RPI ranges have no whole millisecond in common");
    if (std::none_of(kRpiChoices.begin(), kRpiChoices.end(), [&](int ms) { return !RpiFault(ms, s); }))
        return Fault("none of Gristel's RPIs (100, 200, 500, 1000 ms) lies in " + name + "'s range, " +
                     RpiRangeText(s));
    return {s, {}};
}

void FillFromEds(const EdsConnectionShape& shape, GristelSettings& s)
{
    s.edsConnection = shape.connection;
    s.configPoint = std::to_string(shape.configPoint);
    s.otPoint = std::to_string(shape.otPoint);
    s.toPoint = std::to_string(shape.toPoint);
    s.otLen = std::to_string(shape.otSize);
    s.toLen = std::to_string(shape.toSize);
    if (shape.rpiDefaultMs)
        if (const auto index = RpiIndexOf(*shape.rpiDefaultMs)) {
            s.intervalIndex = *index;
            return;
        }
    if (!RpiFault(RpiFromIndex(s.intervalIndex), shape))
        return;
    for (std::size_t i = 0; i < kRpiChoices.size(); ++i)
        if (!RpiFault(kRpiChoices[i], shape)) {
            s.intervalIndex = int(i);
            return;
        }
}

std::string RpiRangeText(const EdsConnectionShape& shape)
{
    if (shape.rpiMaxMs == kAnyRpiMax)
        return shape.rpiMinMs == 0 ? "any RPI" : "RPI from " + std::to_string(shape.rpiMinMs) + " ms";
    return "RPI " + std::to_string(shape.rpiMinMs) + " to " + std::to_string(shape.rpiMaxMs) + " ms";
}

std::optional<std::string> RpiFault(int rpiMs, const EdsConnectionShape& shape)
{
    if (rpiMs >= shape.rpiMinMs && rpiMs <= shape.rpiMaxMs)
        return std::nullopt;
    return "RPI " + std::to_string(rpiMs) + " ms is outside the range of Connection" +
           std::to_string(shape.connection) + " in the EDS (" + RpiRangeText(shape) + ")";
}

std::optional<std::string> IdentityDifference(const EdsIdentity& eds, const ScannedIdentity& device)
{
    std::string differences;
    auto compare = [&](const char* what, std::optional<unsigned> got, unsigned expected) {
        if (!got || *got == expected)
            return;
        if (!differences.empty())
            differences += ", ";
        differences += std::string(what) + " " + std::to_string(*got) + " (EDS " + std::to_string(expected) + ")";
    };
    auto widen = [](auto v) -> std::optional<unsigned> { return v ? std::optional<unsigned>(*v) : std::nullopt; };
    compare("vendor ID", widen(device.vendor), eds.vendorCode);
    compare("product code", widen(device.productCode), eds.productCode);
    compare("major revision", widen(device.majorRevision), eds.majorRevision);
    if (differences.empty())
        return std::nullopt;
    return "The device differs from its EDS: " + differences;
}

}  // namespace gristel
