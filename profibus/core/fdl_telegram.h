// PROFIBUS FDL telegrams (IEC 61158 type 3 / EN 50170 data link layer): the four
// telegram formats with their start delimiters, the short acknowledgement, the frame
// check sequence and the address extension that carries the service access points.
//
//   SD1  10 DA SA FC FCS 16                      no data
//   SD2  68 LE LEr 68 DA SA FC DU... FCS 16      1..246 bytes of DU, LE = 3 + DU
//   SD3  A2 DA SA FC DU(8) FCS 16                exactly 8 bytes of DU
//   SD4  DC DA SA                                the token
//   SC   E5                                      short acknowledgement
//
// FCS is the sum of DA, SA, FC and DU modulo 256. A DA (SA) with bit 7 set says that
// the DU starts with a destination (source) SAP byte; Telegram keeps the addresses
// without that bit and the SAPs apart from the payload. Segment addresses (an
// extension byte with bit 6 or 7 set) are not supported and read as malformed.
//
// Encoding fills a fixed buffer and parsing reads from a span: no allocation per
// telegram. StreamReader cuts a byte stream (a serial line) into telegrams and skips
// bytes that cannot start one; the bus timing (idle bits, slot time) is not its job.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/core/bytes.h"

namespace tolvik::fdl {

inline constexpr std::uint8_t kSd1 = 0x10;
inline constexpr std::uint8_t kSd2 = 0x68;
inline constexpr std::uint8_t kSd3 = 0xA2;
inline constexpr std::uint8_t kSd4 = 0xDC;
inline constexpr std::uint8_t kSc = 0xE5;
inline constexpr std::uint8_t kEd = 0x16;

inline constexpr std::size_t kMaxDataUnit = 246;  // LE at most 249
inline constexpr std::size_t kSd3DataUnit = 8;
inline constexpr std::size_t kMaxTelegram = 4 + 3 + kMaxDataUnit + 2;  // 255
inline constexpr std::uint8_t kMaxAddress = 127;
inline constexpr std::uint8_t kBroadcast = 127;
inline constexpr std::uint8_t kMaxSap = 63;

// Function code (FC) bits and values.
namespace fc {
inline constexpr std::uint8_t kRequest = 0x40;  // set in requests, clear in responses
inline constexpr std::uint8_t kFcb = 0x20;      // frame count bit (requests)
inline constexpr std::uint8_t kFcv = 0x10;      // frame count bit valid (requests)
inline constexpr std::uint8_t kFunction = 0x0F;
// Request functions (bits 3..0).
inline constexpr std::uint8_t kSdaLow = 0x03;
inline constexpr std::uint8_t kSdnLow = 0x04;
inline constexpr std::uint8_t kSdaHigh = 0x05;
inline constexpr std::uint8_t kSdnHigh = 0x06;
inline constexpr std::uint8_t kFdlStatus = 0x09;
inline constexpr std::uint8_t kSrdLow = 0x0C;
inline constexpr std::uint8_t kSrdHigh = 0x0D;
// Response functions (bits 3..0; bits 5..4 are the station type, 00 = slave).
inline constexpr std::uint8_t kOk = 0x00;
inline constexpr std::uint8_t kUserError = 0x01;     // UE
inline constexpr std::uint8_t kNoResource = 0x02;    // RR
inline constexpr std::uint8_t kNoService = 0x03;     // RS: SAP not activated
inline constexpr std::uint8_t kDataLow = 0x08;       // DL
inline constexpr std::uint8_t kNoData = 0x09;        // NR
inline constexpr std::uint8_t kDataHigh = 0x0A;      // DH: the slave has diagnosis
// The station type in an FDL status answer (bits 5..4).
inline constexpr std::uint8_t kStationType = 0x30;
inline constexpr std::uint8_t kSlaveStation = 0x00;
inline constexpr std::uint8_t kMasterNotReady = 0x10;
inline constexpr std::uint8_t kMasterReady = 0x20;   // ready to enter the token ring
inline constexpr std::uint8_t kMasterInRing = 0x30;
}  // namespace fc

enum class Kind : std::uint8_t { Sd1, Sd2, Sd3, Sd4, ShortAck };

struct Telegram {
    Kind kind = Kind::Sd1;
    std::uint8_t da = 0;  // 0..127, without the extension bit
    std::uint8_t sa = 0;
    std::uint8_t fc = 0;
    bool hasDsap = false;
    bool hasSsap = false;
    std::uint8_t dsap = 0;  // 0..63
    std::uint8_t ssap = 0;
    std::uint8_t length = 0;  // payload bytes (the DU without SAP bytes)
    std::array<std::uint8_t, kMaxDataUnit> data{};

