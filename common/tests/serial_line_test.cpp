// Port texts, parity names and the line-error counter watch: the Qt-free parts of
// the serial port that every serial tool shares.
#include <gtest/gtest.h>

#include "common/core/line_error_watch.h"
#include "common/core/line_parameters.h"
#include "common/core/port_text.h"

namespace {

using namespace bb;

TEST(PortTexts, PortText)
{
    struct Case { const char* text; PortChoice::Kind kind; int number; };
    for (const Case& c : {Case{"offline", PortChoice::Offline, 0}, Case{"COM12", PortChoice::ComNumber, 12},
                          Case{"COM1", PortChoice::ComNumber, 1}, Case{"COM123", PortChoice::ComNumber, 12},
                          Case{"COM", PortChoice::Invalid, 0}, Case{"", PortChoice::Invalid, 0},
                          Case{"COMx", PortChoice::Invalid, 0}, Case{"COM0", PortChoice::Invalid, 0},
                          Case{"/dev/pts/5", PortChoice::DevicePath, 0}, Case{"./ttyV0", PortChoice::DevicePath, 0},
                          Case{"../ttyV0", PortChoice::DevicePath, 0}}) {
        const PortChoice p = ParsePortText(c.text);
        EXPECT_EQ(p.kind, c.kind) << c.text;
        EXPECT_EQ(p.number, c.number) << c.text;
    }
    EXPECT_EQ(ParsePortText("/dev/ttyUSB0").path, "/dev/ttyUSB0");
}

TEST(PortTexts, ParityNames)
{
    EXPECT_EQ(ParseParity("SPACE"), Parity::Space);
    EXPECT_EQ(ParseParity("Mark"), Parity::Mark);
    EXPECT_EQ(ParseParity("none"), Parity::None);
    for (Parity p : {Parity::None, Parity::Even, Parity::Odd, Parity::Mark, Parity::Space})
        EXPECT_EQ(ParseParity(ParityText(p)), p);
}

TEST(LineErrorWatch, ReportsMovementOfAnyCounterAfterTheBaseline)
{
    LineErrorWatch w;
    LineErrorCounters c{5, 1, 0, 0, 0};
    EXPECT_FALSE(w.update(c));  // baseline: earlier errors are not this session's
    EXPECT_FALSE(w.update(c));
    for (auto field : {&LineErrorCounters::frame, &LineErrorCounters::parity, &LineErrorCounters::overrun,
                       &LineErrorCounters::brk, &LineErrorCounters::bufferOverrun}) {
        ++(c.*field);
        EXPECT_TRUE(w.update(c));
        EXPECT_FALSE(w.update(c));
    }
}

}  // namespace
