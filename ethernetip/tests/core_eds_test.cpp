// The EDS reader: a whole file of the shape device makers ship, connection entries
// as files write them (over lines, with comments, by parameter references, in other
// cases of letters), the faults it names with their line, and what a connection's
// words and path mean.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/testing/test_bytes.h"
#include "ethernetip/core/eds_connection.h"
#include "ethernetip/core/eds_file.h"
#include "ethernetip/core/eds_settings.h"

using namespace gristel;
using bb::test::Hex;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The 1-based line on which `marker` first stands.
int LineOf(const std::string& text, const std::string& marker)
{
    const auto at = text.find(marker);
    if (at == std::string::npos)
        return -1;
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
}

// A small file around one [Connection Manager] body.
std::string WithConnections(const std::string& body)
{
    return "[File]\n DescText = \"t\";\n"
           "[Device]\n VendCode = 0x1234; ProdType = 12; ProdCode = 42; MajRev = 2; MinRev = 5;\n"
           " ProdName = \"Test adapter\";\n"
           "[Params]\n"
           " Param1 = 0,,,0x0000,0xC8,4,\"RPI\",\"us\",\"\",2000,3200000,10000,,,,,,,,,0;\n"
           " Param2 = 0,,,0x0000,0xC7,2,\"Size\",\"\",\"\",1,64,24,,,,,,,,,0;\n"
           " Param3 = 0,,,0x0000,0xC6,1,\"Config\",\"\",\"\",0,255,5,,,,,,,,,0;\n"
           "[Assembly]\n Assem101 = \"In\", \"\", 20, 0x0000,,;\n" +
           body;
}

}  // namespace

TEST(EdsFile, ReadsTheSimulatorsFile)
{
    const auto r = ReadEds(ReadText(GRISTEL_TEST_DATA "/gristel_sim.eds"));
    ASSERT_TRUE(r.file) << r.error.describe();
    const EdsFile& f = *r.file;
    EXPECT_EQ(f.description, "Busbench EtherNet/IP adapter simulator");
    EXPECT_EQ(f.device.vendorCode, 1);
    EXPECT_EQ(f.device.productType, 12);
    EXPECT_EQ(f.device.productCode, 2222);
    EXPECT_EQ(f.device.majorRevision, 3);
    EXPECT_EQ(f.device.minorRevision, 1);
    EXPECT_EQ(f.device.productName, "Busbench ENIP adapter");
    ASSERT_EQ(f.params.size(), 2u);
    EXPECT_EQ(f.params.at(1).name, "RPI");
    EXPECT_EQ(f.params.at(2).defaultValue, 16);
    EXPECT_EQ(f.assemblies.at(120).size, 12u);

    ASSERT_EQ(f.connections.size(), 2u);
    const EdsConnection& eo = f.connections[0];
    EXPECT_EQ(eo.name, "Exclusive Owner");
    EXPECT_EQ(eo.triggerTransport, 0x04010002u);
    EXPECT_EQ(eo.parameters, 0x44640405u);
    ASSERT_TRUE(eo.otRpiUs && eo.toRpiUs && eo.otSize && eo.toSize);
    EXPECT_EQ(eo.otRpiUs->value, 500000u);
    EXPECT_EQ(eo.otRpiUs->min, 200000u);
    EXPECT_EQ(eo.otRpiUs->max, 1000000u);
    EXPECT_EQ(eo.otRpiUs->param, 1);
    EXPECT_EQ(eo.otSize->value, 16u);
    EXPECT_EQ(eo.otSize->max, 32u);
    EXPECT_EQ(eo.toSize->value, 12u);  // from Assem120, the size field being empty
    EXPECT_EQ(eo.otFormat, "Assem150");
    EXPECT_FALSE(eo.config1Size);
    EXPECT_EQ(eo.path, Hex("20 04 24 01 2C 96 2C 78"));
    EXPECT_EQ(eo.line, LineOf(ReadText(GRISTEL_TEST_DATA "/gristel_sim.eds"), "Connection1"));

    EXPECT_EQ(DecodeTriggerTransport(f.connections[1].triggerTransport).application, EdsApplication::InputOnly);
    EXPECT_EQ(f.connections[1].otSize->value, 0u);
    EXPECT_EQ(DefaultEdsConnection(f), &f.connections[0]);
    EXPECT_EQ(ConnectionLabel(eo), "Connection1: Exclusive Owner (exclusive owner)");
}

