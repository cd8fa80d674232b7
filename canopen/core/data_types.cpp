#include "canopen/core/data_types.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

namespace brisel {

namespace {

struct TypeInfo {
    DataType type;
    std::string_view name;
    std::size_t size;  // 0: variable
};

constexpr std::array<TypeInfo, 25> kTypes{{
    {DataType::Boolean, "BOOLEAN", 1},
    {DataType::Integer8, "INTEGER8", 1},
    {DataType::Integer16, "INTEGER16", 2},
    {DataType::Integer32, "INTEGER32", 4},
    {DataType::Unsigned8, "UNSIGNED8", 1},
    {DataType::Unsigned16, "UNSIGNED16", 2},
    {DataType::Unsigned32, "UNSIGNED32", 4},
    {DataType::Real32, "REAL32", 4},
    {DataType::VisibleString, "VISIBLE_STRING", 0},
    {DataType::OctetString, "OCTET_STRING", 0},
    {DataType::UnicodeString, "UNICODE_STRING", 0},
    {DataType::TimeOfDay, "TIME_OF_DAY", 6},
    {DataType::TimeDifference, "TIME_DIFFERENCE", 6},
    {DataType::Domain, "DOMAIN", 0},
    {DataType::Integer24, "INTEGER24", 3},
    {DataType::Real64, "REAL64", 8},
    {DataType::Integer40, "INTEGER40", 5},
    {DataType::Integer48, "INTEGER48", 6},
    {DataType::Integer56, "INTEGER56", 7},
    {DataType::Integer64, "INTEGER64", 8},
    {DataType::Unsigned24, "UNSIGNED24", 3},
    {DataType::Unsigned40, "UNSIGNED40", 5},
    {DataType::Unsigned48, "UNSIGNED48", 6},
    {DataType::Unsigned56, "UNSIGNED56", 7},
    {DataType::Unsigned64, "UNSIGNED64", 8},
}};

const TypeInfo& info(DataType type)
{
    for (const TypeInfo& t : kTypes)
        if (t.type == type)
            return t;
    return kTypes[0];  // unreachable for a DataType value
}

bool isSigned(DataType t)
{
    switch (t) {
    case DataType::Integer8: case DataType::Integer16: case DataType::Integer24: case DataType::Integer32:
    case DataType::Integer40: case DataType::Integer48: case DataType::Integer56: case DataType::Integer64:
        return true;
    default:
        return false;
    }
}

bool isUnsigned(DataType t)
{
    switch (t) {
    case DataType::Unsigned8: case DataType::Unsigned16: case DataType::Unsigned24: case DataType::Unsigned32:
    case DataType::Unsigned40: case DataType::Unsigned48: case DataType::Unsigned56: case DataType::Unsigned64:
        return true;
    default:
        return false;
    }
}

std::uint64_t littleEndian(std::span<const std::uint8_t> bytes)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        v |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return v;
}

std::vector<std::uint8_t> toBytes(std::uint64_t v, std::size_t size)
{
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}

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

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

template <typename T>
bool parseWhole(std::string_view s, T& v, int base = 10)
{
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(s.data(), s.data() + s.size(), v);
    else
        r = std::from_chars(s.data(), s.data() + s.size(), v, base);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian).
long daysFromCivil(long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void civilFromDays(long z, long& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long>(yoe) + era * 400 + (m <= 2);
}

const long kEpoch1984 = daysFromCivil(1984, 1, 1);
constexpr std::uint32_t kMsPerDay = 24u * 60 * 60 * 1000;

std::string clockText(std::uint32_t ms)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return buf;
}

// "hh:mm:ss" with an optional ".zzz"; milliseconds after midnight.
std::optional<std::uint32_t> parseClock(std::string_view s)
{
    unsigned h = 0, m = 0, sec = 0, ms = 0;
    if (s.size() != 8 && s.size() != 12)
        return std::nullopt;
    if (s[2] != ':' || s[5] != ':' || (s.size() == 12 && s[8] != '.'))
        return std::nullopt;
    if (!parseWhole(s.substr(0, 2), h) || !parseWhole(s.substr(3, 2), m) || !parseWhole(s.substr(6, 2), sec) ||
        (s.size() == 12 && !parseWhole(s.substr(9, 3), ms)))
        return std::nullopt;
    if (h > 23 || m > 59 || sec > 59)
        return std::nullopt;
    return ((h * 60 + m) * 60 + sec) * 1000 + ms;
}

std::vector<std::uint8_t> timeBytes(std::uint32_t ms, std::uint16_t days)
{
    std::vector<std::uint8_t> out = toBytes(ms, 4);
    out.push_back(static_cast<std::uint8_t>(days));
    out.push_back(static_cast<std::uint8_t>(days >> 8));
    return out;
}

std::optional<std::string> decodeTime(DataType type, std::span<const std::uint8_t> b)
{
    const std::uint32_t ms = static_cast<std::uint32_t>(littleEndian(b.first(4))) & 0x0FFFFFFF;
    const std::uint16_t days = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
    if (ms >= kMsPerDay)
        return std::nullopt;
    if (type == DataType::TimeDifference)
        return std::to_string(days) + " d " + clockText(ms);
    long y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(kEpoch1984 + days, y, m, d);
    char date[16];
    std::snprintf(date, sizeof date, "%04ld-%02u-%02u ", y, m, d);
    return date + clockText(ms);
}

Encoded encodeTime(DataType type, std::string_view s)
{
    if (type == DataType::TimeDifference) {
        const auto sep = s.find(" d ");
        std::uint16_t days = 0;
        const auto clock = sep == std::string_view::npos ? std::nullopt : parseClock(s.substr(sep + 3));
        if (!clock || !parseWhole(s.substr(0, sep), days))
            return {{}, "a time difference is written \"<days> d hh:mm:ss.zzz\""};
        return {timeBytes(*clock, days), {}};
    }
    long y = 0;
    unsigned m = 0, d = 0;
    const auto clock = s.size() > 11 ? parseClock(s.substr(11)) : std::nullopt;
    if (!clock || s[4] != '-' || s[7] != '-' || s[10] != ' ' || !parseWhole(s.substr(0, 4), y) ||
        !parseWhole(s.substr(5, 2), m) || !parseWhole(s.substr(8, 2), d) || m < 1 || m > 12 || d < 1 || d > 31)
        return {{}, "a time of day is written \"YYYY-MM-DD hh:mm:ss.zzz\""};
    const long days = daysFromCivil(y, m, d) - kEpoch1984;
    long cy = 0;
    unsigned cm = 0, cd = 0;
    civilFromDays(daysFromCivil(y, m, d), cy, cm, cd);
    if (cd != d)
        return {{}, "a time of day is written \"YYYY-MM-DD hh:mm:ss.zzz\""};
    if (days < 0 || days > 0xFFFF)
        return {{}, "a time of day lies from 1984-01-01 to 2163-06-06"};
    return {timeBytes(*clock, static_cast<std::uint16_t>(days)), {}};
}

void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::optional<std::string> decodeUtf16(std::span<const std::uint8_t> b)
{
    if (b.size() % 2)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        std::uint32_t u = static_cast<std::uint32_t>(b[i] | (b[i + 1] << 8));
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= b.size())
                return std::nullopt;
            const std::uint32_t low = static_cast<std::uint32_t>(b[i + 2] | (b[i + 3] << 8));
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        if (u == 0)
            break;  // the string ends at a NUL
        appendUtf8(out, u);
    }
    return out;
}

