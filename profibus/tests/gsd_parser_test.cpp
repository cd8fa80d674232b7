// GSD files written from the format: what the master takes from them, the station
// they make for a choice of modules (Chk_Cfg and the Set_Prm user parameters, byte
// for byte), and the errors that name the line and what was expected.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/testing/test_bytes.h"
#include "profibus/core/gsd_parser.h"
#include "profibus/core/gsd_station.h"

using namespace tolvik;
using bb::test::Hex;

namespace {

GsdDevice load(const char* name)
{
    std::ifstream in(std::string(TOLVIK_TEST_GSD_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const GsdRead r = ReadGsd(text.str());
    EXPECT_TRUE(r.ok()) << name << ": " << r.error;
    return r.device;
}

std::vector<std::string> names(const GsdDevice& d)
{
    std::vector<std::string> n;
    for (const GsdModule& m : d.modules)
        n.push_back(m.name);
    return n;
}

}  // namespace

TEST(GsdDevice, TheDeviceAndItsLimitsFromBothFiles)
{
    const GsdDevice rio = load("remote_io.gsd");  // CR LF, Latin-1, mixed-case keywords
    EXPECT_EQ(rio.vendor, "Halvor Automation");
    EXPECT_EQ(rio.model, "RIO-8 Kopfstation");
    EXPECT_EQ(rio.ident, 0x0B5A);
    EXPECT_TRUE(rio.modular);
    EXPECT_EQ(rio.slotCount(), 4);
    EXPECT_EQ(rio.maxInputLen, 32);
    EXPECT_EQ(rio.maxOutputLen, 32);
    EXPECT_EQ(rio.maxDataLen, 48);
    EXPECT_EQ(rio.minSlaveInterval, 6);
    EXPECT_EQ(rio.baudRates, (std::vector<long>{9600, 19200, 187500, 1500000}));  // 12M_SUPP = 0
    // ISO 8859-1 bytes kept as they are: 0xBD is '½', 0xDC is 'Ü'.
    EXPECT_EQ(names(rio), (std::vector<std::string>{"DI 8x24V", "DO 8x24V \xBD" "A", "AI 2x Strom \xDC", "DIO 16/16",
                                                    "AI 8x Strom", "AO 8x Spannung"}));
    // A ';' inside quotes is part of the name.
    ASSERT_NE(rio.parameter("Diagnose; Sammelmeldung"), nullptr);
    EXPECT_EQ(rio.parameter("Diagnose; Sammelmeldung")->textRef, 1);
    EXPECT_EQ(rio.parameter("10"), rio.parameter("Filterzeit"));
    EXPECT_EQ(rio.prmTexts.at(2).values, (std::vector<std::pair<long long, std::string>>{{0, "50 Hz"}, {1, "60 Hz"}}));
    EXPECT_EQ(rio.unitDiagBits.at(16), "Versorgung fehlt");
    EXPECT_EQ(rio.unitDiagNotBits.at(17), "Busspannung fehlt");
    ASSERT_EQ(rio.unitDiagAreas.size(), 1u);
    EXPECT_EQ(rio.unitDiagAreas[0].firstBit, 24);
    EXPECT_EQ(rio.unitDiagAreas[0].values.at(1), "Kurzschluss");

    const GsdDevice drive = load("drive.gsd");  // LF, lower- and upper-case keywords
    EXPECT_EQ(drive.vendor, "Drives & Co");
    EXPECT_EQ(drive.ident, 2345);  // decimal
    EXPECT_FALSE(drive.modular);
    EXPECT_EQ(drive.slotCount(), 1);
    EXPECT_TRUE(drive.baudRates.empty());
    EXPECT_EQ(names(drive), (std::vector<std::string>{"PPO 3", "PPO 4"}));
}

TEST(GsdStation, ChkCfgAndUserParametersForAChoiceOfModules)
{
    const GsdDevice rio = load("remote_io.gsd");
    const GsdDevice drive = load("drive.gsd");
    struct Case {
        const char* what;
        const GsdDevice& device;
        std::vector<std::string> slots;
        std::vector<std::string> prm;  // NAME=VALUE
        const char* cfg;
        const char* userPrm;
        int in, out;
    };
    const Case cases[] = {
        {"all four slots, defaults", rio, {"DI 8x24V", "DO 8x24V \xBD" "A", "AI 2x Strom \xDC", "DIO 16/16"}, {},
         "10"        // DI 8x24V: 1 byte in
         " 20"       // DO 8x24V: 1 byte out (decimal 32 in the file)
         " 51"       // AI 2x: 2 words in
         " 11 21",   // DIO 16/16 (continued line): 2 bytes in, 2 bytes out
         "80 00 00"  // station: DPV1 status 1 to 3 (Const(0))
         " 11"       // station octet 3: Diagnose (bit 0) = 1, Netzfrequenz (bits 4-5) = 1
         " 00"       // DO: Ersatzwert = 0
         " 15 01 2C" // AI: Const 0x15, Filterzeit = 300 (Unsigned16, high byte first)
         " 15 5F",   // DIO: Const 0x15 0x5E, then its Diagnose bit 0 = 1
         7, 3},
        {"values set by name and by reference", rio, {"DIO 16/16", "AI 2x Strom \xDC", "DO 8x24V \xBD" "A"},
         {"Diagnose; Sammelmeldung=0", "Netzfrequenz=0", "10=0x3E8", "Ersatzwert=2"},
         "11 21 51 20",
         "80 00 00 00"  // both station bits cleared
         " 15 5E"       // DIO: bit 0 cleared as well: one parameter, every place it is used
         " 15 03 E8"    // AI: Filterzeit = 1000
         " 02",         // DO: Ersatzwert = 2
         6, 3},
        {"fewer modules than slots", rio, {"DI 8x24V"}, {}, "10", "80 00 00 11", 1, 0},
        {"compact station", drive, {"PPO 4"}, {}, "F5",
         "00 00 00 0A 14",  // User_Prm_Data as given; Rampe's default 10 = 0x0A at offset 3
         12, 12},
        {"signed value", drive, {"PPO 3"}, {"Rampe=-5"}, "F1", "00 00 00 FB 14", 4, 4},
    };
    for (const Case& c : cases) {
        GsdParameterValues values;
        for (const std::string& p : c.prm) {
            std::string error;
            EXPECT_TRUE(SetGsdParameter(c.device, p, values, &error)) << c.what << ": " << error;
        }
        const GsdStation s = ComposeStation(c.device, c.slots, values);
        EXPECT_TRUE(s.ok()) << c.what << ": " << s.error;
        EXPECT_EQ(s.cfg, Hex(c.cfg)) << c.what;
        EXPECT_EQ(s.userPrm, Hex(c.userPrm)) << c.what;
        EXPECT_EQ(s.io, (dp::IoLengths{c.in, c.out})) << c.what;
    }
}

TEST(GsdStation, AConfigurationTheDeviceCannotTakeIsRefusedInWords)
{
    const GsdDevice rio = load("remote_io.gsd");
    const GsdDevice drive = load("drive.gsd");
    struct Case {
        const GsdDevice& device;
        std::vector<std::string> slots;
        const char* error;
    };
    const Case cases[] = {
        {rio, {"DI 8x24V", "DI 8x24V", "DI 8x24V", "DI 8x24V", "DI 8x24V"},
         "5 modules chosen; the device takes at most 4 (Max_Module)"},
        {drive, {"PPO 3", "PPO 4"}, "2 modules chosen; the device is not modular and takes one"},
        {rio, {"AI 8x Strom", "AI 8x Strom", "DI 8x24V"},
         "The modules chosen need 33 input bytes; the device takes at most 32 (Max_Input_Len)"},
        {rio, {"AI 8x Strom", "AO 8x Spannung", "AI 8x Strom", "AO 8x Spannung"},
         "The modules chosen need 64 data bytes in all; the device takes at most 48 (Max_Data_Len)"},
        {rio, {"DI 8x24V", "DO 8x24V \xC2\xBD" "A"}, "Configuration not in file"},  // UTF-8 is not the file's name
        {rio, {}, "No module chosen"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposeStation(c.device, c.slots).error, c.error);
}

TEST(GsdStation, ParameterAssignmentsAndBaudRates)
{
    const GsdDevice rio = load("remote_io.gsd");
    struct Case {
        const char* assignment;
        const char* error;
    };
    const Case cases[] = {
        {"Filterzeit=100", ""},
        {"Filterzeit=99", "Parameter 'Filterzeit' does not take 99"},
        {"Ersatzwert=3", "Parameter 'Ersatzwert' does not take 3"},  // an enumeration
        {"Filterzeit=ten", "'ten' is no number for parameter 'Filterzeit'"},
        {"Filterzeit", "'Filterzeit': NAME=VALUE expected"},
        {"Nothing=1", "No parameter 'Nothing' in the file"},
    };
    for (const Case& c : cases) {
        GsdParameterValues values;
        std::string error;
        EXPECT_EQ(SetGsdParameter(rio, c.assignment, values, &error), std::string(c.error).empty()) << c.assignment;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(BaudRateNotSupported(rio, 19200), "");
    EXPECT_EQ(BaudRateNotSupported(rio, 500000),
              "The device does not support 500000 bit/s (its file lists 9600, 19200, 187500, 1500000)");
    EXPECT_EQ(BaudRateNotSupported(load("drive.gsd"), 500000), "");  // a file that lists none
}

TEST(GsdRead, WhatDoesNotFollowTheFormatNamesTheLineAndWhatWasExpected)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"Vendor_Name = Halvor\n", "line 1: a quoted name expected"},
        {"Model_Name = \"open\n", "line 1: closing quote expected"},
        {"\n\nIdent_Number = 0x10000\n", "line 3: a number from 0 to 0xFFFF expected"},
        {"Ident_Number 5\n", "line 1: '=' expected"},
        {"Module = \"A\" 0x1G\nEndModule\n", "line 1: a hex digit expected"},
        {"Module = \"A\" 0x13,\\\r\n\r\nEndModule\r\n", "line 1: a byte value after ',' expected"},
        {"PrmText = 1\nText(0) = \"a\"\n", "PrmText 1 on line 1 has no EndPrmText"},
        {"ExtUserPrmData = 1 \"P\"\nUnsigned8 300 0-255\nEndExtUserPrmData\n",
         "line 2: a default value within the values allowed expected"},
        {"ExtUserPrmData = 1 \"P\"\nUnsigned8 1 0-256\nEndExtUserPrmData\n", "line 2: values the type can hold expected"},
        {"ExtUserPrmData = 1 \"P\"\nEndExtUserPrmData\n", "line 1: ExtUserPrmData 1 has no data type line"},
        {"ExtUserPrmData = 1 \"P\"\nBitArea(5-3) 0 0-1\nEndExtUserPrmData\n",
         "line 2: a last bit from the first to 7 expected"},
        {"UnitDiagArea = 24-25\nValue(0) = \"x\"\nModule = \"A\" 0x10\nEndModule\n",
         "UnitDiagArea 24 on line 1 has no EndUnitDiagArea before the Module on line 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadGsd(c.text).error, c.error) << c.text;

    // Unknown keywords with values of any shape, stray End keywords, a comment that
    // holds a quote: all passed over.
    const GsdRead r = ReadGsd("Slave_Family = 3@TdF@X\nEndModule\nOrder_Number=\"1;2\" ; it's \"\n"
                              "Module = \"A\" 0x10\nEndModule\n");
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.device.modules.size(), 1u);
}

TEST(GsdStation, ParameterBytesBeyondTheDeclaredLengthAreRefused)
{
    const GsdRead r = ReadGsd("User_Prm_Data_Len = 2\nExt_User_Prm_Data_Const(1) = 1,2\nModule = \"A\" 0x10\n"
                              "Ext_User_Prm_Data_Ref(0) = 9\nEndModule\n");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(ComposeStation(r.device, {"A"}).error, "line 2: parameter bytes up to 3 lie beyond the parameter length 2");
    const GsdRead noDef = ReadGsd("Module = \"A\" 0x10\nExt_User_Prm_Data_Ref(0) = 9\nEndModule\n");
    EXPECT_EQ(ComposeStation(noDef.device, {"A"}).error, "Module \"A\": line 2: no ExtUserPrmData 9");
}
