// The headless run's actions: their order on the command line and the fields' reading.
#include <gtest/gtest.h>

#include "canopen/core/headless_actions.h"

using brisel::HeadlessAction;
using brisel::ParseHeadlessActions;

TEST(HeadlessActions, KeepTheCommandLineOrderAmongOtherOptions)
{
    const auto plan = ParseHeadlessActions({"brisel", "--headless", "--port", "/dev/pts/4", "--send", "\\h11\\",
                                            "--nmt-start", "--sdo-write=2001:00:34 12", "--node", "5",
                                            "--sdo-read", "1018:01", "--send", "AB", "--for", "2"});
    ASSERT_EQ(plan.error, "");
    ASSERT_EQ(plan.actions.size(), 5u);
    EXPECT_EQ(plan.actions[0].kind, HeadlessAction::Send);
    EXPECT_EQ(plan.actions[0].sendNumber, 0);
    EXPECT_EQ(plan.actions[1].kind, HeadlessAction::NmtStart);
    EXPECT_EQ(plan.actions[2].kind, HeadlessAction::SdoWrite);
    EXPECT_EQ(plan.actions[2].index, 0x2001);
    EXPECT_EQ(plan.actions[2].subIndex, 0x00);
    EXPECT_EQ(plan.actions[2].data, "34 12");
    EXPECT_EQ(plan.actions[3].kind, HeadlessAction::SdoRead);
    EXPECT_EQ(plan.actions[3].index, 0x1018);
    EXPECT_EQ(plan.actions[3].subIndex, 0x01);
    EXPECT_EQ(plan.actions[4].kind, HeadlessAction::Send);
    EXPECT_EQ(plan.actions[4].sendNumber, 1);
}

TEST(HeadlessActions, AnEqualsSignMakesAWriteTyped)
{
    const auto plan = ParseHeadlessActions({"--sdo-write", "1017:00:=1000", "--sdo-write", "1008:00:=a=b",
                                            "--sdo-write", "2001:00:34 12"});
    ASSERT_EQ(plan.error, "");
    ASSERT_EQ(plan.actions.size(), 3u);
    EXPECT_TRUE(plan.actions[0].typed);
    EXPECT_EQ(plan.actions[0].data, "1000");
    EXPECT_TRUE(plan.actions[1].typed);
    EXPECT_EQ(plan.actions[1].data, "a=b");  // only the first '=' marks it
    EXPECT_FALSE(plan.actions[2].typed);
    EXPECT_EQ(plan.actions[2].data, "34 12");
}

TEST(HeadlessActions, BadObjectTextsAreRefusedWithTheFieldsMessage)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"--sdo-read", "1018"}, "--sdo-read needs INDEX:SUB"},
        {{"--sdo-read", "1018:01:22"}, "--sdo-read needs INDEX:SUB"},
        {{"--sdo-write", "1018:01"}, "--sdo-write needs INDEX:SUB:DATA"},
        {{"--sdo-read", "10G8:01"}, "'$10G8' is not a valid integer value"},
        {{"--sdo-read", "10000:01"}, ""},  // out of range: the field's own message, checked below
        {{"--sdo-read"}, "--sdo-read needs a value"},
    };
    for (const Case& c : cases) {
        const auto plan = ParseHeadlessActions(c.args);
        EXPECT_FALSE(plan.error.empty()) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        if (!c.error.empty()) {
            EXPECT_EQ(plan.error, c.error);
        }
        EXPECT_TRUE(plan.actions.empty());
    }
}
