// Brisel's CANopen data type codec on any bytes and any text. The first byte picks the
// type; the rest is a value's bytes, then read again as a typed text. Checks:
// - a value decoded encodes back to the same bytes (bar what the text cannot carry:
//   a string's bytes from its first NUL on, a VISIBLE_STRING's unprintable bytes,
//   a NaN's payload, the reserved top bits of a time's milliseconds);
// - decode takes exactly the type's size for the fixed-size types;
// - any text either encodes to the type's size or is refused with words.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "canopen/core/data_types.h"
#include "fuzz_check.h"

namespace {

using brisel::DataType;
using fuzz::check;

constexpr DataType kTypes[] = {
    DataType::Boolean,    DataType::Integer8,       DataType::Integer16,      DataType::Integer32,
    DataType::Unsigned8,  DataType::Unsigned16,     DataType::Unsigned32,     DataType::Real32,
    DataType::VisibleString, DataType::OctetString, DataType::UnicodeString, DataType::TimeOfDay,
    DataType::TimeDifference, DataType::Domain,     DataType::Integer24,      DataType::Real64,
    DataType::Integer40,  DataType::Integer48,      DataType::Integer56,      DataType::Integer64,
    DataType::Unsigned24, DataType::Unsigned40,     DataType::Unsigned48,     DataType::Unsigned56,
    DataType::Unsigned64,
};

// Bytes the text form does not carry, so no round trip is asked of them.
bool roundTripExpected(DataType type, std::span<const std::uint8_t> b)
{
    switch (type) {
    case DataType::Boolean:
        return b[0] <= 1;
    case DataType::VisibleString:
        for (std::uint8_t c : b)
            if (c < 0x20 || c > 0x7E)
                return false;
        return true;
    case DataType::UnicodeString:
        for (std::size_t i = 0; i + 1 < b.size(); i += 2)
            if (b[i] == 0 && b[i + 1] == 0)
                return false;
        return true;
    case DataType::Real32: {
        float f = 0;
        std::memcpy(&f, b.data(), 4);
        return !std::isnan(f);
    }
    case DataType::Real64: {
        double d = 0;
        std::memcpy(&d, b.data(), 8);
        return !std::isnan(d);
    }
    case DataType::TimeOfDay:
    case DataType::TimeDifference:
        return (b[3] & 0xF0) == 0;
    default:
        return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const DataType type = kTypes[data[0] % std::size(kTypes)];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const auto fixed = brisel::dataTypeSize(type);

    const auto text = brisel::decodeValue(type, bytes);
    if (fixed && bytes.size() != *fixed)
        check(!text);
    if (text && roundTripExpected(type, bytes)) {
        const brisel::Encoded back = brisel::encodeValue(type, *text);
        check(back.error.empty());
        check(back.bytes == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }

    const std::string_view anyText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const brisel::Encoded e = brisel::encodeValue(type, anyText);
    check(e.error.empty() != e.bytes.empty() || (e.error.empty() && !fixed));
    if (e.error.empty() && fixed)
        check(e.bytes.size() == *fixed);
    return 0;
}
