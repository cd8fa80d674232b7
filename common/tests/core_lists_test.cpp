/*
 * Pins four core helpers by example: the history list's cap, duplicate and case rules, the ring
 * log holding one entry beyond its cap, the hex box texts, geometry and paint steps, and the
 * product version text when the resource or entry is missing.
 */
#include "common/core/hex_box_layout.h"
#include "common/core/product_version.h"
#include "common/core/ring_log.h"
#include "common/core/user_data_history.h"

#include <gtest/gtest.h>

namespace {

// Builds "line N" as a UTF-16 string; the digits are ASCII, so widening each char is enough.
std::u16string line(int i)
{
    std::u16string s = u"line ";
    for (char c : std::to_string(i))
        s.push_back(static_cast<char16_t>(c));
    return s;
}

TEST(UserDataHistory, KeepsTwentyDropsOldestNoDuplicates)
{
    bb::UserDataHistory h;
    for (int i = 0; i < 20; ++i)
        h.add(line(i));
    ASSERT_EQ(h.size(), 20u);
    h.add(line(20));
    EXPECT_EQ(h.size(), 20u);
    EXPECT_EQ(h.entries().front(), line(1));
    EXPECT_EQ(h.entries().back(), line(20));
    // A full list loses its oldest entry even when the line is already present.
    h.add(line(5));
    EXPECT_EQ(h.size(), 19u);
    EXPECT_EQ(h.entries().front(), line(2));
}

TEST(UserDataHistory, CaseRulePerTool)
{
    bb::UserDataHistory exact(bb::UserDataHistory::Compare::Exact);
    bb::UserDataHistory loose(bb::UserDataHistory::Compare::IgnoreCase);
    for (auto* h : {&exact, &loose}) {
        h->add(u"abc\\h41\\");
        h->add(u"ABC\\H41\\");
        h->add(u"\u00E4x");
        h->add(u"\u00C4X");
    }
    EXPECT_EQ(exact.size(), 4u);
    // IgnoreCase folds both the ASCII pair and the accented pair, leaving two entries, and the
    // spelling added first is the one kept.
    EXPECT_EQ(loose.size(), 2u);
    EXPECT_EQ(loose.entries()[0], u"abc\\h41\\");
}

TEST(RingLog, CapLetsListHoldOneMoreThenDropsFirst)
{
    bb::RingLog<int> log(10000);
    // Up to the cap plus one, append returns false because nothing is dropped.
    for (int i = 0; i < 10001; ++i)
        EXPECT_FALSE(log.append(i));
    ASSERT_EQ(log.size(), 10001u);
    EXPECT_TRUE(log.append(10001));
    EXPECT_EQ(log.size(), 10001u);
    EXPECT_EQ(log[0], 1);
    EXPECT_EQ(log.back(), 10001);
    for (int i = 0; i < 25000; ++i)
        log.append(20000 + i);
    EXPECT_EQ(log.size(), 10001u);
    // After 25000 more appends only the last 10001 values remain, so the first is 20000 + 25000 -
    // 10001 = 34999.
    EXPECT_EQ(log[0], 20000 + 25000 - 10001);
    EXPECT_EQ(log[10000], 20000 + 24999);
    log.clear();
    EXPECT_TRUE(log.empty());
}

TEST(RingLog, NoCapKeepsEverything)
{
    bb::RingLog<int> log(0);
    for (int i = 0; i < 30000; ++i)
        log.append(i);
    EXPECT_EQ(log.size(), 30000u);
    EXPECT_EQ(log[29999], 29999);
}

TEST(HexBoxLayout, GeometryAndTexts)
{
    EXPECT_EQ(bb::HexBoxLayout::rowLabel(0), "00 - 0F :");
    // Row 16 starts at byte 16 x 16 = 0x100, so its label spans 100 to 10F.
    EXPECT_EQ(bb::HexBoxLayout::rowLabel(16), "100 - 10F :");
    EXPECT_EQ(bb::HexBoxLayout::cellRect(2, 3), (bb::HexBoxRect{150, 60, 175, 80}));
    using M = bb::HexBoxMode;
    EXPECT_EQ(bb::HexBoxLayout::cellText(0x0D, M::Ascii), "0d");
    EXPECT_EQ(bb::HexBoxLayout::cellText(0x0A, M::Ascii), "0a");
    // In Ascii mode 0x0D and 0x0A show as lower-case hex, 0x7F shows as the raw character, and
    // 0x80 goes back to hex.
    EXPECT_EQ(bb::HexBoxLayout::cellText(0x7F, M::Ascii), "\x7F");
    EXPECT_EQ(bb::HexBoxLayout::cellText(0x80, M::Ascii), "80");
    EXPECT_EQ(bb::HexBoxLayout::cellText(0x07, M::Decimal), "007");
    EXPECT_EQ(bb::HexBoxLayout::cellText(0xFF, M::Decimal), "255");
    EXPECT_EQ(bb::HexBoxLayout::cellText(0xab, M::Hex), "AB");
}

// Counts the steps of one kind; each comparison adds 0 or 1.
int count(const std::vector<bb::HexBoxStep>& steps, bb::HexBoxStep::Kind k)
{
    int n = 0;
    for (const auto& s : steps)
        n += s.kind == k;
    return n;
}

TEST(HexBoxLayout, LabelsAndErasesPerVariant)
{
    std::vector<std::uint8_t> data(1024, 0x41);
    const bb::HexBoxLayout sarvik;
    // c = 0: row 0 labelled, every cell of all 64 rows erased.
    auto s = sarvik.paintSteps(data.data(), 0, bb::HexBoxMode::Hex, 100000);
    EXPECT_EQ(count(s, bb::HexBoxStep::Label), 1);
    EXPECT_EQ(count(s, bb::HexBoxStep::EraseCell), 64 * 16);
    // c = 17: rows 0 and 1 labelled, one cell in row 1.
    s = sarvik.paintSteps(data.data(), 17, bb::HexBoxMode::Hex, 100000);
    EXPECT_EQ(count(s, bb::HexBoxStep::Label), 2);
    EXPECT_EQ(count(s, bb::HexBoxStep::CellText), 17);
    // c = 16 labels the row that starts exactly at c.
    s = sarvik.paintSteps(data.data(), 16, bb::HexBoxMode::Ascii, 100000);
    EXPECT_EQ(count(s, bb::HexBoxStep::Label), 2);
    EXPECT_EQ(count(s, bb::HexBoxStep::ClearAndText), 16);
    // Rows below the visible height are not painted.
    s = sarvik.paintSteps(data.data(), 1024, bb::HexBoxMode::Hex, 61);
    EXPECT_EQ(count(s, bb::HexBoxStep::Label), 3);

    const bb::HexBoxLayout tolvik({17, true, false});
    s = tolvik.paintSteps(data.data(), 15, bb::HexBoxMode::Hex, 100000);
    EXPECT_EQ(count(s, bb::HexBoxStep::Label), 2);  // 16 <= 15 + 1
    EXPECT_EQ(count(s, bb::HexBoxStep::EraseCell), 0);
    s = tolvik.paintSteps(data.data(), 1024, bb::HexBoxMode::Hex, 100000);
    EXPECT_EQ(count(s, bb::HexBoxStep::Label), 17);
}

TEST(ProductVersion, TextsForMissingResourceAndEntry)
{
    // A null resource gives an empty text, while a resource without the expected block gives the
    // not-available message.
    EXPECT_EQ(bb::ProductVersionText(nullptr), "");
    bb::VersionResource other{{{"040904E4", {{"ProductVersion", "1.0"}}}}};
    EXPECT_EQ(bb::ProductVersionText(&other), " ProductVersion not available");
    bb::VersionResource ok{{{bb::kVersionBlock, {{"ProductVersion", "2.4.0"}}}}};
    EXPECT_EQ(bb::ProductVersionText(&ok), "2.4.0");
    EXPECT_FALSE(bb::ProductVersion().empty());
}

}  // namespace
