// The line texts of the option pages as the apply step reads them.
#include <gtest/gtest.h>

#include "serial/core/port_texts.h"

namespace {

using namespace sarvik;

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

}  // namespace
