// The user-data notation and the small text helpers every tool shares.
//
// A user-data line is the operator's input: plain characters stand for their own
// byte, a backslash opens an escape that gives one byte in decimal (\65\), hex
// (\h41\) or binary (\b01000001\). ParseUserData turns the line into bytes and a
// result code; BytesToHex and UserDataMessage give the hex echo. Everything here is
// plain C++ with no Qt and no clock of its own (TimeStampText has an overload that
// takes the time from the caller).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/bytes.h"

namespace bb {

// Result codes of ParseUserData.
enum UserDataCode : int {
    kUserDataOk = 0,
    kUserDataEmpty = -1,
    kUserDataDecimalNotTerminated = -2,
    kUserDataDecimalTooBig = -3,
    kUserDataHexLength = -5,
    kUserDataBinaryNotClosed = -6,
    kUserDataInvalidChar = -8,
};

struct UserDataResult {
    int code = kUserDataEmpty;
    Bytes bytes;  // every byte evaluated before the first error
};

// Evaluates a line given as UTF-16 code units. A character above U+00FF gives
// the low eight bits of its code point (a surrogate pair counts as one character).
UserDataResult ParseUserData(std::u16string_view text);
// Convenience for lines that are already one byte per character (Latin-1).
UserDataResult ParseUserDataLatin1(std::string_view text);

// The hex-echo message of a result code ("empty output data", ...).
std::string UserDataMessage(int code);

// Two upper-case hex digits and a space per byte; at most maxBytes bytes.
std::string BytesToHex(ByteSpan bytes, std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// 0-9, A-F, a-f give their value; every other character gives 0.
int HexDigitValue(char32_t c);
// Drops one leading "$", then a leading 0x/0X; non-hex characters count as 0.
std::uint32_t HexToInt(std::string_view text);
// Weights 1, 2, 4 ... from the last character; only '1' adds its weight.
std::uint32_t BinToInt(std::string_view text);
int CountChar(std::string_view text, char c);
// The n-th field (from 1) of text cut at sep; empty for n < 1 or n past the end.
std::string ExtractField(std::string_view text, char sep, int n);

struct ClockTime {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
// "hh:mm.ss,zzz" - the stamp of every list entry.
std::string TimeStampText(const ClockTime& t);
// The same for the current local time.
std::string TimeStampText();
ClockTime LocalClockTime();

}  // namespace bb
