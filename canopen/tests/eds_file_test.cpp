// Reading EDS and DCF files: a file with what real ones contain (comments, odd case,
// blanks, CR LF, compact arrays, $NODEID, a DCF's node-ID and configured values), and
// the faults that leave the dictionary unclear, each named by its line.
#include <gtest/gtest.h>

#include "canopen/core/eds_file.h"

using namespace brisel;

namespace {

// Written as real files are: comments of both kinds, keys in any case, blanks around
// '=', CR LF line ends, a byte order mark, unknown sections and keys.
const char* const kEds =
    "\xEF\xBB\xBF; made by a tool\r\n"
    "[FileInfo]\r\n"
    "FileName=node.eds\r\n"
    "\r\n"
    "[MandatoryObjects]\r\n"
    "SupportedObjects=2\r\n"
    "1=0x1000\r\n"
    "2=0x1018\r\n"
    "# another kind of comment\r\n"
    "[1000]\r\n"
    "ParameterName=Device type\r\n"
    "ObjectType=0x7\r\n"
    "DataType=0x0007\r\n"
    "AccessType=RO\r\n"
    "DefaultValue=0x00000191\r\n"
    "ObjFlags=0\r\n"
    "[1018]\r\n"
    "ParameterName=Identity object\r\n"
    "ObjectType=0x9\r\n"
    "SubNumber=2\r\n"
    "[1018SUB1]\r\n"
    "parametername = Vendor-ID  \r\n"
    "DATATYPE=7\r\n"
    "accesstype=ro\r\n"
    "[1018sub0]\r\n"
    "ParameterName=Highest sub-index supported\r\n"
    "DataType=0x0005\r\n"
    "AccessType=ro\r\n"
    "DefaultValue=1\r\n"
    "[1400sub1]\r\n"
    "ParameterName=COB-ID used by RPDO\r\n"
    "DataType=0x0007\r\n"
    "AccessType=rw\r\n"
    "DefaultValue=$NODEID+0x200\r\n"
    "ParameterValue=0x205\r\n"
    "[2000]\r\n"
    "ParameterName=Set point\r\n"
    "DataType=0x0002\r\n"
    "AccessType=rww\r\n"
    "PDOMapping=1\r\n"
    "LowLimit=-100\r\n"
    "HighLimit=100\r\n"
    "[6200]\r\n"
    "ParameterName=Digital output\r\n"
    "ObjectType=8\r\n"
    "DataType=0x0005\r\n"
    "AccessType=wo\r\n"
    "CompactSubObj=2\r\n"
    "[6200Name]\r\n"
    "NrOfEntries=1\r\n"
    "1=Output 1\r\n"
    "[DeviceComissioning]\r\n"
    "NodeID=0x05\r\n"
    "[Comments]\r\n"
    "Lines=0\r\n";

}  // namespace

TEST(EdsFile, ReadsObjectsSubObjectsCompactArraysAndTheDcfNode)
{
    const EdsRead r = readEds(kEds);
    ASSERT_TRUE(r.file) << r.error;
    const EdsFile& f = *r.file;
    std::vector<std::string> listed;
    for (const EdsEntry& e : f.entries) {
        char where[16];
        std::snprintf(where, sizeof where, "%04X:%02X ", e.index, e.subIndex);
        listed.push_back(where + e.name);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"1000:00 Device type", "1018:00 Highest sub-index supported",
                                                "1018:01 Vendor-ID", "1400:01 COB-ID used by RPDO",
                                                "2000:00 Set point", "6200:00 NrOfObjects", "6200:01 Output 1",
                                                "6200:02 Digital output2"}));
    EXPECT_EQ(f.nodeId, 5);

    const EdsEntry* device = f.find(0x1000, 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->dataType, 0x0007);
    EXPECT_EQ(device->access, EdsAccess::ReadOnly);
    EXPECT_EQ(device->defaultValue, "0x00000191");
    EXPECT_EQ(device->line, 10);
    EXPECT_FALSE(device->writable());

    const EdsEntry* vendor = f.find(0x1018, 1);
    ASSERT_NE(vendor, nullptr);
    EXPECT_EQ(vendor->name, "Vendor-ID");  // blanks around '=' and at the end are not part of it
    EXPECT_EQ(vendor->dataType, 7);

    const EdsEntry* cobId = f.find(0x1400, 1);
    ASSERT_NE(cobId, nullptr);
    EXPECT_EQ(edsNumber(cobId->defaultValue, f.nodeId), 0x205u);
    EXPECT_EQ(cobId->parameterValue, "0x205");

    const EdsEntry* setPoint = f.find(0x2000, 0);
    ASSERT_NE(setPoint, nullptr);
    EXPECT_TRUE(setPoint->pdoMapping);
    EXPECT_TRUE(setPoint->writable() && setPoint->readable());
    EXPECT_EQ(setPoint->lowLimit, "-100");
    EXPECT_EQ(setPoint->highLimit, "100");

    const EdsEntry* output = f.find(0x6200, 2);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->access, EdsAccess::WriteOnly);
    EXPECT_FALSE(output->readable());
    EXPECT_EQ(f.find(0x6200, 0)->defaultValue, "2");
    EXPECT_EQ(f.find(0x6200, 3), nullptr);
}

