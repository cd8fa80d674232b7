// PDOs decoded by the node's mapping: the map read from an EDS (COB-IDs with
// $NODEID, the predefined set where a communication object is missing, a switched-off
// PDO, a DCF's configured values), values by data type and by the mapped bit lengths
// (dummy entries skipped), short and long PDOs, and the mappings that cannot be used.
#include <gtest/gtest.h>

#include "canopen/core/network_lines.h"
#include "canopen/core/pdo_mapping.h"

using namespace brisel;
using canlink::makeMessage;

namespace {

std::string record(const std::string& index)
{
    return "[" + index + "]\nParameterName=" + index + "\nObjectType=0x9\n";
}

std::string var(const std::string& section, const std::string& name, const std::string& type,
                const std::string& value, const std::string& extra = {})
{
    return "[" + section + "]\nParameterName=" + name + "\nDataType=" + type + "\nAccessType=ro\nDefaultValue=" +
           value + "\n" + extra;
}

// The objects the mappings below point at.
const std::string kObjects =
    "[6000]\nParameterName=Digital input\nObjectType=0x8\nDataType=0x0005\nAccessType=ro\nPDOMapping=1\n"
    "CompactSubObj=8\n[6000Name]\nNrOfEntries=1\n1=Digital input 1\n" +
    var("2001", "Temperature", "0x0008", "0") + var("2002", "Status", "0x0001", "0") + record("6401") +
    var("6401sub1", "Analog input 1", "0x0003", "0");

const std::string kPdos =
    // TPDO1: an input byte, a dummy byte, a REAL32 (48 bits).
    record("1800") + var("1800sub1", "COB-ID", "0x0007", "$NODEID+0x180") + record("1A00") +
    var("1A00sub0", "Count", "0x0005", "3") + var("1A00sub1", "1", "0x0007", "0x60000108") +
    var("1A00sub2", "2", "0x0007", "0x00050008") + var("1A00sub3", "3", "0x0007", "0x20010020") +
    // TPDO2 switched off (bit 31 of its COB-ID).
    record("1801") + var("1801sub1", "COB-ID", "0x0007", "0x80000280+$NODEID") + record("1A01") +
    var("1A01sub0", "Count", "0x0005", "1") + var("1A01sub1", "1", "0x0007", "0x60000108") +
    // TPDO3 without its communication object: a 1-bit BOOLEAN, an UNSIGNED8 in 4 bits,
    // a 3-bit dummy, an INTEGER16 (its compact array names sub 2 "Digital input2").
    record("1A02") + var("1A02sub0", "Count", "0x0005", "4") + var("1A02sub1", "1", "0x0007", "0x20020001") +
    var("1A02sub2", "2", "0x0007", "0x60000204") + var("1A02sub3", "3", "0x0007", "0x00010003") +
    var("1A02sub4", "4", "0x0007", "0x64010110") +
    // RPDO1: an object the file does not describe; the DCF's value of the count wins.
    record("1600") + var("1600sub0", "Count", "0x0005", "0", "ParameterValue=1\n") +
    var("1600sub1", "1", "0x0007", "0x62000108") +
    // RPDO2 with nothing mapped: not decoded.
    record("1601") + var("1601sub0", "Count", "0x0005", "0");

EdsFile eds(const std::string& text)
{
    EdsRead r = readEds(text);
    EXPECT_TRUE(r.file) << r.error;
    return r.file ? *r.file : EdsFile{};
}

std::string line(const PdoMap& map, std::uint16_t id, std::initializer_list<std::uint8_t> data)
{
    return describedMonitorLine(makeMessage(id, data), &map);
}

}  // namespace

