#include "canopen/core/received_frames.h"

#include <cstdio>
#include <span>

#include "canopen/core/sdo_abort_codes.h"

namespace brisel {

namespace {

std::uint8_t shownCount(std::uint8_t command)
{
    const bool uploadResponse = (command >> 5) == 2;
    const bool expedited = (command & 0x02) != 0;
    if (uploadResponse && expedited) {
        const bool sizeStated = (command & 0x01) != 0;
        return sizeStated ? static_cast<std::uint8_t>(4 - ((command >> 2) & 0x03)) : 4;
    }
    switch (command & 0x0F) {
    case 0x0: return 4;
    case 0xF: return 1;
    case 0xB: return 2;
    case 0x3: return 4;
    default: return 1;
    }
}

std::string pairsText(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 3);
    char pair[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", b);
        out += pair;
    }
    return out;
}

}  // namespace

FrameRoute routeFrame(const canlink::TCANMessage& msg)
{
    if (msg.ID < 0x500)
        return FrameRoute::InputList;
    if (msg.ID >= 0x581 && msg.ID <= 0x5FF)
        return FrameRoute::SdoResponse;
    return FrameRoute::ImageOnly;
}

SdoResult decodeSdoResponse(const canlink::TCANMessage& msg)
{
    SdoResult r;
    const auto data = msg.bytes();
    const std::uint8_t command = data.empty() ? 0 : data[0];
    r.abort = !data.empty() && command == 0x80;
    if (data.size() >= 3)
        r.index = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
    if (data.size() >= 4)
        r.subIndex = data[3];
    const std::size_t present = data.size() > 4 ? data.size() - 4 : 0;
    const std::uint8_t want = shownCount(command);
    r.count = want < present ? want : present;
    r.value.assign(data.begin() + 4, data.begin() + 4 + static_cast<std::ptrdiff_t>(r.count));
    r.dataText = pairsText(r.value);
    if (r.abort)
        for (std::size_t i = 0; i < r.count; ++i)
            r.abortCode |= static_cast<std::uint32_t>(r.value[i]) << (8 * i);
    return r;
}

SdoResult segmentedUploadResult(std::uint16_t index, std::uint8_t subIndex, std::vector<std::uint8_t> value)
{
    SdoResult r;
    r.index = index;
    r.subIndex = subIndex;
    r.count = value.size();
    r.dataText = pairsText(value);
    r.value = std::move(value);
    return r;
}

SdoResult abortResult(std::uint16_t index, std::uint8_t subIndex, std::uint32_t code)
{
    SdoResult r = segmentedUploadResult(index, subIndex,
                                        {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                                         static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>(code >> 24)});
    r.abort = true;
    r.abortCode = code;
    return r;
}

std::vector<std::string> sdoAbortInfo(const SdoResult& result)
{
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%02X", result.index, result.subIndex);
    return {kSdoErrorText, "Abort code " + sdoAbortCodeText(result.abortCode) + " at " + where + ": " +
                               std::string(sdoAbortText(result.abortCode))};
}

std::string idText(std::uint16_t id)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%3.3X", id);
    return buf;
}

std::string hexPairsText(const canlink::TCANMessage& msg)
{
    return pairsText(msg.bytes());
}

}  // namespace brisel
