#include "sim/can/eds_dictionary.h"

#include <algorithm>
#include <cstdio>

#include "canopen/core/data_types.h"
#include "canopen/core/eds_file.h"

namespace cansim {

namespace {

// The default's bytes: numbers as CiA 306 writes them ($NODEID, hex, a sign),
// everything else as the data type's text.
std::optional<std::vector<std::uint8_t>> defaultBytes(brisel::DataType type, const std::string& text,
                                                      std::uint8_t nodeId)
{
    const auto size = brisel::dataTypeSize(type);
    const bool number = size && type != brisel::DataType::Real32 && type != brisel::DataType::Real64 &&
                        type != brisel::DataType::TimeOfDay && type != brisel::DataType::TimeDifference &&
                        type != brisel::DataType::Boolean;
    if (text.empty())
        return std::vector<std::uint8_t>(size.value_or(0), 0);
    if (number) {
        const bool negative = text[0] == '-';
        const auto v = brisel::edsNumber(negative ? text.substr(1) : text, nodeId);
        if (!v)
            return std::nullopt;
        const std::uint64_t raw = negative ? ~*v + 1 : *v;
        std::vector<std::uint8_t> bytes(*size);
        for (std::size_t i = 0; i < *size; ++i)
            bytes[i] = static_cast<std::uint8_t>(raw >> (8 * i));
        return bytes;
    }
    if (type == brisel::DataType::Boolean) {
        const auto v = brisel::edsNumber(text);
        if (!v)
            return std::nullopt;
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(*v != 0)};
    }
    brisel::Encoded e = brisel::encodeValue(type, text);
    return e ? std::optional<std::vector<std::uint8_t>>(std::move(e.bytes)) : std::nullopt;
}

}  // namespace

std::optional<std::vector<ObjectSpec>> dictionaryFromEds(std::string_view text, std::uint8_t nodeId,
                                                          std::string* error)
{
    const brisel::EdsRead read = brisel::readEds(text);
    if (!read.file) {
        *error = read.error;
        return std::nullopt;
    }
    std::vector<ObjectSpec> objects;
    for (const brisel::EdsEntry& e : read.file->entries) {
        const auto type = brisel::dataTypeFromIndex(e.dataType);
        if (!type)
            continue;  // no value the node could serve
        const std::string& value = e.parameterValue ? *e.parameterValue : e.defaultValue;
        auto bytes = defaultBytes(*type, value, nodeId);
        if (!bytes) {
            char where[64];
            std::snprintf(where, sizeof where, "line %d: %04X:%02X: ", e.line, e.index, e.subIndex);
            *error = where + ("\"" + value + "\" is no " + std::string(brisel::dataTypeName(*type)));
            return std::nullopt;
        }
        const auto size = brisel::dataTypeSize(*type);
        ObjectSpec o;
        o.index = e.index;
        o.sub = e.subIndex;
        o.variable = !size;
        o.size = size ? *size : std::max(kVariableSize, bytes->size());
        o.writable = e.writable();
        o.value = std::move(*bytes);
        objects.push_back(std::move(o));
    }
    return objects;
}

}  // namespace cansim
