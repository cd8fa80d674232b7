#include "common/core/window_place.h"

#include <algorithm>
#include <cstdint>

namespace bb {

std::optional<StoredPlace> DecodeStoredPlace(std::span<const std::uint8_t> v)
{
    if (v.size() != 16)
        return std::nullopt;
    const auto at = [&v](std::size_t i) {
        const std::uint32_t u = std::uint32_t(v[i]) | std::uint32_t(v[i + 1]) << 8 | std::uint32_t(v[i + 2]) << 16 |
                                std::uint32_t(v[i + 3]) << 24;
        return static_cast<std::int32_t>(u);
    };
    return StoredPlace{at(0), at(4), at(8), at(12)};
}

FittedPlace FitToScreens(const StoredPlace& stored, SizeWH designed, std::span<const ScreenArea> screens)
{
    FittedPlace fitted;
    const std::int64_t width = stored.right - stored.left;
    const std::int64_t height = stored.bottom - stored.top;
    if (width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX) {
        for (const ScreenArea& s : screens) {
            if (width <= s.width && height <= s.height) {
                fitted.size = SizeWH{int(width), int(height)};
                break;
            }
        }
    }
    const std::int64_t w = fitted.size ? fitted.size->width : designed.width;
    const std::int64_t left = stored.left;
    const std::int64_t top = stored.top;
    for (const ScreenArea& s : screens) {
        const std::int64_t sLeft = s.left;
        const std::int64_t sTop = s.top;
        const std::int64_t sRight = sLeft + s.width;
        const std::int64_t sBottom = sTop + s.height;
        if (top < sTop || top + kTitleBarReach > sBottom)
            continue;
        const std::int64_t overlap = std::min(left + w, sRight) - std::max(left, sLeft);
        if (overlap >= std::min<std::int64_t>(w, kMinVisibleWidth) && overlap > 0 && left >= INT32_MIN &&
            left <= INT32_MAX) {
            fitted.position = PointXY{int(left), int(top)};
            break;
        }
    }
    return fitted;
}

}  // namespace bb
