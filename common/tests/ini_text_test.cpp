// IniText reads values as written: a table of lines and what each reads as.
#include <gtest/gtest.h>

#include "common/core/ini_text.h"

TEST(IniText, ValuesAsWritten)
{
    struct Case {
        const char* line;
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"its_progstat_1=Init, bitte warten", "its_progstat_1", "Init, bitte warten"},
        {"its_progstat_2=Suche; bitte warten", "its_progstat_2", "Suche; bitte warten"},
        {"path=C:\\temp\\new", "path", "C:\\temp\\new"},
        {"quoted=\"verbunden mit\"", "quoted", "\"verbunden mit\""},
        {"  spaced  =   value with  two  blanks   ", "spaced", "value with  two  blanks"},
        {"crlf=line\r", "crlf", "line"},
        {"eq=a=b", "eq", "a=b"},
        {"empty=", "empty", ""},
        {"MixedCase=yes", "mixedcase", "yes"},
        {";commented=no", ";commented", std::nullopt},
        {"no equals sign", "no equals sign", std::nullopt},
        {"umlaut=gr\xC3\xBC\xC3\x9F", "umlaut", "gr\xC3\xBC\xC3\x9F"},  // UTF-8 stays
        {"latin1=gr\xFC\xDF", "latin1", "gr\xC3\xBC\xC3\x9F"},          // Latin-1 becomes UTF-8
    };
    for (const Case& c : cases) {
        const bb::IniText ini("[Texte]\n" + std::string(c.line) + "\n");
        EXPECT_EQ(ini.value("Texte", c.key), c.value) << c.line;
        EXPECT_EQ(ini.value("texte", c.key), c.value) << "sections compare without case: " << c.line;
    }
}

TEST(IniText, SectionsKeepTheirKeysAndTheFirstDuplicateCounts)
{
    const bb::IniText ini("\xEF\xBB\xBF[Name]\r\nPname=gristel\r\n[ Texte ]\r\nkey=first\r\nkey=second\r\n"
                          "[Other]\r\nonly=here\r\nlast=no newline");
    EXPECT_EQ(ini.value("Name", "Pname"), "gristel");
    EXPECT_EQ(ini.value("Texte", "key"), "first");
    EXPECT_EQ(ini.value("Texte", "Pname"), std::nullopt);
    EXPECT_EQ(ini.value("Texte", "only"), std::nullopt);
    EXPECT_EQ(ini.value("Other", "only"), "here");
    EXPECT_EQ(ini.value("Other", "last"), "no newline");
    EXPECT_EQ(bb::IniText("").value("Name", "Pname"), std::nullopt);
}
