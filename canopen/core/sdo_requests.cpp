#include "canopen/core/sdo_requests.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace brisel {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The "$"-prefixed conversion: one or more hex digits, nothing else, at most 32 bits.
std::optional<std::uint32_t> convertHex(std::string_view text)
{
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

template <typename T>
Parsed<T> parseField(std::string_view text, std::uint32_t min, std::uint32_t max, const char* range)
{
    Parsed<T> r;
    const auto v = convertHex(text);
    if (!v) {
        r.error = conversionError(text);
    } else if (*v < min || *v > max) {
        r.error = range;
    } else {
        r.value = static_cast<T>(*v);
    }
    return r;
}

std::string hex2(unsigned v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFFu);
    return buf;
}

}  // namespace

std::string conversionError(std::string_view convertedText)
{
    return "'$" + std::string(convertedText) + "' is not a valid integer value";
}

Parsed<std::uint8_t> parseNodeId(std::string_view text)
{
    return parseField<std::uint8_t>(text, 1, kMaxNodeId, "Slave ID must be 01 to 7F");
}

Parsed<std::uint16_t> parseIndex(std::string_view text)
{
    return parseField<std::uint16_t>(text, 0, 0xFFFF, "Index must be 0000 to FFFF");
}

Parsed<std::uint8_t> parseSubIndex(std::string_view text)
{
    return parseField<std::uint8_t>(text, 0, 0xFF, "Subindex must be 00 to FF");
}

Parsed<std::uint16_t> parseCobId(std::string_view text)
{
    if (!text.empty() && text.front() == '$')
        text.remove_prefix(1);
    else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    std::uint32_t v = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        v = v * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
        if (v > canlink::kMaxCanId)
            return {std::nullopt, "COB-ID must be 000 to 7FF"};
    }
    return {static_cast<std::uint16_t>(v), {}};
}

canlink::TCANMessage SdoRead(std::uint8_t nodeId, std::uint16_t index, std::uint8_t subIndex)
{
    // Bytes 4..7 are reserved in the request; the tool has always sent 00 00 DF 16 there.
    return canlink::makeMessage(static_cast<std::uint16_t>(kSdoRequestBase + nodeId),
                                {0x40, static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8),
                                 subIndex, 0x00, 0x00, 0xDF, 0x16});
}

std::string buildSdoWriteRequest(std::uint16_t index, std::uint8_t subIndex, std::string_view data)
{
    std::string request = "2";
    switch (data.size()) {
    case 2: case 3: request += 'F'; break;
    case 5: case 6: request += 'B'; break;
    case 11: case 12: request += '3'; break;
    default: break;  // no size letter: position 2 becomes a blank and the conversion fails
    }
    request += ' ' + hex2(index & 0xFF) + ' ' + hex2(index >> 8) + ' ' + hex2(subIndex) + ' ';
    std::string d(data.substr(0, 13));
    d.resize(13, '0');
    return request + d;
}

Parsed<canlink::TCANMessage> SdoWrite(std::uint8_t nodeId, std::uint16_t index, std::string_view request,
                                      std::uint8_t subIndex)
{
    Parsed<canlink::TCANMessage> r;
    const std::string_view size = request.size() >= 2 ? request.substr(1, 1) : std::string_view{};
    const auto command = convertHex(size);
    if (!command) {
        r.error = conversionError(size);
        return r;
    }
    canlink::TCANMessage m;
    m.ID = static_cast<std::uint16_t>(kSdoRequestBase + nodeId);
    m.Len = 8;
    m.Data[0] = static_cast<std::uint8_t>(*command + 0x20);
    m.Data[1] = static_cast<std::uint8_t>(index & 0xFF);
    m.Data[2] = static_cast<std::uint8_t>(index >> 8);
    m.Data[3] = subIndex;
    for (int i = 0; i < 4; ++i) {
        const std::size_t at = 12 + static_cast<std::size_t>(i) * 3;  // positions 13, 16, 19, 22 from 1
        const std::string_view pair = request.size() >= at + 2 ? request.substr(at, 2) : std::string_view{};
        const auto v = pair.size() == 2 ? convertHex(pair) : std::nullopt;
        if (!v) {
            r.error = conversionError(pair);
            return r;
        }
        m.Data[4 + i] = static_cast<std::uint8_t>(*v);
    }
    r.value = m;
    return r;
}

