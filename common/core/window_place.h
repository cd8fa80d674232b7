// A main window's stored place read back and fitted to the screens there are now.
//
// "WindowPosition" holds 16 bytes: left, top, right and bottom as signed 32-bit
// little-endian numbers. Any four numbers can be stored (another version, another
// monitor, a damaged value), so their differences are taken in 64 bits and the place
// is checked against the available screen areas before a window is moved there:
// what fits is kept, the rest stays as the window was designed. No Qt here; the
// window code hands in the screens and applies the result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace bb {

// The edges in 64 bits: a format that stores left, top, width and height (Sarvik's)
// gives right and bottom edges past the 32-bit range.
struct StoredPlace {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

// One screen's area that windows may use (without panels and task bars).
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct PointXY {
    int x = 0;
    int y = 0;
    bool operator==(const PointXY&) const = default;
};
struct SizeWH {
    int width = 0;
    int height = 0;
    bool operator==(const SizeWH&) const = default;
};

// What of a stored place a window takes: each part empty keeps the designed one.
struct FittedPlace {
    std::optional<PointXY> position;
    std::optional<SizeWH> size;
};

// nullopt unless exactly 16 bytes.
std::optional<StoredPlace> DecodeStoredPlace(std::span<const std::uint8_t> value);

// The size is kept when it is positive and fits on one screen; the position when,
// with the size the window will have (kept or `designed`), its top edge lies on a
// screen low enough for the title bar to be reached and at least kMinVisibleWidth
// pixels of it (or all of a narrower window) are on that screen. Without any screen
// (none known to the platform) nothing is kept.
inline constexpr int kMinVisibleWidth = 100;
inline constexpr int kTitleBarReach = 30;
FittedPlace FitToScreens(const StoredPlace& stored, SizeWH designed, std::span<const ScreenArea> screens);

}  // namespace bb
