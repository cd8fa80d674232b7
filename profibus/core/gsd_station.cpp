#include "profibus/core/gsd_station.h"

#include <algorithm>

#include "profibus/core/gsd_reader.h"

namespace tolvik {

namespace {

std::size_t typeSize(GsdParameter::Type t)
{
    switch (t) {
    case GsdParameter::Type::Unsigned16:
    case GsdParameter::Type::Signed16: return 2;
    case GsdParameter::Type::Unsigned32:
    case GsdParameter::Type::Signed32: return 4;
    default: return 1;
    }
}

// The user parameter bytes of one part (the station's or a module's): fixed bytes
// first, then each referenced parameter written into them (high byte first; a Bit or
// BitArea into its bits of the byte at the offset).
bool ComposePart(const GsdDevice& device, const GsdPrmEntries& entries, const GsdParameterValues& values,
                 bb::Bytes& part, std::string* error)
{
    std::size_t length = entries.length.value_or(entries.userPrmData.size());
    if (!entries.length) {
        for (const auto& c : entries.consts)
            length = std::max(length, c.offset + c.bytes.size());
        for (const auto& r : entries.refs) {
            const GsdParameter* p = device.parameters.count(r.reference) ? &device.parameters.at(r.reference) : nullptr;
            length = std::max(length, r.offset + (p ? typeSize(p->type) : 1));
        }
    }
    const auto beyond = [&](std::size_t line, std::size_t end) {
        *error = "line " + std::to_string(line) + ": parameter bytes up to " + std::to_string(end) +
                 " lie beyond the parameter length " + std::to_string(length);
        return false;
    };
    if (entries.userPrmData.size() > length) {
        *error = "User_Prm_Data holds " + std::to_string(entries.userPrmData.size()) +
                 " bytes, more than User_Prm_Data_Len " + std::to_string(length);
        return false;
    }
    part.assign(length, 0);
    std::copy(entries.userPrmData.begin(), entries.userPrmData.end(), part.begin());
    for (const auto& c : entries.consts) {
        if (c.offset + c.bytes.size() > length)
            return beyond(c.line, c.offset + c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), part.begin() + std::ptrdiff_t(c.offset));
    }
    for (const auto& r : entries.refs) {
        const auto found = device.parameters.find(r.reference);
        if (found == device.parameters.end()) {
            *error = "line " + std::to_string(r.line) + ": no ExtUserPrmData " + std::to_string(r.reference);
            return false;
        }
        const GsdParameter& p = found->second;
        const auto given = values.find(r.reference);
        const long long value = given == values.end() ? p.defaultValue : given->second;
        const std::size_t size = typeSize(p.type);
        if (r.offset + size > length)
            return beyond(r.line, r.offset + size);
        if (p.type == GsdParameter::Type::Bit || p.type == GsdParameter::Type::BitArea) {
            const int width = p.lastBit - p.firstBit + 1;
            const std::uint8_t mask = std::uint8_t(((1u << width) - 1) << p.firstBit);
            std::uint8_t& b = part[r.offset];
            b = std::uint8_t((b & ~mask) | ((std::uint64_t(value) << p.firstBit) & mask));
        } else {
            for (std::size_t i = 0; i < size; ++i)
                part[r.offset + i] = std::uint8_t(std::uint64_t(value) >> (8 * (size - 1 - i)));
        }
    }
    return true;
}

std::string limitWords(const char* what, int need, int most, const char* keyword)
{
    return "The modules chosen need " + std::to_string(need) + " " + what + "; the device takes at most " +
           std::to_string(most) + " (" + keyword + ")";
}

}  // namespace

GsdStation ComposeStation(const GsdDevice& device, const std::vector<std::string>& slotModules,
                          const GsdParameterValues& values)
{
    GsdStation s;
    if (slotModules.empty()) {
        s.error = "No module chosen";
        return s;
    }
    if (int(slotModules.size()) > device.slotCount()) {
        s.error = device.modular ? std::to_string(slotModules.size()) + " modules chosen; the device takes at most " +
                                       std::to_string(device.slotCount()) + " (Max_Module)"
                                 : std::to_string(slotModules.size()) +
                                       " modules chosen; the device is not modular and takes one";
        return s;
    }
    std::string error;
    if (!ComposePart(device, device.station, values, s.userPrm, &error)) {
        s.error = error;
        return s;
    }
    for (const std::string& name : slotModules) {
        const GsdModule* m = device.module(name);
        if (!m) {
            s.error = kConfigurationNotInFile;
            return s;
        }
        s.cfg.insert(s.cfg.end(), m->cfg.begin(), m->cfg.end());
        bb::Bytes part;
        if (!ComposePart(device, m->prm, values, part, &error)) {
            s.error = "Module \"" + name + "\": " + error;
            return s;
        }
        s.userPrm.insert(s.userPrm.end(), part.begin(), part.end());
    }
    if (s.cfg.size() > dp::kMaxCfgLength) {
        s.error = kConfigurationTooLong;
        return s;
    }
    if (s.userPrm.size() > dp::kMaxUserPrmLength) {
        s.error = "The user parameters come to " + std::to_string(s.userPrm.size()) +
                  " bytes; a Set_Prm carries at most " + std::to_string(dp::kMaxUserPrmLength);
        return s;
    }
    s.io = dp::CalculateConfig(s.cfg);
    if (device.maxInputLen && s.io.inputs > *device.maxInputLen)
        s.error = limitWords("input bytes", s.io.inputs, *device.maxInputLen, "Max_Input_Len");
    else if (device.maxOutputLen && s.io.outputs > *device.maxOutputLen)
        s.error = limitWords("output bytes", s.io.outputs, *device.maxOutputLen, "Max_Output_Len");
    else if (device.maxDataLen && s.io.inputs + s.io.outputs > *device.maxDataLen)
        s.error = limitWords("data bytes in all", s.io.inputs + s.io.outputs, *device.maxDataLen, "Max_Data_Len");
    return s;
}

bool SetGsdParameter(const GsdDevice& device, std::string_view assignment, GsdParameterValues& values,
                     std::string* error)
{
    const std::size_t eq = assignment.rfind('=');
    if (eq == std::string_view::npos) {
        *error = "'" + std::string(assignment) + "': NAME=VALUE expected";
        return false;
    }
    const std::string_view name = assignment.substr(0, eq);
    const std::string text(assignment.substr(eq + 1));
    const GsdParameter* p = device.parameter(name);
    if (!p) {
        *error = "No parameter '" + std::string(name) + "' in the file";
        return false;
    }
    long long value = 0;
    std::size_t used = 0;
    try {
        value = std::stoll(text, &used, text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 16 : 10);
    } catch (...) {
        used = 0;
    }
    if (text.empty() || used != text.size()) {
        *error = "'" + text + "' is no number for parameter '" + p->name + "'";
        return false;
    }
    if (!p->takes(value)) {
        *error = "Parameter '" + p->name + "' does not take " + text;
        return false;
    }
    values[p->reference] = value;
    return true;
}

std::string BaudRateNotSupported(const GsdDevice& device, long bitsPerSecond)
{
    if (device.baudRates.empty() ||
        std::find(device.baudRates.begin(), device.baudRates.end(), bitsPerSecond) != device.baudRates.end())
        return {};
    std::string listed;
    for (long r : device.baudRates)
        listed += (listed.empty() ? "" : ", ") + std::to_string(r);
    return "The device does not support " + std::to_string(bitsPerSecond) + " bit/s (its file lists " + listed + ")";
}

}  // namespace tolvik