Parsed<std::vector<std::uint8_t>> parseLongSdoData(std::string_view data)
{
    Parsed<std::vector<std::uint8_t>> r;
    std::vector<std::uint8_t> bytes;
    for (std::size_t at = 0; at < data.size(); at += 3) {
        const std::string_view pair = data.substr(at, 2);
        const auto v = pair.size() == 2 ? convertHex(pair) : std::nullopt;
        const bool separated = at + 2 >= data.size() || data[at + 2] == ' ';
        if (!v || !separated) {
            r.error = conversionError(data.substr(at, 3));
            return r;
        }
        bytes.push_back(static_cast<std::uint8_t>(*v));
    }
    r.value = std::move(bytes);
    return r;
}

namespace {

canlink::TCANMessage requestFrame(std::uint8_t nodeId, std::array<std::uint8_t, 8> data)
{
    return canlink::makeMessage(static_cast<std::uint16_t>(kSdoRequestBase + nodeId), data);
}

std::uint8_t byteOf(std::uint32_t v, int n)
{
    return static_cast<std::uint8_t>(v >> (8 * n));
}

}  // namespace

canlink::TCANMessage SdoExpeditedWrite(std::uint8_t nodeId, std::uint16_t index, std::uint8_t subIndex,
                                       std::span<const std::uint8_t> data)
{
    const std::size_t n = std::min<std::size_t>(data.size(), 4);
    std::array<std::uint8_t, 8> bytes{static_cast<std::uint8_t>(0x23 | ((4 - n) << 2)), byteOf(index, 0),
                                      byteOf(index, 1), subIndex};
    for (std::size_t i = 0; i < n; ++i)
        bytes[4 + i] = data[i];
    return requestFrame(nodeId, bytes);
}

canlink::TCANMessage SdoInitiateSegmentedDownload(std::uint8_t nodeId, std::uint16_t index, std::uint8_t subIndex,
                                                  std::uint32_t size)
{
    return requestFrame(nodeId, {0x21, byteOf(index, 0), byteOf(index, 1), subIndex, byteOf(size, 0), byteOf(size, 1),
                                 byteOf(size, 2), byteOf(size, 3)});
}

canlink::TCANMessage SdoDownloadSegment(std::uint8_t nodeId, bool toggle, std::span<const std::uint8_t> data,
                                        bool last)
{
    const std::size_t n = data.size() < 7 ? data.size() : 7;
    std::array<std::uint8_t, 8> bytes{};
    bytes[0] = static_cast<std::uint8_t>((toggle ? 0x10 : 0x00) | ((7 - n) << 1) | (last ? 0x01 : 0x00));
    for (std::size_t i = 0; i < n; ++i)
        bytes[1 + i] = data[i];
    return requestFrame(nodeId, bytes);
}

canlink::TCANMessage SdoUploadSegmentRequest(std::uint8_t nodeId, bool toggle)
{
    return requestFrame(nodeId, {static_cast<std::uint8_t>(toggle ? 0x70 : 0x60), 0, 0, 0, 0, 0, 0, 0});
}

canlink::TCANMessage SdoAbortRequest(std::uint8_t nodeId, std::uint16_t index, std::uint8_t subIndex,
                                     std::uint32_t code)
{
    return requestFrame(nodeId, {0x80, byteOf(index, 0), byteOf(index, 1), subIndex, byteOf(code, 0), byteOf(code, 1),
                                 byteOf(code, 2), byteOf(code, 3)});
}

}  // namespace brisel
