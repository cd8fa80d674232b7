// The module list and a module's configuration from GSD files of our own, and the
// sample file the tool ships.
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

std::vector<std::string> testFile(const char* name) { return loadLines(std::string(TOLVIK_TEST_GSD_DIR) + "/" + name); }

}  // namespace

TEST(GsdModules, ListInFileOrderWithoutCommentedLines)
{
    // ";Module" at column 1 and "  ; Module" (semicolon in the first five) are comments.
    EXPECT_EQ(GsdModules(testFile("abc.gsd")), (std::vector<std::string>{"A", "B", "C", "D", "Bad", "Open"}));
}

TEST(GsdModules, ScanStartsBehindMaxModuleOrAtTheStart)
{
    // Without Max_Module "Modul..." keywords before the modules count too, as the scan says.
    EXPECT_EQ(GsdModules(SplitGsdLines("Module = \"A\"\nEndModule\n")), (std::vector<std::string>{"A"}));
    EXPECT_EQ(GsdModules(SplitGsdLines("Max_Module = 1\nModule = \"A\"\nEndModule\nModule \"B")),
              (std::vector<std::string>{"A"}));  // an unclosed quote gives no name
    EXPECT_TRUE(GsdModules({}).empty());
}

TEST(GsdModules, TheScanReadsTheTextAboutOnceHoweverManyModuleWordsLackAQuote)
{
    // Each "Module" without a quote behind it used to send the scan to the end of the
    // text again: thousands of such lines made the scan quadratic.
    std::string bare;
    for (int i = 0; i < 4000; ++i)
        bare += "Module\n";
    struct Case {
        std::string text;
        std::vector<std::string> modules;
    };
    const Case cases[] = {
        {bare, {}},
        {"Module = \"A\"\nEndModule\n" + bare, {"A"}},
        {"Module = \"A\"\nEndModule\nModule = \"unclosed\n" + bare, {"A"}},
        {bare + "Module = \"Z\"\nEndModule\n", {"Z"}},
    };
    for (const Case& c : cases) {
        const auto lines = SplitGsdLines(c.text);
        std::size_t joined = 0;  // the scanned text: lines joined by CR LF
        for (const std::string& l : lines)
            joined += l.size() + 2;
        const GsdModuleScan scan = ScanGsdModules(lines);
        EXPECT_EQ(scan.names, c.modules);
        // The search for Max_Module and the scan behind it each read the text once.
        EXPECT_LE(scan.charactersScanned, 3 * joined) << c.text.substr(0, 40);
    }
}

TEST(GsdConfig, ModuleEntries)
{
    struct Case {
        const char* module;
        const char* cfg;
        int in, out;
        const char* error;
    };
    const Case cases[] = {
        {"A", "13", 4, 0, ""},
        {"C", "13 23", 4, 4, ""},
        {"D", "80 47", 0, 16, ""},
        {"Open", "", 0, 0, "Module \"Open\" on line 16 has no EndModule"},  // comment lines count
        {"X", "", 0, 0, "Configuration not in file"},  // only in a comment
        {"a", "", 0, 0, "Configuration not in file"},  // exact comparison
        {"Bad", "", 0, 0, "'$1,' is not a valid integer value"},
    };
    const auto lines = testFile("abc.gsd");
    for (const Case& c : cases) {
        const GsdConfig g = ReadGsdConfig(lines, c.module);
        EXPECT_EQ(g.error, c.error) << c.module;
        EXPECT_EQ(g.cfg, Hex(c.cfg)) << c.module;
        EXPECT_EQ(g.io, (dp::IoLengths{c.in, c.out})) << c.module;
    }
}

