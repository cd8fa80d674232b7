// The module list and a module's configuration from GSD files of our own, and the
// sample file the tool ships: the files the module scan of earlier versions read
// right give the same modules and configurations.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/testing/test_bytes.h"
#include "profibus/core/gsd_reader.h"

using namespace tolvik;
using bb::test::Hex;

namespace {

std::vector<std::string> loadLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << path;
    return SplitGsdLines(text.str());
}

std::string testPath(const char* name) { return std::string(TOLVIK_TEST_GSD_DIR) + "/" + name; }

}  // namespace

TEST(GsdModules, FilesReadRightBeforeGiveTheSameModulesAndConfigurations)
{
    struct Module {
        const char* name;
        const char* cfg;
    };
    struct Case {
        std::string path;
        std::vector<Module> modules;
    };
    const Case cases[] = {
        {std::string(TOLVIK_GSD_DIR) + "/QZGW2079.GSD",
         {{"1 Byte In, 1 Byte Out", "30"},
          {"2 Byte In, 2 Byte Out", "31"},
          {"4 Byte In, 4 Byte Out", "33"},
          {"8 Byte In, 8 Byte Out", "37"},
          {"16 Byte In, 16 Byte Out", "3F"},
          {"32 Byte In, 32 Byte Out", "C0 1F 1F"},
          {"64 Byte In, 64 Byte Out", "C0 3F 3F"},
          {"128 Byte In, 128 Byte Out", "C0 7F 7F"},
          {"244 Byte In, 244 Byte Out", "C0 7F 7F C0 79 79"},
          {"8 Byte In", "17"},
          {"128 Byte In", "40 7F"},
          {"244 Byte In", "40 7F 40 79"},
          {"8 Byte Out", "27"},
          {"128 Byte Out", "80 7F"},
          {"244 Byte Out", "80 7F 80 79"}}},
        // ";Module" at column 1 and "  ; Module" are comments.
        {testPath("abc.gsd"), {{"A", "13"}, {"B", "23"}, {"C", "13 23"}, {"D", "80 47"}}},
        // "8 Byte In" stands first in a header comment and inside "128 Byte In"; the
        // header's User_Prm_Data bytes belong to no module.
        {testPath("substring.gsd"), {{"128 Byte In", "40 7F"}, {"8 Byte In", "17"}}},
    };
    for (const Case& c : cases) {
        const auto lines = loadLines(c.path);
        std::vector<std::string> names;
        for (const Module& m : c.modules)
            names.push_back(m.name);
        EXPECT_EQ(GsdModules(lines), names) << c.path;
        for (const Module& m : c.modules) {
            const GsdConfig g = ReadGsdConfig(lines, m.name);
            EXPECT_TRUE(g.ok()) << m.name << ": " << g.error;
            EXPECT_EQ(g.cfg, Hex(m.cfg)) << m.name;
            EXPECT_EQ(g.io, dp::CalculateConfig(g.cfg)) << m.name;
        }
    }
}

TEST(GsdModules, SampleModulesGiveTheSizesTheirNamesSay)
{
    const auto lines = loadLines(std::string(TOLVIK_GSD_DIR) + "/QZGW2079.GSD");
    for (const std::string& m : GsdModules(lines)) {
        const GsdConfig g = ReadGsdConfig(lines, m);
        const int n = std::stoi(m);
        const bool in = m.find("In") != std::string::npos;
        const bool out = m.find("Out") != std::string::npos;
        EXPECT_EQ(g.io, (dp::IoLengths{in ? n : 0, out ? n : 0})) << m;
    }
}

TEST(GsdConfig, WhatTheEarlierScanTookWronglyAndWhatIsRefused)
{
    struct Case {
        const char* text;
        const char* module;
        const char* cfg;
        const char* error;
    };
    const Case cases[] = {
        // Parameter lines and comments inside the entry are not its identifier list.
        {"Module = \"A\" 0x13 ; was 0x12\nExt_Module_Prm_Data_Len = 2\nExt_User_Prm_Data_Const(0) = 0x15,0x5F\n"
         "Module_Info = 0x23\nEndModule\n",
         "A", "13", ""},
        // Upper-case prefix, one digit and decimal bytes are numbers too.
        {"Module = \"M\" 0X13 0x2 19\nEndModule\n", "M", "13 02 13", ""},
        {"Module = \"A\" 0x13\n", "A", "", "Module \"A\" on line 1 has no EndModule"},
        {";\nModule = \"A\" 0x13\nModule = \"B\" 0x23\nEndModule\n", "B", "",
         "Module \"A\" on line 2 has no EndModule before the Module on line 3"},
        {"Module = \"M\" 0x1A2\nEndModule\n", "M", "", "line 1: a byte value (0 to 255) expected"},
        {"Module = \"Bad\" 0x1,\nEndModule\n", "Bad", "", "line 1: a byte value after ',' expected"},
        {"Module = \"A\" 0x13\nEndModule\n", "a", "", "Configuration not in file"},  // names compare exactly
    };
    for (const Case& c : cases) {
        const GsdConfig g = ReadGsdConfig(SplitGsdLines(c.text), c.module);
        EXPECT_EQ(g.error, c.error) << c.text;
        EXPECT_EQ(g.cfg, Hex(c.cfg)) << c.text;
    }
}

TEST(GsdConfig, MoreThanAChkCfgCarriesIsRefused)
{
    std::string text = "Module = \"Big\"";
    for (int i = 0; i < 245; ++i)
        text += " 0x00";
    text += "\nEndModule\n";
    EXPECT_EQ(ReadGsdConfig(SplitGsdLines(text), "Big").error, "Configuration too long");
}

TEST(GsdModules, TheReadingGoesThroughTheTextOnce)
{
    std::string bare;
    for (int i = 0; i < 4000; ++i)
        bare += "Module\n";
    const std::string text = "Module = \"A\"\nEndModule\n" + bare;
    const GsdModuleScan scan = ScanGsdModules(SplitGsdLines(text));
    EXPECT_EQ(scan.names, std::vector<std::string>{"A"});
    EXPECT_LE(scan.charactersScanned, text.size() + 1);
}
