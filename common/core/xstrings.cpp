#include "xstrings.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace bb {

namespace {

// Walks UTF-16 text one character (code point) at a time.
class CharReader {
public:
    explicit CharReader(std::u16string_view text) : m_text(text) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    char32_t peek() const { return decode(m_pos, nullptr); }
    char32_t next()
    {
        std::size_t width = 1;
        const char32_t c = decode(m_pos, &width);
        m_pos += width;
        return c;
    }

private:
    char32_t decode(std::size_t pos, std::size_t* width) const
    {
        const char32_t hi = m_text[pos];
        if (hi >= 0xD800 && hi <= 0xDBFF && pos + 1 < m_text.size()) {
            const char32_t lo = m_text[pos + 1];
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                if (width)
                    *width = 2;
                return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
            }
        }
        if (width)
            *width = 1;
        return hi;
    }

    std::u16string_view m_text;
    std::size_t m_pos = 0;
};

bool isHexDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f');
}

// Reads the digits of a hex or binary escape up to its closing backslash.
// Returns 0 and the digits on success, else the error code of the escape.
int readRadixEscape(CharReader& in, bool binary, std::string& digits)
{
    if (in.atEnd())
        return kUserDataInvalidChar;  // the escape letter ends the line
    while (!in.atEnd()) {
        const char32_t c = in.next();
        if (c == U'\\')
            return kUserDataOk;
        const bool ok = binary ? (c == U'0' || c == U'1') : isHexDigit(c);
        if (!ok)
            return kUserDataInvalidChar;
        // Only the count matters past two (hex) or eight (binary) digits; cap the
        // buffer so an endless escape cannot grow it.
        if (digits.size() < 16)
            digits.push_back(static_cast<char>(c));
        else
            digits.back() = 'x';
    }
    return binary ? kUserDataBinaryNotClosed : kUserDataHexLength;
}

}  // namespace

UserDataResult ParseUserData(std::u16string_view text)
{
    UserDataResult r;
    if (text.empty()) {
        r.code = kUserDataEmpty;
        return r;
    }
    r.bytes.reserve(text.size());
    CharReader in(text);
    while (!in.atEnd()) {
        const char32_t c = in.next();
        if (c != U'\\') {
            r.bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
            continue;
        }
        if (in.atEnd()) {
            r.code = kUserDataDecimalNotTerminated;
            return r;
        }
        const char32_t kind = in.peek();
        if (kind == U'\\') {
            in.next();
            r.bytes.push_back(0x5C);
        } else if (kind == U'h' || kind == U'H' || kind == U'b' || kind == U'B') {
            in.next();
            const bool binary = (kind == U'b' || kind == U'B');
            std::string digits;
            const int code = readRadixEscape(in, binary, digits);
            if (code != kUserDataOk) {
                r.code = code;
                return r;
            }
            const std::size_t want = binary ? 8 : 2;
            if (digits.empty() || (binary ? digits.size() != want : digits.size() > want)) {
                r.code = kUserDataHexLength;
                return r;
            }
            r.bytes.push_back(static_cast<std::uint8_t>(binary ? BinToInt(digits) : HexToInt(digits)));
        } else {
            // Decimal escape: digits accumulate, anything else is skipped.
            std::uint32_t value = 0;
            bool tooBig = false;
            bool closed = false;
            while (!in.atEnd()) {
                const char32_t d = in.next();
                if (d == U'\\') {
                    closed = true;
                    break;
                }
                if (d >= U'0' && d <= U'9') {
                    value = value * 10 + static_cast<std::uint32_t>(d - U'0');
                    if (value > 255) {
                        tooBig = true;
                        value = 256;  // stays above 255 however many digits follow
                    }
                }
            }
            if (!closed) {
                r.code = kUserDataDecimalNotTerminated;
                return r;
            }
            if (tooBig) {
                r.code = kUserDataDecimalTooBig;
                return r;
            }
            r.bytes.push_back(static_cast<std::uint8_t>(value));
        }
    }
    r.code = kUserDataOk;
    return r;
}

UserDataResult ParseUserDataLatin1(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (const char c : text)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return ParseUserData(wide);
}

std::string UserDataMessage(int code)
{
    switch (code) {
    case kUserDataEmpty:
        return "empty output data";
    case kUserDataDecimalNotTerminated:
        return "decimal number not terminated";
    case kUserDataDecimalTooBig:
        return "decimal number too big (>255)";
    case kUserDataHexLength:
        return "Hex-number too big / wrong length";
    case kUserDataBinaryNotClosed:
        return "not closed binary number";
    case kUserDataInvalidChar:
        return "invalid character in hex-number";
    default:
        return "Error " + std::to_string(code);
    }
}

std::string BytesToHex(ByteSpan bytes, std::size_t maxBytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::size_t n = bytes.size() < maxBytes ? bytes.size() : maxBytes;
    std::string out(n * 3, ' ');
    char* p = out.data();
    for (std::size_t i = 0; i < n; ++i) {
        p[0] = kDigits[bytes[i] >> 4];
        p[1] = kDigits[bytes[i] & 0x0F];
        p += 3;
    }
    return out;
}

int HexDigitValue(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    return 0;
}

std::uint32_t HexToInt(std::string_view text)
{
    if (!text.empty() && text.front() == '$')
        text.remove_prefix(1);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    std::uint32_t value = 0;
    for (const char c : text)
        value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(static_cast<unsigned char>(c)));
    return value;
}

std::uint32_t BinToInt(std::string_view text)
{
    std::uint32_t value = 0;
    std::uint32_t weight = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        if (*it == '1')
            value += weight;
        weight <<= 1;
    }
    return value;
}

int CountChar(std::string_view text, char c)
{
    int n = 0;
    for (const char x : text)
        n += (x == c);
    return n;
}

std::string ExtractField(std::string_view text, char sep, int n)
{
    if (n < 1)
        return {};
    int field = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == sep) {
            if (field == n)
                return std::string(text.substr(start, i - start));
            ++field;
            start = i + 1;
        }
    }
    return {};
}

std::string TimeStampText(const ClockTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d.%02d,%03d", t.hour % 100, t.minute % 100, t.second % 100,
                  t.millisecond % 1000);
    return buf;
}

ClockTime LocalClockTime()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &secs);
#else
    localtime_r(&secs, &tm);
#endif
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return ClockTime{tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

std::string TimeStampText()
{
    return TimeStampText(LocalClockTime());
}

}  // namespace bb