TEST(GsdConfig, AnEntryWithoutItsEndModuleIsAnErrorNamingItsLine)
{
    struct Case {
        const char* text;
        const char* module;
        const char* error;
        const char* cfg;
    };
    const Case cases[] = {
        {"Module = \"A\" 0x13\n", "A", "Module \"A\" on line 1 has no EndModule", ""},
        {"EndModule\nModule = \"A\" 0x13\n", "A", "Module \"A\" on line 2 has no EndModule", ""},
        // Without the check A would take B's byte as well.
        {";\nModule = \"A\" 0x13\nModule = \"B\" 0x23\nEndModule\n", "A",
         "Module \"A\" on line 2 has no EndModule before the Module on line 3", ""},
        {";\nModule = \"A\" 0x13\nModule = \"B\" 0x23\nEndModule\n", "B", "", "23"},
        {"Module = \"A\" 0x13\n \tModule\t= \"B\" 0x23\nEndModule\n", "A",
         "Module \"A\" on line 1 has no EndModule before the Module on line 2", ""},
        // Other keywords with "Module" in them belong to the entry.
        {"Module = \"A\" 0x13\nExt_Module_Prm_Data_Len = 1\nModule_Info = 0x23\nEndModule\n", "A", "", "13 23"},
    };
    for (const Case& c : cases) {
        const GsdConfig g = ReadGsdConfig(SplitGsdLines(c.text), c.module);
        EXPECT_EQ(g.error, c.error) << c.text;
        EXPECT_EQ(g.cfg, Hex(c.cfg)) << c.text;
    }
}

TEST(GsdConfig, ShortNameInsideLongerTextTakesItsOwnEntry)
{
    // "8 Byte In" stands first in a header comment and inside "128 Byte In"; a plain
    // text search would take the header's 0x2079, 0x00, 0x01 and the other module's bytes.
    const auto lines = testFile("substring.gsd");
    const GsdConfig g = ReadGsdConfig(lines, "8 Byte In");
    EXPECT_TRUE(g.ok()) << g.error;
    EXPECT_EQ(g.cfg, Hex("17"));
    EXPECT_EQ(g.io, (dp::IoLengths{8, 0}));
    EXPECT_EQ(ReadGsdConfig(lines, "128 Byte In").io, (dp::IoLengths{128, 0}));
}

TEST(GsdConfig, MoreThanAChkCfgCarriesIsRefused)
{
    std::string text = "Module = \"Big\"";
    for (int i = 0; i < 245; ++i)
        text += " 0x00";
    text += "\nEndModule\n";
    const GsdConfig g = ReadGsdConfig(SplitGsdLines(text), "Big");
    EXPECT_EQ(g.error, "Configuration too long");
    EXPECT_EQ(g.cfg.size(), 244u);
}

TEST(GsdConfig, HexNeedsLowerCasePrefixAndTwoDigits)
{
    const auto lines = SplitGsdLines("Module = \"M\" 0X13 0x2f 0x1A2 19\nEndModule\nModule = \"E\" 0x");
    EXPECT_EQ(ReadGsdConfig(lines, "M").cfg, Hex("2F 1A"));
    EXPECT_FALSE(ReadGsdConfig(SplitGsdLines("Module = \"E\" 0x\nEndModule"), "E").ok());
}

TEST(SampleGsd, EveryModuleGivesTheSizeItsNameSays)
{
    const auto lines = loadLines(std::string(TOLVIK_GSD_DIR) + "/QZGW2079.GSD");
    const auto modules = GsdModules(lines);
    ASSERT_EQ(modules.size(), 15u);
    EXPECT_EQ(modules.front(), "1 Byte In, 1 Byte Out");
    for (const std::string& m : modules) {
        const GsdConfig g = ReadGsdConfig(lines, m);
        ASSERT_TRUE(g.ok()) << m << ": " << g.error;
        const int n = std::stoi(m);
        const bool in = m.find("In") != std::string::npos;
        const bool out = m.find("Out") != std::string::npos;
        EXPECT_EQ(g.io, (dp::IoLengths{in ? n : 0, out ? n : 0})) << m;
    }
}