TEST(PdoMapping, TheMapFromAnEdsWithItsCobIdsForTheNode)
{
    const PdoMapRead r = pdoMapFromEds(eds(kObjects + kPdos), 0x05);
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
    ASSERT_EQ(r.map.pdos.size(), 3u);  // TPDO2 off, RPDO2 empty
    const Pdo* tpdo1 = r.map.find(0x185);
    ASSERT_TRUE(tpdo1);
    EXPECT_TRUE(tpdo1->transmit);
    EXPECT_EQ(tpdo1->number, 1u);
    EXPECT_EQ(tpdo1->bits(), 48u);
    ASSERT_EQ(tpdo1->objects.size(), 3u);
    EXPECT_EQ(tpdo1->objects[0].name, "Digital input 1");
    EXPECT_TRUE(tpdo1->objects[1].dummy);
    EXPECT_EQ(tpdo1->objects[2].name, "Temperature");
    EXPECT_EQ(tpdo1->objects[2].dataType, 0x0008);
    EXPECT_TRUE(r.map.find(0x385)) << "TPDO3 takes the predefined COB-ID";
    EXPECT_TRUE(r.map.find(0x205)) << "RPDO1 takes the predefined COB-ID";
    EXPECT_FALSE(r.map.find(0x285));

    // $NODEID stands for the node the map is made for.
    const PdoMapRead other = pdoMapFromEds(eds(kObjects + kPdos), 0x7F);
    EXPECT_TRUE(other.map.find(0x1FF));
    EXPECT_TRUE(other.map.find(0x3FF));
    EXPECT_FALSE(other.map.find(0x185));
    EXPECT_EQ(line(other.map, 0x1FF, {0x01, 0, 0, 0, 0, 0}),
              " 1ff         6         010000000000  TPDO1 node 7F: Digital input 1 = 0x01, Temperature = 0");
}

