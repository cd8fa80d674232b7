// Settings range corrections, operator texts and status explanations.
#include <gtest/gtest.h>

#include "ethernetip/core/cip_status.h"
#include "ethernetip/core/operator_texts.h"
#include "ethernetip/core/send_rule.h"
#include "ethernetip/core/settings.h"

using namespace gristel;

TEST(Settings, RangeCorrections)
{
    struct Case {
        std::optional<std::string> (*fn)(const std::string&);
        std::string in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {CorrectOtLen, "600", "505"}, {CorrectOtLen, "505", "505"}, {CorrectOtLen, "0", "1"},
        {CorrectOtLen, "-3", "1"},    {CorrectOtLen, "12", "12"},   {CorrectOtLen, "x", std::nullopt},
        {CorrectToLen, "510", "509"}, {CorrectToLen, "509", "509"}, {CorrectToLen, "0", "1"},
        {CorrectPoint, "300", "100"},  // one byte: 300 -> 44
        {CorrectPoint, "99", "100"},  {CorrectPoint, "151", "150"}, {CorrectPoint, "120", "120"},
        {CorrectPoint, "", std::nullopt},
        {CorrectConfigPoint, "256", "255"}, {CorrectConfigPoint, "-1", "0"}, {CorrectConfigPoint, "151", "151"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fn(c.in), c.out) << c.in;
}

TEST(Settings, ShapeAndInterval)
{
    GristelSettings s;
    EXPECT_EQ(RpiFromIndex(s.intervalIndex), 1000);
    EXPECT_EQ(RpiFromIndex(0), 100);
    EXPECT_EQ(RpiFromIndex(9), 1000);
    EXPECT_EQ(RpiIndexOf(500), 2);
    EXPECT_EQ(RpiIndexOf(300), std::nullopt);
    s.otLen = "600";
    s.toLen = "16";
    s.configPoint = "151";
    s.intervalIndex = 1;
    const auto shape = ShapeFromSettings(s);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->otSize, 505);
    EXPECT_EQ(shape->ttSize, 16);
    EXPECT_EQ(shape->otPoint, 100);
    EXPECT_EQ(shape->toPoint, 101);
    EXPECT_EQ(shape->configPoint, 151);
    EXPECT_EQ(shape->rpiMs, 200);
    s.toPoint = "abc";
    EXPECT_FALSE(ShapeFromSettings(s));
}

TEST(CipStatus, ForwardOpenErrorExplanation)
{
    EXPECT_EQ(ForwardOpenErrorExplanation(0x01, 0x0315),
              "General status 0x01: connection failure; extended status 0x0315: invalid segment in the connection "
              "path (for example a configuration point the device does not have)");
    EXPECT_EQ(ForwardOpenErrorExplanation(0x08, std::nullopt), "General status 0x08: service not supported");
    EXPECT_EQ(ForwardOpenErrorExplanation(0x01, 0x0999),
              "General status 0x01: connection failure; extended status 0x0999: unknown extended status");
    // A size rejection with the connection size the adapter expects.
    EXPECT_EQ(ForwardOpenErrorExplanation(0x01, 0x0127, 14),
              "General status 0x01: connection failure; extended status 0x0127: invalid O->T size (check the O->T "
              "data size); the device expects a connection size of 14 bytes (data size 8)");
    EXPECT_EQ(ForwardOpenErrorExplanation(0x01, 0x0128, 2),
              "General status 0x01: connection failure; extended status 0x0128: invalid T->O size (check the T->O "
              "data size); the device expects a connection size of 2 bytes");
    EXPECT_EQ(ForwardOpenErrorExplanation(0x01, 0x0315, 14), ForwardOpenErrorExplanation(0x01, 0x0315));
    for (int g = 1; g <= 0x1F; ++g)
        EXPECT_FALSE(GeneralStatusText(std::uint8_t(g)).empty()) << g;
    for (std::uint16_t e : {0x0100, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x0110, 0x0111, 0x0113, 0x0114, 0x0115,
                            0x0116, 0x0117, 0x0118, 0x0119, 0x011A, 0x0127, 0x0128, 0x0203, 0x0204, 0x0205, 0x0302,
                            0x0311, 0x0312, 0x0315, 0x031C})
        EXPECT_FALSE(ExtendedStatusText(e).empty()) << e;
}

TEST(OperatorTexts, SendHints)
{
    EXPECT_EQ(SendHintLines(true).size(), 3u);
    EXPECT_EQ(SendHintLines(true)[2], "Start class 1 connection (Menu:Options->Start Class 1 Connection)");
    const auto lines = SendHintLines(false);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Device not connected!");
    EXPECT_EQ(lines[2], "1. Scan device (Menu:Options->Scan Device)");
    EXPECT_EQ(OperatorTextKeys().size(), 10u);
}

TEST(SendRule, OnlyAValidLineOfExactlyTheOtSize)
{
    struct Case {
        int code;
        std::size_t length;
        std::uint16_t otSize;
        bool allowed;
        const char* text;
    };
    const Case cases[] = {
        {0, 8, 8, true, "data length ok"},
        {0, 7, 8, false, "wrong data length (7<>8)"},
        {0, 9, 8, false, "wrong data length (9<>8)"},
        {-5, 8, 8, false, "wrong data length (8<>8)"},  // a line in error, whatever its length
        {0, 505, 505, true, "data length ok"},
        {0, 0, 1, false, "wrong data length (0<>1)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendAllowed(c.code, c.length, c.otSize), c.allowed) << c.length << "/" << c.otSize;
        EXPECT_EQ(DataLengthText(c.code, c.length, c.otSize), c.text);
    }
}

// The INI texts arrive as written, including what Qt's INI syntax would alter.
TEST(OperatorTexts, IniTextsAsWritten)
{
    const std::string ini = "[Name]\nPname=gristel\n[Texte]\n"
                            "its_progstat_1=Init, bitte warten\n"
                            "its_progstat_2=Suche; bitte warten\n"
                            "its_progstat_4=\"verbunden\" mit\n"
                            "its_copysenddata=Daten\\senden\n";
    OperatorTexts t;
    ASSERT_TRUE(ApplyIniTexts(ini, "gristel", t));
    EXPECT_EQ(t.initializing, "Init, bitte warten");
    EXPECT_EQ(t.scanning, "Suche; bitte warten");
    EXPECT_EQ(t.connectedTo, "\"verbunden\" mit");
    EXPECT_EQ(t.copySendData, "Daten\\senden");
    EXPECT_EQ(t.deviceFound, "Device found");  // missing keys keep their text

    OperatorTexts other;
    EXPECT_FALSE(ApplyIniTexts(ini, "holvast", other));
    EXPECT_EQ(other.initializing, "Initializing");
    EXPECT_FALSE(ApplyIniTexts("[Texte]\nits_progstat_1=x\n", "gristel", other));  // no Pname
}
