// Feeds the stored "WindowPosition" value and a set of screens of any geometry to
// the reader that places the main window at start. Whatever is stored, what is kept
// fits: a kept size lies on one screen, a kept place shows the title bar on one.
#include "common/core/window_place.h"

#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using fuzz::check;

namespace {

std::int32_t i32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 16)
        return 0;
    const auto stored = bb::DecodeStoredPlace(std::span(data, 16));
    check(stored.has_value());
    // The rest: screens of 16 bytes each (left, top, width, height), at most eight;
    // then the designed size from the last 8 bytes when there are any.
    std::vector<bb::ScreenArea> screens;
    std::size_t i = 16;
    for (; i + 16 <= size && screens.size() < 8; i += 16)
        screens.push_back({i32(data + i), i32(data + i + 4), i32(data + i + 8), i32(data + i + 12)});
    bb::SizeWH designed{640, 480};
    if (i + 8 <= size)
        designed = {i32(data + i), i32(data + i + 4)};

    const bb::FittedPlace fitted = bb::FitToScreens(*stored, designed, screens);
    if (fitted.size) {
        check(fitted.size->width > 0 && fitted.size->height > 0);
        check(std::any_of(screens.begin(), screens.end(), [&](const bb::ScreenArea& s) {
            return fitted.size->width <= s.width && fitted.size->height <= s.height;
        }));
    }
    if (fitted.position) {
        check(fitted.position->x == stored->left && fitted.position->y == stored->top);
        check(std::any_of(screens.begin(), screens.end(), [&](const bb::ScreenArea& s) {
            const std::int64_t top = fitted.position->y;
            return top >= s.top && top + bb::kTitleBarReach <= std::int64_t(s.top) + s.height;
        }));
    }
    return 0;
}