TEST(PdoMapping, PdosDecodedByTheirMapping)
{
    const PdoMap map = pdoMapFromEds(eds(kObjects + kPdos), 0x05).map;
    struct Case {
        std::uint16_t id;
        std::initializer_list<std::uint8_t> data;
        const char* line;
    };
    const Case cases[] = {
        // 23.5 as REAL32 is 41 BC 00 00, little-endian on the bus; the dummy byte AA is skipped.
        {0x185, {0x12, 0xAA, 0x00, 0x00, 0xBC, 0x41},
         " 185         6         12AA0000BC41  TPDO1 node 05: Digital input 1 = 0x12, Temperature = 23.5"},
        // Shorter than the mapping: what fits is decoded, the rest named, nothing read beyond.
        {0x185, {0x12, 0xAA, 0x00},
         " 185         3         12AA00  TPDO1 node 05: Digital input 1 = 0x12; only 3 of 6 bytes, no Temperature"},
        {0x185, {}, " 185         0           TPDO1 node 05: only 0 of 6 bytes, no Digital input 1, Temperature"},
        {0x185, {0x12, 0xAA, 0x00, 0x00, 0xBC, 0x41, 0x77},
         " 185         7         12AA0000BC4177  TPDO1 node 05: Digital input 1 = 0x12, Temperature = 23.5; 1 byte "
         "beyond the mapping"},
        // Bit fields: AB = 1010 1011: bit 0 the BOOLEAN, bits 1..4 = 0101, bits 5..7 a
        // dummy; then the INTEGER16 FFFE.
        {0x385, {0xAB, 0xFE, 0xFF},
         " 385         3         ABFEFF  TPDO3 node 05: Status = TRUE, Digital input2 = 0x05, Analog input 1 = -2"},
        {0x385, {0xAA, 0xFE},
         " 385         2         AAFE  TPDO3 node 05: Status = FALSE, Digital input2 = 0x05; only 2 of 3 bytes, "
         "no Analog input 1"},
        // An object the file does not describe: its index and hex.
        {0x205, {0x07}, " 205         1         07  RPDO1 node 05: 6200:01 = 07"},
        // Not in the map: described as without an EDS.
        {0x285, {0x01}, " 285         1         01  TPDO2 node 05"},
        {0x186, {0x01}, " 186         1         01  TPDO1 node 06"},
        {0x705, {0x05}, " 705         1         05  Heartbeat node 05: Operational"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line(map, c.id, c.data), c.line);
}

TEST(PdoMapping, MappingsThatCannotBeUsedAreSaidAndLeftOut)
{
    const std::string tpdo1 = record("1A00") + var("1A00sub0", "Count", "0x0005", "2");
    struct Case {
        std::string pdos;
        const char* problem;
    };
    const Case cases[] = {
        {tpdo1 + var("1A00sub1", "1", "0x0007", "0x60000140") + var("1A00sub2", "2", "0x0007", "0x20010020"),
         "TPDO1: maps 96 bits, more than the 64 of a CAN frame"},
        {tpdo1 + var("1A00sub1", "1", "0x0007", "0x60000108"),
         "TPDO1: 1A00:02 maps no object (an index, sub-index and length in bits)"},
        {tpdo1 + var("1A00sub1", "1", "0x0007", "0x60000108") + var("1A00sub2", "2", "0x0007", "0x60000200"),
         "TPDO1: 1A00:02 maps no object (an index, sub-index and length in bits)"},
        {record("1A00") + var("1A00sub0", "Count", "0x0005", "") ,
         "TPDO1: 1A00:00 (the number of mapped objects) is no number from 0 to 64"},
        {tpdo1 + var("1A00sub1", "1", "0x0007", "0x60000108") + var("1A00sub2", "2", "0x0007", "0x60000208") +
             record("1800") + var("1800sub1", "COB-ID", "0x0007", "0x20000185"),
         "TPDO1: a 29-bit COB-ID, which the converter does not carry"},
        {record("1A04") + var("1A04sub0", "Count", "0x0005", "1") + var("1A04sub1", "1", "0x0007", "0x60000108"),
         "TPDO5: 1804:01 (its COB-ID) is not in the file"},
        {record("1A00") + var("1A00sub0", "Count", "0x0005", "1") + var("1A00sub1", "1", "0x0007", "0x60000108") +
             record("1A01") + var("1A01sub0", "Count", "0x0005", "1") + var("1A01sub1", "1", "0x0007", "0x60000208") +
             record("1801") + var("1801sub1", "COB-ID", "0x0007", "$NODEID+0x180"),
         "TPDO2: COB-ID 185 is TPDO1's too"},
    };
    for (const Case& c : cases) {
        const PdoMapRead r = pdoMapFromEds(eds(kObjects + c.pdos), 0x05);
        ASSERT_EQ(r.problems.size(), 1u) << c.problem;
        EXPECT_EQ(r.problems[0], c.problem);
        // The PDO the problem names is kept out of the map.
        for (const Pdo& p : r.map.pdos)
            EXPECT_FALSE(std::string(c.problem).starts_with((p.transmit ? "TPDO" : "RPDO") + std::to_string(p.number) + ":"))
            << c.problem;
    }
}

// The mapping read from the node by SDO stands in for the file's: another order of
// objects, another COB-ID, more sub-indices than the file describes, a PDO the file
// does not map at all.
TEST(PdoMapping, ValuesReadFromTheNodeStandInForTheFiles)
{
    const PdoObjectValues read = {
        {pdoObjectKey(0x1A00, 0), 2},           {pdoObjectKey(0x1A00, 1), 0x20010020},
        {pdoObjectKey(0x1A00, 2), 0x60000108},  {pdoObjectKey(0x1800, 1), 0x190},
        {pdoObjectKey(0x1A02, 0), 5},           {pdoObjectKey(0x1A02, 5), 0x60000308},
        {pdoObjectKey(0x1A03, 0), 1},           {pdoObjectKey(0x1A03, 1), 0x62000108},
    };
    const PdoMapRead r = pdoMapFromEds(eds(kObjects + kPdos), 0x05, read);
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
    EXPECT_EQ(line(r.map, 0x190, {0x00, 0x00, 0xBC, 0x41, 0x12}),
              " 190         5         0000BC4112  TPDO1 node 05: Temperature = 23.5, Digital input 1 = 0x12");
    EXPECT_EQ(line(r.map, 0x185, {0x01}), " 185         1         01  TPDO1 node 05");
    EXPECT_EQ(line(r.map, 0x385, {0xAB, 0xFE, 0xFF, 0x07}),
              " 385         4         ABFEFF07  TPDO3 node 05: Status = TRUE, Digital input2 = 0x05, Analog input 1 = -2, "
              "Digital input3 = 0x07");
    EXPECT_EQ(line(r.map, 0x485, {0x09}), " 485         1         09  TPDO4 node 05: 6200:01 = 09");

    // A count read without its entries: the node's mapping is not complete yet, said.
    const PdoMapRead partial = pdoMapFromEds(eds(kObjects + kPdos), 0x05, {{pdoObjectKey(0x1A00, 0), 4}});
    ASSERT_EQ(partial.problems.size(), 1u);
    EXPECT_EQ(partial.problems[0], "TPDO1: 1A00:04 maps no object (an index, sub-index and length in bits)");
}