TEST(EdsFile, ConnectionEntriesAsFilesWriteThem)
{
    struct Case {
        const char* name;
        std::string body;
        std::uint32_t otSize, otSizeMax, toSize, rpiMin, rpiMax;
        std::uint16_t config, ot, to;
        std::string connectionName;
    };
    const Case cases[] = {
        {"numbers on one line",
         "[Connection Manager]\n Connection1 = 0x04010002, 0x44640405, 10000, 8, Assem100, 10000, 8, Assem101,"
         " , , , , \"EO\", \"\", \"20 04 24 01 2C 64 2C 65\";\n",
         8, 8, 8, 10000, 10000, 1, 100, 101, "EO"},
        {"over lines, comments between the fields, the name in two strings",
         "[Connection Manager]\n"
         "  Connection2 =\n"
         "    0x04010002,   $ trigger & transport\n"
         "    0x44640405,   $ connection parameters\n"
         "    Param1,       $ O->T RPI\n"
         "    Param2,       $ O->T size\n"
         "    Assem100,\n"
         "    Param1, Param2, Assem101,\n"
         "    ,,            $ config part 1\n"
         "    ,,            $ config part 2\n"
         "    \"Exclusive \"\n"
         "    \"Owner\",\n"
         "    \"help; with a semicolon, and a comma\",\n"
         "    \"20 04 24 01 2C 96 2C 64\";  $ path\n",
         24, 64, 24, 2000, 3200000, 1, 150, 100, "Exclusive Owner"},
        {"path written together, a byte from a parameter",
         "[Connection Manager]\n Connection3 = 0x04010002, 0x44640405, 10000, 4, , 10000, 4, , ,, ,,"
         " \"Packed\", \"\", \"200424 [Param3] 2C012C65\";\n",
         4, 4, 4, 10000, 10000, 5, 1, 101, "Packed"},
        {"names in other cases of letters",
         "[connection manager]\n connection4 = 0x04010002, 0x44640405, param1, PARAM2, assem100, param1, 8, , ,, ,,"
         " \"Lower\", \"\", \"20 04 24 01 2C 64 2C 65\";\n",
         24, 64, 8, 2000, 3200000, 1, 100, 101, "Lower"},
        {"16-bit segments and an electronic key",
         "[Connection Manager]\n Connection5 = 0x04010002, 0x44640405, 10000, 8, , 10000, , Assem101, ,, ,,"
         " \"Wide\", \"\", \"34 04 00 00 00 00 00 00 00 00 20 04 25 00 01 00 2D 00 96 00 2D 00 64 00\";\n",
         8, 8, 20, 10000, 10000, 1, 150, 100, "Wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ReadEds(WithConnections(c.body));
        ASSERT_TRUE(r.file) << r.error.describe();
        ASSERT_EQ(r.file->connections.size(), 1u);
        const EdsConnection& con = r.file->connections[0];
        EXPECT_EQ(con.name, c.connectionName);
        ASSERT_TRUE(con.otSize && con.toSize && con.otRpiUs);
        EXPECT_EQ(con.otSize->value, c.otSize);
        EXPECT_EQ(con.otSize->max, c.otSizeMax);
        EXPECT_EQ(con.toSize->value, c.toSize);
        EXPECT_EQ(con.otRpiUs->min, c.rpiMin);
        EXPECT_EQ(con.otRpiUs->max, c.rpiMax);
        const EdsPathSegments path = ReadConnectionPath(con.path);
        EXPECT_TRUE(path.understood);
        EXPECT_EQ(path.classId, 4);
        EXPECT_EQ(path.instance, c.config);
        const EdsPoints points = PointsOf(path);
        EXPECT_EQ(points.ot, c.ot);
        EXPECT_EQ(points.to, c.to);
    }
}

TEST(EdsFile, FaultsNameTheirLine)
{
    const std::string device = "[Device]\n VendCode = 1; ProdCode = 2; MajRev = 1;\n";
    struct Case {
        std::string text;
        std::string lineMarker;  // the text on the line named; empty: the file as a whole
        std::string words;
    };
    const Case cases[] = {
        {device + " ProdName = \"never closed;\n", "ProdName", "string not closed"},
        {"[File]\n DescText = \"a\"\n[Device]\n VendCode = 1;\n", "DescText", "entry DescText not ended with ;"},
        {"[File]\n DescText = \"a\"\n Revision = 1.0;\n", "DescText", "entry DescText not ended with ;"},
        {"[File]\n DescText \"a\";\n", "DescText", "'=' expected after DescText"},
        {"$ comment\n VendCode = 1;\n[Device]\n", "VendCode", "entry VendCode outside any section"},
        {"[Device\n VendCode = 1;\n", "[Device", "section name not closed with ]"},
        {"[Device]\n VendCode = 0x1G; ProdCode = 2; MajRev = 1;\n", "VendCode",
         "VendCode: '0x1G' is not a number from 0 to 65535"},
        {"[Device]\n VendCode = 1; MajRev = 300; ProdCode = 1;\n", "VendCode", "MajRev: '300' is not a number from 0 to 255"},
        {"[Device]\n VendCode = 1;\n MajRev = 1;\n", "[Device]", "[Device] has no ProdCode"},
        {"[File]\n DescText = \"x\";\n", "", "no [Device] section"},
        {device + "[Connection Manager]\n Connection1 = 0x04010002, 0x44640405, 1, 2, , 1, 2, , , , ,\n \"short\";\n",
         "Connection1", "Connection1 has 12 fields, a connection has 15"},
        {device + "[Connection Manager]\n Connection1 = 0x04010002, 0x44640405,\n Param7, 8, , 1, 8, , ,, ,, \"x\", \"\", \"\";\n",
         "Param7", "Connection1: Param7 does not exist in [Params]"},
        {device + "[Params]\n Param1 = 0,,,0,0xCA,4,\"Gain\",\"\",\"\",0.5,2.5,1.5,,,,,,,,,1;\n"
                  "[Connection Manager]\n Connection1 = 0x04010002, 0x44640405, Param1, 8, , 1, 8, , ,, ,, \"x\", \"\", \"\";\n",
         "Param1 =", "Param1 has no whole-number default value"},
        {device + "[Connection Manager]\n Connection1 = 0x04010002, 0x44640405, 1, 8, , 1, 8, , ,, ,, \"x\", \"\",\n"
                  " \"20 04 XY 01\";\n",
         "XY", "path: 'XY' is not a run of hex bytes"},
        {device + "[Connection Manager]\n Connection1 = trigger, 0x44640405, 1, 8, , 1, 8, , ,, ,, \"x\", \"\", \"\";\n",
         "trigger", "Connection1: 'trigger' is not a 32-bit number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = ReadEds(c.text);
        ASSERT_FALSE(r.file);
        EXPECT_EQ(r.error.text, c.words);
        EXPECT_EQ(r.error.line, c.lineMarker.empty() ? 0 : LineOf(c.text, c.lineMarker));
    }
}

// Real files carry sections and keys Gristel does not use, parameters of other
// types and text after the last entry's comment: all read past.
TEST(EdsFile, WhatGristelDoesNotUseIsReadPast)
{
    const std::string text = "$ header comment\r\n"
                              "[File]\r\n DescText = \"CRLF file\"; CreateDate = 04-16-2026; CreateTime = 12:00:00;\r\n"
                              "[Device]\r\n VendCode = 7; ProdCode = 8; MajRev = 9;\r\n"
                              "[Device Classification]\r\n Class1 = EtherNetIP;\r\n"
                              "[Params]\r\n Param9 = 0,,,0,0xCA,4,\"Gain\",\"\",\"\",0.5,2.5,1.5,,,,,,,,,1;\r\n"
                              " Enum9 = 0,\"off\",1,\"on\";\r\n"
                              "[Port]\r\n Port1 = TCP, \"Port A\", \"20 F5 24 01\", 2;\r\n"
                              "[Capacity]\r\n TSpec1 = TxRx, 32, 100; ConnOverall = { 1, 2 };\r\n"
                              "$ trailing comment without a line end";
    const auto r = ReadEds(text);
    ASSERT_TRUE(r.file) << r.error.describe();
    EXPECT_EQ(r.file->description, "CRLF file");
    EXPECT_EQ(r.file->device.vendorCode, 7);
    EXPECT_FALSE(r.file->params.at(9).defaultValue);
    EXPECT_TRUE(r.file->connections.empty());
    EXPECT_EQ(DefaultEdsConnection(*r.file), nullptr);
}

TEST(EdsConnectionWords, TriggerTransportAndParameters)
{
    struct Trigger {
        std::uint32_t word;
        EdsApplication application;
        bool cyclic, changeOfState;
        std::uint16_t classes;
    };
    const Trigger triggers[] = {
        {0x04010002, EdsApplication::ExclusiveOwner, true, false, 0x0002},
        {0x02030002, EdsApplication::InputOnly, true, true, 0x0002},
        {0x01010002, EdsApplication::ListenOnly, true, false, 0x0002},
        {0x08010002, EdsApplication::RedundantOwner, true, false, 0x0002},
        {0x00020001, EdsApplication::Unspecified, false, true, 0x0001},
    };
    for (const Trigger& t : triggers) {
        const EdsTriggerTransport d = DecodeTriggerTransport(t.word);
        EXPECT_EQ(d.application, t.application) << std::hex << t.word;
        EXPECT_EQ(d.cyclic, t.cyclic) << std::hex << t.word;
        EXPECT_EQ(d.changeOfState, t.changeOfState) << std::hex << t.word;
        EXPECT_EQ(d.transportClasses, t.classes) << std::hex << t.word;
    }

    // O->T fixed, 32-bit run/idle header, point to point, scheduled; T->O fixed,
    // modeless, multicast or point to point, scheduled.
    const EdsConnectionParameters p = DecodeConnectionParameters(0x44640405);
    EXPECT_TRUE(p.ot.fixedSize);
    EXPECT_FALSE(p.ot.variableSize);
    EXPECT_EQ(p.ot.realTimeFormat, 4);
    EXPECT_TRUE(p.ot.pointToPoint);
    EXPECT_FALSE(p.ot.multicast);
    EXPECT_EQ(p.ot.priorities, 0x4);
    EXPECT_TRUE(p.to.fixedSize);
    EXPECT_EQ(p.to.realTimeFormat, 0);
    EXPECT_TRUE(p.to.multicast);
    EXPECT_TRUE(p.to.pointToPoint);
    EXPECT_EQ(p.to.priorities, 0x4);
    // An input-only connection's O->T heartbeat.
    EXPECT_EQ(DecodeConnectionParameters(0x44640305).ot.realTimeFormat, 3);
    EXPECT_TRUE(DecodeConnectionParameters(0x22220A0A).ot.variableSize);
}

TEST(EdsConnectionPath, SegmentsAndWhatIsNotUnderstood)
{
    struct Case {
        const char* path;
        bool understood;
        std::optional<std::uint16_t> instance;
        std::vector<std::uint16_t> points;
    };
    const Case cases[] = {
        {"20 04 24 01 2C 96 2C 64", true, 1, {150, 100}},
        {"20 04 24 80 2C C6", true, 0x80, {198}},
        {"21 00 04 00 25 00 34 12 2D 00 00 01", true, 0x1234, {0x100}},
        {"34 04 00 00 00 00 00 00 00 00 20 04 24 01 2C 64 2C 65", true, 1, {100, 101}},
        {"01 00 20 04 24 01", false, std::nullopt, {}},  // a port segment
        {"20 04 24 01 2D 00 96", false, 1, {}},          // a 16-bit point cut short
        {"20 04 24", false, std::nullopt, {}},
        {"", true, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const EdsPathSegments s = ReadConnectionPath(Hex(c.path));
        EXPECT_EQ(s.understood, c.understood) << c.path;
        EXPECT_EQ(s.instance, c.instance) << c.path;
        EXPECT_EQ(s.points, c.points) << c.path;
    }
    EXPECT_EQ(PointsOf(ReadConnectionPath(Hex("20 04 24 80 2C C6"))).to, 198);
    EXPECT_FALSE(PointsOf(ReadConnectionPath(Hex("20 04 24 80 2C C6"))).ot);
}

// What Gristel's connection takes from an entry, and what it cannot take.
TEST(EdsSettings, ConnectionShapeFillsTheFieldsOrSaysWhyNot)
{
    const auto file = ReadEds(ReadText(GRISTEL_TEST_DATA "/gristel_sim.eds")).file;
    ASSERT_TRUE(file);
    const EdsShapeResult eo = ShapeFromEds(file->connections[0]);
    ASSERT_TRUE(eo.shape) << eo.fault;
    EXPECT_EQ(RpiRangeText(*eo.shape), "RPI 200 to 1000 ms");
    GristelSettings s;  // RPI 1000 ms, points 100/101, sizes 8/8, configuration 1
    FillFromEds(*eo.shape, s);
    EXPECT_EQ(s.edsConnection, 1);
    EXPECT_EQ(s.configPoint, "1");
    EXPECT_EQ(s.otPoint, "150");
    EXPECT_EQ(s.toPoint, "120");
    EXPECT_EQ(s.otLen, "16");
    EXPECT_EQ(s.toLen, "12");
    EXPECT_EQ(RpiFromIndex(s.intervalIndex), 500);  // the file's default
    EXPECT_EQ(RpiFault(100, *eo.shape), "RPI 100 ms is outside the range of Connection1 in the EDS (RPI 200 to 1000 ms)");
    EXPECT_FALSE(RpiFault(1000, *eo.shape));

    // With the points taken as any byte, an EDS's point outside 100..150 stays.
    GristelSettings wide = s;
    wide.toPoint = "198";
    ASSERT_TRUE(CorrectSettings(wide));
    EXPECT_EQ(wide.toPoint, "198");
    wide.edsConnection = 0;
    ASSERT_TRUE(CorrectSettings(wide));
    EXPECT_EQ(wide.toPoint, "150");

    struct Case {
        std::string entry;
        std::string fault;
    };
    const Case cases[] = {
        {"0x02010002, 0, 10000, 0, , 10000, 8, , ,, ,, \"In\", \"\", \"20 04 24 01 2C C6 2C 65\"",
         "Connection1 has no O->T data (input only or listen only): Gristel's connection sends 1 to 505 bytes"},
        {"0x04010002, 0, 10000, 600, , 10000, 8, , ,, ,, \"Big\", \"\", \"20 04 24 01 2C 64 2C 65\"",
         "Connection1's O->T size 600 is above Gristel's 505 bytes"},
        {"0x04010002, 0, 10000, 8, , 10000, 8, , ,, ,, \"Port\", \"\", \"01 00 20 04 24 01 2C 64 2C 65\"",
         "Connection1's path is not made of class, instance and connection point segments"},
        {"0x04010002, 0, 10000, 8, , 10000, 8, , ,, ,, \"Wide\", \"\", \"20 04 24 01 2D 00 2C 01 2C 65\"",
         "Connection1's path names point 300, which does not fit the one byte Gristel's Forward Open carries"},
        {"0x04010002, 0, 10000, 8, , 10000, 8, , ,, ,, \"One\", \"\", \"20 04 24 01 2C 65\"",
         "Connection1's path names no O->T and T->O connection points"},
        {"0x04010002, 0, 2000, 8, , 50000, 8, , ,, ,, \"Fast\", \"\", \"20 04 24 01 2C 64 2C 65\"",
         "Connection1's O->T and T->O RPI ranges have no whole millisecond in common"},
        {"0x04010002, 0, 50000, 8, , 50000, 8, , ,, ,, \"Fast\", \"\", \"20 04 24 01 2C 64 2C 65\"",
         "none of Gristel's RPIs (100, 200, 500, 1000 ms) lies in Connection1's range, RPI 50 to 50 ms"},
    };
    for (const Case& c : cases) {
        const auto r = ReadEds(WithConnections("[Connection Manager]\n Connection1 = " + c.entry + ";\n"));
        ASSERT_TRUE(r.file) << r.error.describe();
        const std::string text = ShapeFromEds(r.file->connections[0]).fault;
        EXPECT_EQ(text, c.fault) << c.entry;
    }
}

TEST(EdsSettings, IdentityDifferenceInWords)
{
    EdsIdentity eds;
    eds.vendorCode = 7;
    eds.productCode = 42;
    eds.majorRevision = 3;
    eds.minorRevision = 2;
    struct Case {
        ScannedIdentity device;
        std::optional<std::string> words;
    };
    const Case cases[] = {
        {{7, 42, 3, 9}, std::nullopt},  // another minor revision of the same major one
        {{7, 42, std::nullopt, std::nullopt}, std::nullopt},  // the device gave no revision
        {{1, 42, 3, 2}, "The device differs from its EDS: vendor ID 1 (EDS 7)"},
        {{1, 43, 4, 0}, "The device differs from its EDS: vendor ID 1 (EDS 7), product code 43 (EDS 42), major revision 4 (EDS 3)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdentityDifference(eds, c.device), c.words);
}
