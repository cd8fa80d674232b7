// Gristel's connection settings as the dialog holds them (texts, as typed) and the
// range corrections applied when the settings are applied or a connection starts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace gristel {

struct GristelSettings {
    std::string deviceAddress = "DAddr";  // shown while no address is stored
    int intervalIndex = 3;                // into kRpiChoices
    std::string otPoint = "100";
    std::string toPoint = "101";
    std::string otLen = "8";
    std::string toLen = "8";
    std::string configPoint = "1";
    // An EDS and the number of its connection whose values the fields hold; 0: the
    // fields are the operator's own.
    std::string edsFile;
    int edsConnection = 0;

    bool operator==(const GristelSettings&) const = default;
};

constexpr std::array<int, 4> kRpiChoices = {100, 200, 500, 1000};
// The RPI in milliseconds of an interval index; an index out of range gives 1000.
int RpiFromIndex(int index);
// The interval index of an RPI in milliseconds; empty for an RPI not offered.
std::optional<int> RpiIndexOf(int ms);

// Whole-number value of a field as typed (leading and trailing blanks allowed, an
// optional sign); empty for anything else.
std::optional<int> FieldValue(const std::string& text);

// Range corrections; each returns the corrected field text or empty when the text
// is no number.
// O->T size: 0 or less becomes 1, above 505 becomes 505.
std::optional<std::string> CorrectOtLen(const std::string& text);
// T->O size: 0 or less becomes 1, 510 or more becomes 509.
std::optional<std::string> CorrectToLen(const std::string& text);
// Connection point: evaluated as one byte; below 100 shows 100, above 150 shows 150.
std::optional<std::string> CorrectPoint(const std::string& text);
// A point an EDS connection gives may be any byte: only the byte is taken.
std::optional<std::string> CorrectEdsPoint(const std::string& text);
// Configuration point: 0..255.
std::optional<std::string> CorrectConfigPoint(const std::string& text);

// Applies all corrections to the settings (an EDS connection's points as any
// byte); false (settings unchanged) when a field is no number.
bool CorrectSettings(GristelSettings& s);

// The values a Start takes from corrected settings.
struct ConnectionShape {
    std::uint16_t otSize = 8;
    std::uint16_t ttSize = 8;
    std::uint8_t otPoint = 100;
    std::uint8_t toPoint = 101;
    std::uint8_t configPoint = 1;
    int rpiMs = 1000;
};
std::optional<ConnectionShape> ShapeFromSettings(const GristelSettings& s);

}  // namespace gristel