Encoded encodeUtf16(std::string_view s)
{
    Encoded e;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return {{}, "not UTF-8 text"};
        std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2)
                return {{}, "not UTF-8 text"};
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            for (std::uint32_t unit : {0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)}) {
                e.bytes.push_back(static_cast<std::uint8_t>(unit));
                e.bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
            }
        } else {
            e.bytes.push_back(static_cast<std::uint8_t>(cp));
            e.bytes.push_back(static_cast<std::uint8_t>(cp >> 8));
        }
    }
    return e;
}

Encoded encodeHexPairs(std::string_view s)
{
    Encoded e;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        std::uint8_t v = 0;
        if (i + 2 > s.size() || !parseWhole(s.substr(i, 2), v, 16))
            return {{}, "bytes are written as hex pairs (\"01 A2 FF\")"};
        e.bytes.push_back(v);
        i += 2;
    }
    return e;
}

std::string rangeError(DataType type, std::string_view low, std::string_view high)
{
    return "value out of range for " + std::string(dataTypeName(type)) + " (" + std::string(low) + " to " +
           std::string(high) + ")";
}

Encoded encodeInteger(DataType type, std::string_view s, std::size_t size)
{
    const int bits = static_cast<int>(size * 8);
    if (isUnsigned(type)) {
        std::uint64_t v = 0;
        const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        const bool ok = hex ? parseWhole(s.substr(2), v, 16) : parseWhole(s, v);
        const std::uint64_t max = bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (1ull << bits) - 1;
        if (!ok || v > max)
            return {{}, rangeError(type, "0", std::to_string(max))};
        return {toBytes(v, size), {}};
    }
    std::int64_t v = 0;
    const std::int64_t max = bits == 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t(1) << (bits - 1)) - 1;
    const std::int64_t min = -max - 1;
    if (!parseWhole(s, v) || v < min || v > max)
        return {{}, rangeError(type, std::to_string(min), std::to_string(max))};
    return {toBytes(static_cast<std::uint64_t>(v), size), {}};
}

