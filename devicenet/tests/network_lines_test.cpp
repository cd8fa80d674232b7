// The Network page's lines: the page's columns with the gap behind a tab, and the
// extra line of a fragmented message after its last fragment (poll commands and poll
// responses by the connection sizes, explicit messages by their fragment bit).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/test_bytes.h"
#include "devicenet/core/devicenet_network_lines.h"

using namespace murvane;
using bb::test::Hex;

namespace {

struct Feed {
    NetworkLines lines;
    std::vector<NetworkLine> out;
    std::vector<NetworkLine> all;
    std::int64_t now = 1000;

    void frame(bool sent, std::uint16_t id, const std::string& hex, std::string_view description = "d", int afterMs = 5)
    {
        now += afterMs;
        lines.onFrame(sent, canlink::makeMessage(id, Hex(hex)), description, now, out);
        all.insert(all.end(), out.begin(), out.end());
    }
    std::vector<NetworkLine> reassembled() const
    {
        std::vector<NetworkLine> r;
        for (const auto& l : all)
            if (l.reassembled)
                r.push_back(l);
        return r;
    }
};

}  // namespace

TEST(NetworkLines, PageTextKeepsTheMonitorColumnsAndPutsTheGapBehindATab)
{
    Feed f;
    f.frame(true, 0x42E, "00 4B 03 01 03 00", "Allocate Predefined Master/Slave Connection Set:DeviceNet:Instance=1BOI");
    f.frame(true, 0x42D, "", "Master (ID=5) poll command", 12);
    f.frame(false, 0x00B, "FF", "", 330);
    ASSERT_EQ(f.all.size(), 3u);
    EXPECT_EQ(pageText(f.all[0]),
              "42E : 6 : 00 4B 03 01 03 00  : Allocate Predefined Master/Slave Connection Set:DeviceNet:Instance=1BOI\t");
    EXPECT_EQ(pageText(f.all[1]), "42D : 0 : Master (ID=5) poll command\t12");  // no bytes: no byte column
    EXPECT_EQ(pageText(f.all[2]), "00B : 1 : FF  : \t330");
}

TEST(NetworkLines, FragmentedPollCommandAndResponseGiveOneMoreLineEach)
{
    Feed f;
    f.lines.setSizes(5, 12, 20);
    // 20 output bytes E0..F3: fragments 00 + 7, 41 + 7, 82 + 6.
    f.frame(true, 0x42D, "00 E0 E1 E2 E3 E4 E5 E6", "Master (ID=5) poll command");
    f.frame(true, 0x42D, "41 E7 E8 E9 EA EB EC ED");
    EXPECT_TRUE(f.reassembled().empty());
    f.frame(true, 0x42D, "82 EE EF F0 F1 F2 F3");
    ASSERT_EQ(f.out.size(), 2u) << "the last fragment's line, then the whole message";
    const NetworkLine& tx = f.out[1];
    EXPECT_TRUE(tx.sent);
    EXPECT_EQ(tx.fragments, 3);
    EXPECT_EQ(tx.gapMs, -1);
    EXPECT_EQ(tx.bytes, Hex("E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF F0 F1 F2 F3"));
    EXPECT_EQ(tx.description, "reassembled from 3 fragments: Master (ID=5) poll command");
    // 12 input bytes: 00 + 7, 81 + 5.
    f.frame(false, 0x3C5, "00 01 02 03 04 05 06 07", "Slave's 5 IO Poll response or COS or Cyclic Acknowledge");
    f.frame(false, 0x3C5, "81 08 09 0A 0B 0C");
    ASSERT_EQ(f.reassembled().size(), 2u);
    const NetworkLine rx = f.reassembled()[1];
    EXPECT_FALSE(rx.sent);
    EXPECT_EQ(rx.bytes, Hex("01 02 03 04 05 06 07 08 09 0A 0B 0C"));
    EXPECT_EQ(pageText(rx), "3C5 : 12 : 01 02 03 04 05 06 07 08 09 0A 0B 0C  : reassembled from 2 fragments: "
                            "Slave's 5 IO Poll response or COS or Cyclic Acknowledge\t");
}

TEST(NetworkLines, LostOrRepeatedFragmentDropsTheMessageAndTheNextOneIsWholeAgain)
{
    struct Case {
        const char* name;
        std::vector<std::string> fragments;
    };
    const Case cases[] = {
        {"middle lost", {"00 01 02 03 04 05 06 07", "82 0F 10 11 12 13 14"}},
        {"middle repeated", {"00 01 02 03 04 05 06 07", "41 08 09 0A 0B 0C 0D 0E", "41 08 09 0A 0B 0C 0D 0E",
                             "82 0F 10 11 12 13 14"}},
        {"no first", {"41 08 09 0A 0B 0C 0D 0E", "82 0F 10 11 12 13 14"}},
    };
    for (const Case& c : cases) {
        Feed f;
        f.lines.setSizes(5, 20, 20);
        for (const auto& frag : c.fragments)
            f.frame(false, 0x3C5, frag);
        EXPECT_TRUE(f.reassembled().empty()) << c.name;
        f.frame(false, 0x3C5, "00 01 02 03 04 05 06 07");
        f.frame(false, 0x3C5, "41 08 09 0A 0B 0C 0D 0E");
        f.frame(false, 0x3C5, "82 0F 10 11 12 13 14");
        ASSERT_EQ(f.reassembled().size(), 1u) << c.name;
        EXPECT_EQ(f.reassembled()[0].bytes.size(), 20u) << c.name;
    }
}

TEST(NetworkLines, ExplicitFragmentsSkipTheAcknowledgementsAndSizesBelowNineAreNotFragmented)
{
    Feed f;
    // A 10-byte explicit answer in two fragments, each acknowledged by the master.
    f.frame(false, 0x42B, "80 00 8E 41 42 43 44 45", "Response Msg");
    f.frame(true, 0x42C, "80 C0 00");
    f.frame(false, 0x42B, "80 81 46 47 48 49");
    f.frame(true, 0x42C, "80 C1 00");
    ASSERT_EQ(f.reassembled().size(), 1u);
    EXPECT_EQ(f.reassembled()[0].bytes, Hex("00 8E 41 42 43 44 45 46 47 48 49"));  // header without the fragment bit

    // Sizes of 8 and less: a first byte that looks like a fragment byte is data.
    Feed g;
    g.lines.setSizes(5, 8, 8);
    g.frame(false, 0x3C5, "00 01 02 03 04 05 06 07");
    g.frame(false, 0x3C5, "80 01");
    g.frame(true, 0x42D, "00 11");
    g.frame(true, 0x42D, "80 11");
    EXPECT_TRUE(g.reassembled().empty());
    // reset() forgets the sizes: the same fragments are plain frames then.
    Feed h;
    h.lines.setSizes(5, 12, 12);
    h.lines.reset();
    h.frame(false, 0x3C5, "00 01 02 03 04 05 06 07");
    h.frame(false, 0x3C5, "81 08 09 0A 0B 0C");
    EXPECT_TRUE(h.reassembled().empty());
}
