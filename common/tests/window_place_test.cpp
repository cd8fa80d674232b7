// Fitting a stored window place to the screens: what fits is kept, the rest is
// left to the window's designed place and size, and no stored value overflows.
#include "common/core/window_place.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using bb::FitToScreens;
using bb::PointXY;
using bb::ScreenArea;
using bb::SizeWH;
using bb::StoredPlace;

constexpr SizeWH kDesigned{640, 480};
// A 1920x1050 desktop (a 30-pixel panel at the bottom) and a second screen to its right.
const std::vector<ScreenArea> kOne{{0, 0, 1920, 1050}};
const std::vector<ScreenArea> kTwo{{0, 0, 1920, 1050}, {1920, 0, 1280, 1024}};

TEST(WindowPlace, KeepsWhatFitsAndDropsTheRest)
{
    struct Case {
        const char* what;
        StoredPlace stored;
        const std::vector<ScreenArea>* screens;
        std::optional<PointXY> position;
        std::optional<SizeWH> size;
    };
    const Case cases[] = {
        {"on the screen", {100, 120, 600, 420}, &kOne, PointXY{100, 120}, SizeWH{500, 300}},
        {"a little past the left edge", {-10, 5, 190, 105}, &kOne, PointXY{-10, 5}, SizeWH{200, 100}},
        {"title bar above the screen", {-100, -100, 400, 300}, &kOne, std::nullopt, SizeWH{500, 400}},
        {"title bar below the bottom", {100, 1040, 600, 1300}, &kOne, std::nullopt, SizeWH{500, 260}},
        {"almost all right of the screen", {1850, 100, 2350, 400}, &kOne, std::nullopt, SizeWH{500, 300}},
        {"on the second screen", {2000, 100, 2500, 400}, &kTwo, PointXY{2000, 100}, SizeWH{500, 300}},
        {"larger than any screen", {0, 0, 32767, 32767}, &kTwo, PointXY{0, 0}, std::nullopt},
        {"empty and inverted sizes", {50, 60, 50, 10}, &kOne, PointXY{50, 60}, std::nullopt},
        {"no screen at all", {100, 120, 600, 420}, nullptr, std::nullopt, std::nullopt},
        // 32-bit extremes: right - left and left + width overflow int.
        {"left INT_MIN right INT_MAX", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, &kTwo, std::nullopt, std::nullopt},
        {"left INT_MAX right INT_MIN", {INT_MAX, INT_MAX, INT_MIN, INT_MIN}, &kTwo, std::nullopt, std::nullopt},
        {"far right, sane size", {INT_MAX - 10, 0, INT_MAX, 100}, &kTwo, std::nullopt, SizeWH{10, 100}},
        {"far left, designed size", {INT_MIN, 0, INT_MIN + 1, 1}, &kTwo, std::nullopt, SizeWH{1, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<ScreenArea> none;
        const auto fitted = FitToScreens(c.stored, kDesigned, c.screens ? *c.screens : none);
        EXPECT_EQ(fitted.position, c.position) << c.what;
        EXPECT_EQ(fitted.size, c.size) << c.what;
    }
}

TEST(WindowPlace, DecodesSixteenLittleEndianBytesOnly)
{
    const std::uint8_t v[16] = {0x01, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x65, 0, 0, 0, 0x00, 0, 0, 0x80};
    const auto place = bb::DecodeStoredPlace(v);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->left, 1);
    EXPECT_EQ(place->top, -2);
    EXPECT_EQ(place->right, 0x65);
    EXPECT_EQ(place->bottom, INT_MIN);
    EXPECT_FALSE(bb::DecodeStoredPlace(std::span(v, 15)));
}

}  // namespace