    bb::ByteSpan payload() const { return bb::ByteSpan(data.data(), length); }
    // False (and nothing changed) when the bytes do not fit the largest DU.
    bool setPayload(bb::ByteSpan bytes);
    // Bytes of the DU: SAP bytes plus payload.
    std::size_t dataUnitSize() const { return std::size_t(hasDsap) + std::size_t(hasSsap) + length; }

    bool isRequest() const { return (fc & fc::kRequest) != 0; }
    std::uint8_t function() const { return fc & fc::kFunction; }
};

// A request or response with data: SD2 when there is a DU, SD1 without one.
Telegram MakeTelegram(std::uint8_t da, std::uint8_t sa, std::uint8_t fc, bb::ByteSpan payload = {});
Telegram MakeSapTelegram(std::uint8_t da, std::uint8_t sa, std::uint8_t fc, std::uint8_t dsap,
                         std::uint8_t ssap, bb::ByteSpan payload = {});
Telegram MakeShortAck();
Telegram MakeToken(std::uint8_t da, std::uint8_t sa);
// Request FDL Status (SD1, no frame count): what a master asks every address of its
// GAP, and a station answers with its type.
Telegram MakeFdlStatusRequest(std::uint8_t da, std::uint8_t sa);

struct Frame {
    std::array<std::uint8_t, kMaxTelegram> bytes{};
    std::size_t size = 0;  // 0: the telegram could not be encoded
    bb::ByteSpan span() const { return bb::ByteSpan(bytes.data(), size); }
};

// The telegram's bytes; an empty frame for a telegram its format cannot carry
// (an address above 127, a SAP above 63, SD1 with a DU, SD3 with a DU other than
// 8 bytes, SD2 without a DU).
Frame Encode(const Telegram& t);
std::uint8_t Checksum(bb::ByteSpan fields);

enum class ParseStatus { Ok, NeedMore, Bad };

struct ParseResult {
    ParseStatus status = ParseStatus::NeedMore;
    std::size_t size = 0;        // bytes of the telegram (Ok)
    const char* reason = "";     // why it is malformed (Bad)
    Telegram telegram;
};

// One telegram from the start of `bytes`. NeedMore when the bytes so far may still
// become a telegram; Bad as soon as they cannot.
ParseResult Parse(bb::ByteSpan bytes);

class StreamReader {
public:
    // Calls onTelegram(const Telegram&) for every whole telegram in order.
    template <typename F>
    void feed(bb::ByteSpan bytes, F&& onTelegram)
    {
        while (!bytes.empty()) {
            const std::size_t n = std::min(bytes.size(), m_buf.size() - m_size);
            for (std::size_t i = 0; i < n; ++i)
                m_buf[m_size + i] = bytes[i];
            m_size += n;
            bytes = bytes.subspan(n);
            drain(onTelegram);
        }
    }
    // Drops a partial telegram (the line was idle too long).
    void reset() { m_size = 0; }
    std::size_t pending() const { return m_size; }
    std::size_t droppedBytes() const { return m_dropped; }

private:
    template <typename F>
    void drain(F& onTelegram)
    {
        while (m_size > 0) {
            const ParseResult r = Parse(bb::ByteSpan(m_buf.data(), m_size));
            if (r.status == ParseStatus::NeedMore)
                return;
            const std::size_t used = r.status == ParseStatus::Ok ? r.size : 1;
            // The bytes go before the telegram is handed on: the handler may reset
            // the reader (the next request on the link drops what is left).
            for (std::size_t i = used; i < m_size; ++i)
                m_buf[i - used] = m_buf[i];
            m_size -= used;
            if (r.status == ParseStatus::Ok)
                onTelegram(r.telegram);
            else
                ++m_dropped;
        }
    }

    std::array<std::uint8_t, kMaxTelegram> m_buf{};
    std::size_t m_size = 0;
    std::size_t m_dropped = 0;
};

}  // namespace tolvik::fdl
