// The synchronization time before every telegram on a hand-driven clock.
#include <gtest/gtest.h>

#include "profibus/core/line_pacer.h"

using namespace tolvik;

TEST(LinePacer, EveryTelegramWaitsThirtyThreeIdleBitsAfterTheLineFallsIdle)
{
    struct Case {
        const char* what;
        int baud;
        std::size_t first;   // characters written at 0
        std::size_t second;  // characters written when the first allows
        LinePacer::Micros firstReady, secondReady;
    };
    const Case cases[] = {
        // Token (3 characters, 33 bits = 1719 us at 19200), then the idle time (33 bits).
        {"token then request at 19200", 19200, 3, 11, 1719 + 1719, 1719 + 1719 + 6303 + 1719},
        {"at 187500", 187500, 3, 11, 176 + 176, 176 + 176 + 646 + 176},
        {"at 9600", 9600, 3, 6, 3438 + 3438, 3438 + 3438 + 6875 + 3438},
    };
    for (const Case& c : cases) {
        LinePacer p(c.baud);
        EXPECT_EQ(p.readyAt(), 0) << c.what;  // an idle line: at once
        p.wrote(c.first, 0);
        EXPECT_EQ(p.readyAt(), c.firstReady) << c.what;
        p.wrote(c.second, p.readyAt());
        EXPECT_EQ(p.readyAt(), c.secondReady) << c.what;
    }
}

TEST(LinePacer, BytesStillInTheAdapterAndBytesHeardPushTheIdleTimeOn)
{
    LinePacer p(19200);
    p.wrote(3, 0);     // leaves at 1719
    p.wrote(3, 100);   // handed over early: queued behind the first, leaves at 3438
    EXPECT_EQ(p.lineIdleFrom(), 3438);
    p.heard(10000);    // an answer's last character
    EXPECT_EQ(p.readyAt(), 10000 + 1719);
    p.heard(5000);     // an older character changes nothing
    EXPECT_EQ(p.readyAt(), 10000 + 1719);
}