template <typename F>
std::string realText(F v)
{
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

std::optional<DataType> dataTypeFromIndex(std::uint16_t index)
{
    for (const TypeInfo& t : kTypes)
        if (static_cast<std::uint16_t>(t.type) == index)
            return t.type;
    return std::nullopt;
}

std::string_view dataTypeName(DataType type)
{
    return info(type).name;
}

std::optional<std::size_t> dataTypeSize(DataType type)
{
    const std::size_t n = info(type).size;
    return n ? std::optional<std::size_t>(n) : std::nullopt;
}

std::optional<std::string> decodeValue(DataType type, std::span<const std::uint8_t> bytes)
{
    if (const auto size = dataTypeSize(type); size && bytes.size() != *size)
        return std::nullopt;
    switch (type) {
    case DataType::Boolean:
        return bytes[0] == 0 ? "FALSE" : "TRUE";
    case DataType::Real32: {
        float f = 0;
        const std::uint32_t raw = static_cast<std::uint32_t>(littleEndian(bytes));
        std::memcpy(&f, &raw, sizeof f);
        return realText(f);
    }
    case DataType::Real64: {
        double d = 0;
        const std::uint64_t raw = littleEndian(bytes);
        std::memcpy(&d, &raw, sizeof d);
        return realText(d);
    }
    case DataType::VisibleString: {
        std::string s(bytes.begin(), bytes.end());
        // Devices pad a fixed-size name with NULs.
        if (const auto nul = s.find('\0'); nul != std::string::npos)
            s.resize(nul);
        return s;
    }
    case DataType::UnicodeString:
        return decodeUtf16(bytes);
    case DataType::OctetString:
    case DataType::Domain:
        return hexPairs(bytes);
    case DataType::TimeOfDay:
    case DataType::TimeDifference:
        return decodeTime(type, bytes);
    default:
        break;
    }
    const std::uint64_t raw = littleEndian(bytes);
    if (isUnsigned(type)) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "0x%0*llX", static_cast<int>(bytes.size() * 2),
                      static_cast<unsigned long long>(raw));
        return buf;
    }
    // Signed: sign-extend from the type's width.
    const int shift = 64 - static_cast<int>(bytes.size() * 8);
    const std::int64_t v = static_cast<std::int64_t>(raw << shift) >> shift;
    return std::to_string(v);
}

Encoded encodeValue(DataType type, std::string_view text)
{
    const std::string_view s = type == DataType::VisibleString || type == DataType::UnicodeString ? text : trimmed(text);
    switch (type) {
    case DataType::Boolean:
        if (s == "TRUE" || s == "true" || s == "1")
            return {{1}, {}};
        if (s == "FALSE" || s == "false" || s == "0")
            return {{0}, {}};
        return {{}, "a BOOLEAN is TRUE or FALSE"};
    case DataType::Real32: {
        float f = 0;
        if (!parseWhole(s, f))
            return {{}, "not a number for REAL32"};
        std::uint32_t raw = 0;
        std::memcpy(&raw, &f, sizeof raw);
        return {toBytes(raw, 4), {}};
    }
    case DataType::Real64: {
        double d = 0;
        if (!parseWhole(s, d))
            return {{}, "not a number for REAL64"};
        std::uint64_t raw = 0;
        std::memcpy(&raw, &d, sizeof raw);
        return {toBytes(raw, 8), {}};
    }
    case DataType::VisibleString:
        for (char c : s)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                return {{}, "a VISIBLE_STRING holds printable ASCII characters only"};
        return {std::vector<std::uint8_t>(s.begin(), s.end()), {}};
    case DataType::UnicodeString:
        return encodeUtf16(s);
    case DataType::OctetString:
    case DataType::Domain:
        return encodeHexPairs(s);
    case DataType::TimeOfDay:
    case DataType::TimeDifference:
        return encodeTime(type, s);
    default:
        return encodeInteger(type, s, *dataTypeSize(type));
    }
}

}  // namespace brisel
