// Range corrections of the Gristel settings.
#include "ethernetip/core/settings.h"

#include "ethernetip/core/encap_requests.h"

#include <algorithm>
#include <charconv>

namespace gristel {

int RpiFromIndex(int index)
{
    if (index < 0 || index >= int(kRpiChoices.size()))
        return 1000;
    return kRpiChoices[std::size_t(index)];
}

std::optional<int> RpiIndexOf(int ms)
{
    const auto it = std::find(kRpiChoices.begin(), kRpiChoices.end(), ms);
    if (it == kRpiChoices.end())
        return std::nullopt;
    return int(it - kRpiChoices.begin());
}

std::optional<int> FieldValue(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(" \t");
    const char* b = text.data() + first;
    const char* e = text.data() + last + 1;
    if (*b == '+')
        ++b;
    long long v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e)
        return std::nullopt;
    return int(std::clamp<long long>(v, -1000000000LL, 1000000000LL));
}

namespace {

// The field text kept when its value lies in lo..hi, else the nearer bound.
std::optional<std::string> ClampField(const std::string& text, int lo, int hi)
{
    auto v = FieldValue(text);
    if (!v)
        return std::nullopt;
    if (*v < lo)
        return std::to_string(lo);
    if (*v > hi)
        return std::to_string(hi);
    return text;
}

}  // namespace

std::optional<std::string> CorrectOtLen(const std::string& text)
{
    return ClampField(text, 1, kMaxOtSize);
}

std::optional<std::string> CorrectToLen(const std::string& text)
{
    return ClampField(text, 1, kMaxTtSize);
}

std::optional<std::string> CorrectEdsPoint(const std::string& text)
{
    auto v = FieldValue(text);
    if (!v)
        return std::nullopt;
    const int byte = *v & 0xFF;
    return byte == *v ? text : std::to_string(byte);
}

std::optional<std::string> CorrectPoint(const std::string& text)
{
    auto v = FieldValue(text);
    if (!v)
        return std::nullopt;
    const int byte = *v & 0xFF;  // a connection point is one byte
    if (byte < 100)
        return "100";
    if (byte > 150)
        return "150";
    return text;
}

std::optional<std::string> CorrectConfigPoint(const std::string& text)
{
    return ClampField(text, 0, 255);
}

bool CorrectSettings(GristelSettings& s)
{
    auto ot = CorrectOtLen(s.otLen);
    auto to = CorrectToLen(s.toLen);
    const auto point = s.edsConnection > 0 ? CorrectEdsPoint : CorrectPoint;
    auto op = point(s.otPoint);
    auto tp = point(s.toPoint);
    auto cp = CorrectConfigPoint(s.configPoint);
    if (!ot || !to || !op || !tp || !cp)
        return false;
    s.otLen = *ot;
    s.toLen = *to;
    s.otPoint = *op;
    s.toPoint = *tp;
    s.configPoint = *cp;
    return true;
}

std::optional<ConnectionShape> ShapeFromSettings(const GristelSettings& s)
{
    GristelSettings c = s;
    if (!CorrectSettings(c))
        return std::nullopt;
    ConnectionShape shape;
    shape.otSize = std::uint16_t(*FieldValue(c.otLen));
    shape.ttSize = std::uint16_t(*FieldValue(c.toLen));
    shape.otPoint = std::uint8_t(*FieldValue(c.otPoint) & 0xFF);
    shape.toPoint = std::uint8_t(*FieldValue(c.toPoint) & 0xFF);
    shape.configPoint = std::uint8_t(*FieldValue(c.configPoint) & 0xFF);
    shape.rpiMs = RpiFromIndex(s.intervalIndex);
    return shape;
}

}  // namespace gristel