TEST(EdsFile, NumbersAndAccessTypesAsTheStandardWritesThem)
{
    EXPECT_EQ(edsNumber("0x1A"), 0x1Au);
    EXPECT_EQ(edsNumber("017"), 15u);  // octal
    EXPECT_EQ(edsNumber("0"), 0u);
    EXPECT_EQ(edsNumber(" 42 "), 42u);
    EXPECT_EQ(edsNumber("$NODEID+0x180", 5), 0x185u);
    EXPECT_EQ(edsNumber("0x600+$nodeid", 0x7F), 0x67Fu);
    EXPECT_EQ(edsNumber("$NODEID+0x180"), std::nullopt);  // no node known
    EXPECT_EQ(edsNumber("0x"), std::nullopt);
    EXPECT_EQ(edsNumber("12abc"), std::nullopt);
    EXPECT_EQ(edsNumber("0x180+"), std::nullopt);
    EXPECT_EQ(edsAccess("CONST"), EdsAccess::Constant);
    EXPECT_EQ(edsAccess("rwr"), EdsAccess::ReadWrite);
    EXPECT_EQ(edsAccess("r"), std::nullopt);
}

TEST(EdsFile, FaultsAreNamedByTheirLine)
{
    const struct {
        const char* what;
        const char* text;
        const char* error;
    } cases[] = {
        {"no data type", "[1000]\nParameterName=Device type\nAccessType=ro\n", "line 1: [1000] has no DataType"},
        {"no name", "; c\n\n[1018sub1]\nDataType=7\nAccessType=ro\n", "line 3: [1018sub1] has no ParameterName"},
        {"no access type in a compact array", "[6000]\nParameterName=In\nObjectType=8\nDataType=5\nCompactSubObj=4\n",
         "line 1: [6000] has no AccessType"},
        {"a wrong access type", "[1000]\nParameterName=Device type\nDataType=7\nAccessType=read\n",
         "line 4: AccessType \"read\" is none of ro, wo, rw, rwr, rww, const"},
        {"a data type that is no number", "[1000]\nParameterName=D\nDataType=UNSIGNED32\nAccessType=ro\n",
         "line 3: DataType \"UNSIGNED32\" is not a data type index"},
        {"a line that is nothing", "[1000]\nParameterName=D\nthis is not a key\n",
         "line 3: neither a [section], a key=value line nor a comment"},
        {"an open section name", "[1000\n", "line 1: a section name needs its closing ']'"},
        {"a key before any section", "ParameterName=D\n", "line 1: a key before the first [section]"},
        {"a section twice", "[1000]\nParameterName=D\nDataType=7\nAccessType=ro\n[1000]\n",
         "line 5: [1000] is given twice (first on line 1)"},
        {"listed without a section", "[OptionalObjects]\nSupportedObjects=1\n1=0x1008\n",
         "line 3: object 1008 is listed but has no [1008] section"},
        {"a sub-index that is none", "[1018subX]\n", "line 1: [1018subX] names no sub-index"},
        {"a DCF node out of range", "[DeviceComissioning]\nNodeID=128\n", "line 2: NodeID \"128\" is not 1 to 127"},
        {"a compact sub-object with a section too",
         "[6000]\nParameterName=In\nObjectType=8\nDataType=5\nAccessType=ro\nCompactSubObj=2\n"
         "[6000sub1]\nParameterName=In 1\nDataType=5\nAccessType=ro\n",
         "line 7: 6000:01 is described twice"},
        {"a PDO mapping of 2", "[1000]\nParameterName=D\nDataType=7\nAccessType=ro\nPDOMapping=2\n",
         "line 5: PDOMapping \"2\" is not 0 or 1"},
    };
    for (const auto& c : cases) {
        const EdsRead r = readEds(c.text);
        EXPECT_FALSE(r.file) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
    // Empty files and files of comments only describe no objects; that is no fault.
    EXPECT_TRUE(readEds("").file);
    EXPECT_TRUE(readEds("; nothing\n").file->entries.empty());
}
