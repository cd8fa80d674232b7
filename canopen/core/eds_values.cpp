#include "canopen/core/eds_values.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "canopen/core/data_types.h"

namespace brisel {

namespace {

std::string hexPairs(std::span<const std::uint8_t> bytes)
{
    std::string out;
    char pair[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", bytes[i]);
        out += pair;
    }
    return out;
}

std::string objectText(const EdsEntry& e)
{
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%02X ", e.index, e.subIndex);
    return where + e.name;
}

std::uint64_t littleEndian(std::span<const std::uint8_t> bytes)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
        v |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return v;
}

enum class Order { Below, Within, Above, Unknown };

// Where the value lies against one limit's text; Unknown when the limit is no number.
Order compare(DataType type, std::span<const std::uint8_t> bytes, const std::string& limit,
              std::optional<std::uint8_t> nodeId)
{
    const std::size_t size = bytes.size();
    const std::uint64_t raw = littleEndian(bytes);
    if (type == DataType::Real32 || type == DataType::Real64) {
        double value = 0, bound = 0;
        if (type == DataType::Real32) {
            float f = 0;
            const auto r32 = static_cast<std::uint32_t>(raw);
            std::memcpy(&f, &r32, sizeof f);
            value = f;
        } else {
            std::memcpy(&value, &raw, sizeof value);
        }
        const auto r = std::from_chars(limit.data(), limit.data() + limit.size(), bound);
        if (r.ec != std::errc())
            return Order::Unknown;
        return value < bound ? Order::Below : value > bound ? Order::Above : Order::Within;
    }
    const bool isSigned = type == DataType::Integer8 || type == DataType::Integer16 || type == DataType::Integer24 ||
                          type == DataType::Integer32 || (type >= DataType::Integer40 && type <= DataType::Integer64);
    if (isSigned) {
        const int shift = 64 - static_cast<int>(size * 8);
        const std::int64_t value = static_cast<std::int64_t>(raw << shift) >> shift;
        const bool negative = !limit.empty() && limit[0] == '-';
        const auto magnitude = edsNumber(negative ? std::string_view(limit).substr(1) : std::string_view(limit), nodeId);
        if (!magnitude)
            return Order::Unknown;
        const std::int64_t bound = negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
        return value < bound ? Order::Below : value > bound ? Order::Above : Order::Within;
    }
    const auto bound = edsNumber(limit, nodeId);
    if (!bound || !dataTypeSize(type))
        return Order::Unknown;
    return raw < *bound ? Order::Below : raw > *bound ? Order::Above : Order::Within;
}

}  // namespace

std::string describeValue(const EdsEntry& entry, std::span<const std::uint8_t> bytes)
{
    const auto type = dataTypeFromIndex(entry.dataType);
    if (!type)
        return entry.name + " = " + hexPairs(bytes);
    if (const auto text = decodeValue(*type, bytes))
        return entry.name + " = " + *text;
    return entry.name + " = " + hexPairs(bytes) + " (not a " + std::string(dataTypeName(*type)) + ")";
}

TypedWrite encodeTypedWrite(const EdsFile& eds, std::uint16_t index, std::uint8_t subIndex, std::string_view value,
                            std::optional<std::uint8_t> nodeId)
{
    const EdsEntry* e = eds.find(index, subIndex);
    if (!e) {
        char where[16];
        std::snprintf(where, sizeof where, "%04X:%02X", index, subIndex);
        return {{}, std::string(where) + " is not in the EDS"};
    }
    if (e->access == EdsAccess::ReadOnly)
        return {{}, objectText(*e) + " is read only"};
    if (e->access == EdsAccess::Constant)
        return {{}, objectText(*e) + " is constant"};
    const auto type = dataTypeFromIndex(e->dataType);
    if (!type) {
        char t[8];
        std::snprintf(t, sizeof t, "%04X", e->dataType);
        return {{}, objectText(*e) + ": data type " + t + " takes no typed value"};
    }
    Encoded encoded = encodeValue(*type, value);
    if (!encoded)
        return {{}, objectText(*e) + ": " + encoded.error};
    if (encoded.bytes.empty())
        return {{}, objectText(*e) + ": an empty value cannot be written"};
    if (!e->lowLimit.empty() && compare(*type, encoded.bytes, e->lowLimit, nodeId) == Order::Below)
        return {{}, objectText(*e) + ": " + std::string(value) + " is below the low limit " + e->lowLimit};
    if (!e->highLimit.empty() && compare(*type, encoded.bytes, e->highLimit, nodeId) == Order::Above)
        return {{}, objectText(*e) + ": " + std::string(value) + " is above the high limit " + e->highLimit};
    return {std::move(encoded.bytes), {}};
}

}  // namespace brisel
