// The option-page texts as the apply step reads them.
#include <gtest/gtest.h>

#include "serial/core/line_error_watch.h"
#include "serial/core/port_texts.h"

namespace {

using namespace sarvik;

TEST(PortTexts, PortText)
{
    struct Case { const char* text; PortChoice::Kind kind; int number; };
    for (const Case& c : {Case{"offline", PortChoice::Offline, 0}, Case{"COM12", PortChoice::ComNumber, 12},
                          Case{"COM1", PortChoice::ComNumber, 1}, Case{"COM123", PortChoice::ComNumber, 12},
                          Case{"COM", PortChoice::Invalid, 0}, Case{"", PortChoice::Invalid, 0},
                          Case{"COMx", PortChoice::Invalid, 0}, Case{"COM0", PortChoice::Invalid, 0},
                          Case{"/dev/pts/5", PortChoice::DevicePath, 0}}) {
        const PortChoice p = ParsePortText(c.text);
        EXPECT_EQ(p.kind, c.kind) << c.text;
        EXPECT_EQ(p.number, c.number) << c.text;
    }
    EXPECT_EQ(ParsePortText("/dev/ttyUSB0").path, "/dev/ttyUSB0");
}

TEST(PortTexts, LineParameters)
{
    PortTexts t;  // untouched page: design text "Baudrate"
    t.baudrate = "Baudrate";
    t.dataBits = "7";
    t.parity = "odd";
    EXPECT_EQ(ParseLineParameters(t), (LineParameters{9600, 8, 1, Parity::None}));

    t = PortTexts{"COM1", "", "", "", ""};
    EXPECT_EQ(ParseLineParameters(t), (LineParameters{9600, 8, 1, Parity::None}));

    t = PortTexts{"COM1", "115200", "2", "7", "Even"};
    EXPECT_EQ(ParseLineParameters(t), (LineParameters{115200, 7, 2, Parity::Even}));

    t = PortTexts{"COM1", "250000", "1", "8", "xyz"};
    EXPECT_EQ(ParseLineParameters(t), (LineParameters{250000, 8, 1, Parity::None}));

    for (auto bad : {PortTexts{"COM1", "fast", "1", "8", ""}, PortTexts{"COM1", "9600", "3", "8", ""},
                     PortTexts{"COM1", "9600", "1", "9", ""}, PortTexts{"COM1", "-5", "1", "8", ""},
                     PortTexts{"COM1", "9600", "1.5", "8", ""}})
        EXPECT_FALSE(ParseLineParameters(bad).has_value()) << bad.baudrate << " " << bad.stopBits << " " << bad.dataBits;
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
