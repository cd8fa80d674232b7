// A slave's diagnosis in words, octet by octet and block by block, with and without
// the texts of a GSD file.
#include <gtest/gtest.h>

#include "common/testing/test_bytes.h"
#include "profibus/core/diagnosis_words.h"
#include "profibus/core/gsd_parser.h"

using namespace tolvik;
using bb::test::Hex;

namespace {

const char* const kFile =
    "Ident_Number = 0x0B5A\n"
    "Unit_Diag_Bit(0) = \"Versorgung fehlt\"\n"
    "Unit_Diag_Bit(9) = \"Sicherung defekt\"\n"
    "Unit_Diag_Not_Bit(1) = \"Busspannung fehlt\"\n"
    "UnitDiagArea = 4-5\nValue(0) = \"kein Fehler\"\nValue(2) = \"Kurzschlu\xDF\"\nEndUnitDiagArea\n";

}  // namespace

TEST(DiagnosisWords, StandardOctetsAndExtendedBlocks)
{
    const GsdRead file = ReadGsd(kFile);
    ASSERT_TRUE(file.ok()) << file.error;
    const DiagnosisContext withFile{&file.device, {"DI 8x24V", "DO 8x24V", "AI 2x Strom"}};
    const DiagnosisContext bare{};
    struct Case {
        const char* what;
        const DiagnosisContext& context;
        const char* diagnosis;
        const char* words;
    };
    const Case cases[] = {
        {"in data exchange", withFile,
         "00"      // octet 1: no station bit
         " 0C"     // octet 2: always 1, watchdog on
         " 00"     // octet 3
         " 02"     // master 2
         " 0B 5A", // ident
         "watchdog on; master 2; ident 0x0B5A (the file's)"},
        {"before Set_Prm, another device", withFile, "02 05 00 FF 20 79",
         "station not ready; parameter request; no master; ident 0x2079 (the file's is 0x0B5A)"},
        {"every station bit", bare, "FF FB 80 01 00 01",
         "station not existent; station not ready; configuration fault; extended diagnosis; not supported; "
         "invalid slave response; parameter fault; master lock; parameter request; static diagnosis; watchdog on; "
         "freeze; sync; deactivated; overflow; master 1; ident 0x0001"},
        {"device-related with the file's texts", withFile,
         "08 0C 00 02 0B 5A"
         " 03"    // device-related block of 3 bytes, header included
         " 21"    // bit 0 set (Versorgung), bit 1 clear (Busspannung), bits 4-5 = 2
         " 02",   // bit 9 set (Sicherung)
         "extended diagnosis; watchdog on; master 2; ident 0x0B5A (the file's); "
         "device-related: Versorgung fehlt, Sicherung defekt, Busspannung fehlt, Kurzschlu\xDF"},
        {"device-related without a file: its bytes", bare, "08 0C 00 02 0B 5A 03 21 02",
         "extended diagnosis; watchdog on; master 2; ident 0x0B5A; device-related: 21 02"},
        {"identifier-related: the slots that report", withFile,
         "08 0C 00 02 0B 5A"
         " 42"   // identifier-related block of 2 bytes
         " 05",  // modules 0 and 2: slots 1 and 3
         "extended diagnosis; watchdog on; master 2; ident 0x0B5A (the file's); "
         "identifier-related: slot 1 (DI 8x24V), slot 3 (AI 2x Strom)"},
        {"channel-related, standard and manufacturer errors", withFile,
         "08 0C 00 02 0B 5A"
         " 82 43 A1"  // slot 3, input channel 3, word, short circuit
         " 81 81 86"  // slot 2, output channel 1, byte, line break
         " 80 C0 31", // slot 1, input/output channel 0, bit, manufacturer error 17
         "extended diagnosis; watchdog on; master 2; ident 0x0B5A (the file's); "
         "channel-related: slot 3 (AI 2x Strom), input channel 3 (word): short circuit; "
         "channel-related: slot 2 (DO 8x24V), output channel 1 (byte): line break; "
         "channel-related: slot 1 (DI 8x24V), input/output channel 0 (bit): manufacturer error 17"},
        {"a block longer than the telegram", bare, "08 00 00 02 00 01 05 01",
         "extended diagnosis; master 2; ident 0x0001; extended diagnosis cut short"},
        {"too short", bare, "00 0C 00", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiagnosisText(Hex(c.diagnosis), c.context), c.words) << c.what;
}
