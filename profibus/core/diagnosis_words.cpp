#include "profibus/core/diagnosis_words.h"

#include <cstdio>

#include "profibus/core/dp_services.h"

namespace tolvik {

namespace {

std::string hex4(unsigned v)
{
    char s[8];
    std::snprintf(s, sizeof s, "0x%04X", v & 0xFFFF);
    return s;
}

bool bitSet(bb::ByteSpan bytes, std::size_t bit)
{
    return bit / 8 < bytes.size() && (bytes[bit / 8] >> (bit % 8)) & 1;
}

// Slot n (from 1) with its module's name where the slots are known.
std::string slotName(std::size_t slot, const DiagnosisContext& c)
{
    std::string s = "slot " + std::to_string(slot);
    if (slot >= 1 && slot <= c.slotModules.size())
        s += " (" + c.slotModules[slot - 1] + ")";
    return s;
}

void stationStatus(bb::ByteSpan d, std::vector<std::string>& words)
{
    struct Bit {
        std::size_t octet;
        std::uint8_t mask;
        const char* words;
    };
    static const Bit bits[] = {
        {0, dp::diag::kStationNonExistent, "station not existent"},
        {0, dp::diag::kStationNotReady, "station not ready"},
        {0, dp::diag::kCfgFault, "configuration fault"},
        {0, dp::diag::kExtDiag, "extended diagnosis"},
        {0, dp::diag::kNotSupported, "not supported"},
        {0, dp::diag::kInvalidSlaveResponse, "invalid slave response"},
        {0, dp::diag::kPrmFault, "parameter fault"},
        {0, dp::diag::kMasterLock, "master lock"},
        {1, dp::diag::kPrmReq, "parameter request"},
        {1, dp::diag::kStatDiag, "static diagnosis"},
        {1, dp::diag::kWdOn, "watchdog on"},
        {1, dp::diag::kFreezeMode, "freeze"},
        {1, dp::diag::kSyncMode, "sync"},
        {1, dp::diag::kDeactivated, "deactivated"},
        {2, dp::diag::kExtDiagOverflow, "overflow"},
    };
    for (const Bit& b : bits)
        if (d[b.octet] & b.mask)
            words.emplace_back(b.words);
}

void deviceBlock(bb::ByteSpan body, const DiagnosisContext& c, std::vector<std::string>& words)
{
    std::string said;
    const auto add = [&](const std::string& t) { said += (said.empty() ? "" : ", ") + t; };
    if (c.device) {
        for (const auto& [bit, text] : c.device->unitDiagBits)
            if (bitSet(body, std::size_t(bit)))
                add(text);
        for (const auto& [bit, text] : c.device->unitDiagNotBits)
            if (std::size_t(bit) / 8 < body.size() && !bitSet(body, std::size_t(bit)))
                add(text);
        for (const GsdUnitDiagArea& a : c.device->unitDiagAreas) {
            if (std::size_t(a.lastBit) / 8 >= body.size() || a.lastBit - a.firstBit > 62)
                continue;
            long long v = 0;
            for (int bit = a.lastBit; bit >= a.firstBit; --bit)
                v = v << 1 | (bitSet(body, std::size_t(bit)) ? 1 : 0);
            const auto text = a.values.find(v);
            if (text != a.values.end())
                add(text->second);
        }
    }
    std::string hex;
    for (std::uint8_t b : body)
        hex += (hex.empty() ? "" : " ") + std::string(1, "0123456789ABCDEF"[b >> 4]) + "0123456789ABCDEF"[b & 15];
    words.push_back("device-related: " + (said.empty() ? hex : said));
}

void identifierBlock(bb::ByteSpan body, const DiagnosisContext& c, std::vector<std::string>& words)
{
    std::string slots;
    for (std::size_t bit = 0; bit < body.size() * 8; ++bit)
        if (bitSet(body, bit))
            slots += (slots.empty() ? "" : ", ") + slotName(bit + 1, c);
    words.push_back("identifier-related: " + (slots.empty() ? std::string("no slot") : slots));
}

void channelBlock(std::uint8_t header, bb::ByteSpan body, const DiagnosisContext& c, std::vector<std::string>& words)
{
    if (body.size() < 2) {
        words.emplace_back("channel-related: cut short");
        return;
    }
    static const char* const types[] = {"", "input", "output", "input/output"};
    static const char* const sizes[] = {"", "bit", "2 bits", "4 bits", "byte", "word", "2 words", ""};
    static const char* const errors[] = {"",
                                         "short circuit",
                                         "undervoltage",
                                         "overvoltage",
                                         "overload",
                                         "overtemperature",
                                         "line break",
                                         "upper limit value exceeded",
                                         "lower limit value exceeded",
                                         "error"};
    const unsigned type = body[0] >> 6;
    const unsigned size = body[1] >> 5;
    const unsigned error = body[1] & 0x1F;
    std::string s = "channel-related: " + slotName((header & 0x3F) + 1u, c) + ", ";
    if (*types[type])
        s += std::string(types[type]) + " ";
    s += "channel " + std::to_string(body[0] & 0x3F);
    if (*sizes[size])
        s += " (" + std::string(sizes[size]) + ")";
    s += ": ";
    if (error < std::size(errors) && *errors[error])
        s += errors[error];
    else if (error >= 16)
        s += "manufacturer error " + std::to_string(error);
    else
        s += "error type " + std::to_string(error);
    words.push_back(s);
}

}  // namespace

std::vector<std::string> DiagnosisWords(bb::ByteSpan d, const DiagnosisContext& c)
{
    std::vector<std::string> words;
    if (d.size() < dp::kStdDiagSize)
        return words;
    stationStatus(d, words);
    words.push_back(d[3] == dp::diag::kNoMaster ? std::string("no master") : "master " + std::to_string(d[3]));
    const unsigned ident = unsigned(d[4]) << 8 | d[5];
    std::string identWords = "ident " + hex4(ident);
    if (c.device && c.device->ident)
        identWords += ident == *c.device->ident ? " (the file's)" : " (the file's is " + hex4(*c.device->ident) + ")";
    words.push_back(identWords);

    for (std::size_t at = dp::kStdDiagSize; at < d.size();) {
        const std::uint8_t header = d[at];
        const unsigned kind = header >> 6;
        // Channel blocks are three bytes; the others say their length, header included.
        const std::size_t length = kind == 2 ? 3 : header & 0x3F;
        if (length == 0 || at + length > d.size()) {
            words.emplace_back("extended diagnosis cut short");
            break;
        }
        const bb::ByteSpan body = d.subspan(at + 1, length - 1);
        if (kind == 0)
            deviceBlock(body, c, words);
        else if (kind == 1)
            identifierBlock(body, c, words);
        else if (kind == 2)
            channelBlock(header, body, c, words);
        else
            words.emplace_back("block of unknown kind");
        at += length;
    }
    return words;
}

std::string DiagnosisText(bb::ByteSpan diagnosis, const DiagnosisContext& context)
{
    std::string text;
    for (const std::string& w : DiagnosisWords(diagnosis, context))
        text += (text.empty() ? "" : "; ") + w;
    return text;
}

}  // namespace tolvik
