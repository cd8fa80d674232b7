// The GSDML reader: the simulator's own file read in full, the value lists and data
// type lengths, XML it must take, and files it must refuse with the line at fault.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/testing/test_bytes.h"
#include "profinet/core/gsdml.h"
#include "profinet/core/xml_tree.h"

using namespace holvast;
using bb::test::Hex;

namespace {

std::string SimFile()
{
    std::ifstream in(HOLVAST_SIM_GSDML, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Gsdml Read(std::string_view text)
{
    auto r = ReadGsdml(text);
    if (auto* e = std::get_if<GsdmlError>(&r))
        ADD_FAILURE() << e->text();
    return std::holds_alternative<Gsdml>(r) ? std::get<Gsdml>(r) : Gsdml{};
}

// A minimal file around the given access point and module list bodies.
std::string Wrap(std::string_view daps, std::string_view modules = {}, std::string_view texts = {})
{
    return std::string("<?xml version=\"1.0\"?>\n<ISO15745Profile><ProfileBody>\n"
                       "<DeviceIdentity VendorID=\"0x1234\" DeviceID=\"0x5678\"/>\n"
                       "<ApplicationProcess>\n<DeviceAccessPointList>\n") +
           std::string(daps) + "</DeviceAccessPointList>\n<ModuleList>\n" + std::string(modules) +
           "</ModuleList>\n<ExternalTextList><PrimaryLanguage>\n" + std::string(texts) +
           "</PrimaryLanguage></ExternalTextList>\n</ApplicationProcess></ProfileBody></ISO15745Profile>\n";
}

constexpr std::string_view kDap =
    "<DeviceAccessPointItem ID=\"D\" ModuleIdentNumber=\"1\">"
    "<VirtualSubmoduleList><VirtualSubmoduleItem SubmoduleIdentNumber=\"1\"/></VirtualSubmoduleList>"
    "</DeviceAccessPointItem>\n";

}  // namespace

TEST(GsdmlReader, SimulatorFileInFull)
{
    const Gsdml g = Read(SimFile());
    EXPECT_EQ(g.vendorId, 0x002A);
    EXPECT_EQ(g.deviceId, 0x0101);
    EXPECT_EQ(g.vendorName, "Busbench Test Devices");
    EXPECT_EQ(g.infoText, "A PROFINET IO device for Holvast's tests");
    EXPECT_EQ(g.productName(), "Holvast Sim I/O");
    ASSERT_EQ(g.daps.size(), 2u);

    const GsdmlDap& dap = g.daps[0];
    EXPECT_EQ(dap.module.id, "DAP_1");
    EXPECT_EQ(dap.module.ident, 1u);
    EXPECT_EQ(dap.module.name, "Holvast Sim V1.0");
    EXPECT_EQ(dap.module.orderNumber, "BB-PN-SIM-1");
    EXPECT_EQ(dap.fixedInSlots, (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(dap.physicalSlots, (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
    ASSERT_EQ(dap.module.submodules.size(), 1u);
    EXPECT_EQ(dap.module.submodules[0].subslot, 1);
    EXPECT_EQ(dap.module.submodules[0].ident, 1u);
    ASSERT_TRUE(dap.interfaceSubmodule);
    EXPECT_EQ(dap.interfaceSubmodule->subslot, 0x8000);
    EXPECT_EQ(dap.interfaceSubmodule->ident, 0x8000u);
    EXPECT_EQ(dap.interfaceSubmodule->name, "X1");
    // Ports in subslot order, whatever order the file lists them in.
    ASSERT_EQ(dap.ports.size(), 2u);
    EXPECT_EQ(dap.ports[0].subslot, 0x8001);
    EXPECT_EQ(dap.ports[0].name, "X1 P1");
    EXPECT_EQ(dap.ports[1].subslot, 0x8002);
    EXPECT_EQ(dap.ports[1].ident, 0x8002u);

    const auto ids = [&](std::uint16_t slot) {
        std::vector<std::string> out;
        for (const auto* u : dap.modulesForSlot(slot))
            out.push_back(u->moduleId);
        return out;
    };
    EXPECT_EQ(ids(1), (std::vector<std::string>{"IDM_30", "IDM_31", "IDM_50"}));
    EXPECT_EQ(ids(2), (std::vector<std::string>{"IDM_30", "IDM_31", "IDM_40"}));
    EXPECT_EQ(ids(4), (std::vector<std::string>{"IDM_30", "IDM_31", "IDM_40", "IDM_50"}));  // UsedInSlots too
    EXPECT_TRUE(ids(5).empty());
    EXPECT_EQ(g.daps[1].useable("IDM_30")->fixedInSlots, (std::vector<std::uint16_t>{1}));

    ASSERT_EQ(g.modules.size(), 4u);
    const GsdmlModule* di = g.module("IDM_30");
    ASSERT_TRUE(di);
    EXPECT_EQ(di->name, "DI 8xLogicLevel");  // the primary language, not the German list
    EXPECT_EQ(di->ident, 0x30u);
    EXPECT_EQ(di->submodules[0].ident, 0x130u);
    EXPECT_EQ(di->submodules[0].inputLength(), 1);
    EXPECT_EQ(di->submodules[0].outputLength(), 0);
    EXPECT_EQ(di->submodules[0].inputs[0].name, "Inputs");

    const GsdmlModule* dout = g.moduleByIdent(0x31);
    ASSERT_TRUE(dout);
    ASSERT_EQ(dout->submodules[0].records.size(), 1u);
    const GsdmlParameterRecord& rec = dout->submodules[0].records[0];
    EXPECT_EQ(rec.index, 100);
    EXPECT_EQ(rec.name, "Output behaviour");
    // Const 01 00, the Bit at byte 1 bit 3 set, Unsigned16 500 big-endian at 2.
    EXPECT_EQ(rec.defaults, Hex("01 08 01 F4"));

    const GsdmlModule* aio = g.module("IDM_40");
    ASSERT_TRUE(aio);
    EXPECT_EQ(aio->name, "AI 2x16bit & AO 2x16bit");
    ASSERT_EQ(aio->submodules.size(), 2u);
    EXPECT_EQ(aio->submodules[0].subslot, 1);
    EXPECT_EQ(aio->submodules[0].inputLength(), 4);
    EXPECT_EQ(aio->submodules[1].subslot, 2);
    EXPECT_EQ(aio->submodules[1].outputLength(), 4);
    ASSERT_EQ(aio->submodules[1].records.size(), 1u);
    EXPECT_EQ(aio->submodules[1].records[0].index, 0x0101);
    // BitArea of 3 bits at bit 4 = 5, then Integer8 -2.
    EXPECT_EQ(aio->submodules[1].records[0].defaults, Hex("50 FE"));

    const GsdmlModule* gw = g.module("IDM_50");
    ASSERT_TRUE(gw);
    EXPECT_EQ(gw->submodules[0].inputLength(), 32);
    EXPECT_EQ(gw->submodules[0].outputLength(), 32);
}

TEST(GsdmlReader, ValueLists)
{
    struct Case {
        const char* text;
        std::optional<std::vector<std::uint16_t>> slots;
    };
    const Case cases[] = {
        {"0", std::vector<std::uint16_t>{0}},
        {"1..3", std::vector<std::uint16_t>{1, 2, 3}},
        {" 1 3  5..6 ", std::vector<std::uint16_t>{1, 3, 5, 6}},
        {"0x8001..0x8002", std::vector<std::uint16_t>{0x8001, 0x8002}},
        {"", std::vector<std::uint16_t>{}},
        {"3..1", std::nullopt},
        {"1..", std::nullopt},
        {"a", std::nullopt},
        {"65536", std::nullopt},
        {"0..65535", std::nullopt},  // more slots than a device has
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseValueList(c.text), c.slots) << c.text;
}

TEST(GsdmlReader, DataTypeLengths)
{
    EXPECT_EQ(DataTypeLength("Unsigned8", 0), 1);
    EXPECT_EQ(DataTypeLength("Integer16", 0), 2);
    EXPECT_EQ(DataTypeLength("Float32", 0), 4);
    EXPECT_EQ(DataTypeLength("Float32+Unsigned8", 0), 5);
    EXPECT_EQ(DataTypeLength("Unsigned64", 0), 8);
    EXPECT_EQ(DataTypeLength("OctetString", 12), 12);
    EXPECT_EQ(DataTypeLength("VisibleString", 0), 0);  // a string needs its Length
    EXPECT_EQ(DataTypeLength("Unsigned7", 0), 0);
}

TEST(GsdmlReader, XmlFormsItTakes)
{
    // BOM, DOCTYPE with an internal subset, comments, CDATA, prefixes, single quotes,
    // character references, attributes across lines.
    const std::string text =
        "\xEF\xBB\xBF<?xml version='1.0'?>\n<!DOCTYPE x [ <!ENTITY a \"b>\"> ]>\n<!-- <DeviceIdentity> -->\n"
        "<g:ISO15745Profile xmlns:g='urn:x'><g:ProfileBody><![CDATA[ <ModuleList> ]]>\n"
        "<g:DeviceIdentity VendorID='0x00FF'\n DeviceID=\"7\"/><ApplicationProcess><DeviceAccessPointList>"
        "<DeviceAccessPointItem ID='D' ModuleIdentNumber='1'><ModuleInfo><Name TextId='n'/></ModuleInfo>"
        "<VirtualSubmoduleList><VirtualSubmoduleItem SubmoduleIdentNumber='1'/></VirtualSubmoduleList>"
        "</DeviceAccessPointItem></DeviceAccessPointList><ExternalTextList><PrimaryLanguage>"
        "<Text TextId='n' Value='A &lt;&#x42;&gt; &#228;&quot;'/></PrimaryLanguage></ExternalTextList>"
        "</ApplicationProcess></g:ProfileBody></g:ISO15745Profile>\n";
    const Gsdml g = Read(text);
    EXPECT_EQ(g.vendorId, 0xFF);
    EXPECT_EQ(g.deviceId, 7);
    ASSERT_EQ(g.daps.size(), 1u);
    EXPECT_EQ(g.daps[0].module.name, "A <B> \xC3\xA4\"");
    EXPECT_EQ(g.productName(), g.daps[0].module.name);
}

TEST(GsdmlReader, ErrorsNameTheLine)
{
    struct Case {
        std::string text;
        int line;
        std::string what;
    };
    const std::string dap = std::string(kDap);
    const Case cases[] = {
        {"<a>\n<b>\n</a>", 3, "end tag </a> does not close <b>"},
        {"<a>\n<b x='1'>\n", 2, "<b> of line 2 is not closed"},
        {"<a>\n<b x=1/></a>", 2, "quoted value expected for attribute x"},
        {"<a>\n\n<b x='&nbsp;'/></a>", 3, "unknown entity &nbsp;"},
        {"<a/>\n<b/>", 2, "content after the root element"},
        {"", 1, "no root element"},
        {"<Other/>", 1, "<ISO15745Profile> expected as the root element, found <Other>"},
        {Wrap("<DeviceAccessPointItem ID=\"D\">\n</DeviceAccessPointItem>\n"), 6,
         "attribute ModuleIdentNumber missing in <DeviceAccessPointItem>"},
        {Wrap(""), 5, "no DeviceAccessPointItem"},
        {Wrap(dap, "<ModuleItem ID=\"M\" ModuleIdentNumber=\"0x1G\"/>\n"), 9,
         "ModuleIdentNumber \"0x1G\" is not a number up to 4294967295"},
        {Wrap(dap, "<ModuleItem ID=\"M\" ModuleIdentNumber=\"2\"><ModuleInfo>\n<Name TextId=\"gone\"/>"
                   "</ModuleInfo></ModuleItem>\n"),
         10, "text \"gone\" is not in the primary language's text list"},
        {Wrap(dap, "<ModuleItem ID=\"M\" ModuleIdentNumber=\"2\"><VirtualSubmoduleList>"
                   "<VirtualSubmoduleItem SubmoduleIdentNumber=\"1\"><IOData><Input>\n"
                   "<DataItem DataType=\"VisibleString\"/></Input></IOData></VirtualSubmoduleItem>"
                   "</VirtualSubmoduleList></ModuleItem>\n"),
         10, "data type \"VisibleString\" has no known length"},
        {Wrap(dap, "<ModuleItem ID=\"M\" ModuleIdentNumber=\"2\"><VirtualSubmoduleList>"
                   "<VirtualSubmoduleItem SubmoduleIdentNumber=\"1\"><RecordDataList>"
                   "<ParameterRecordDataItem Index=\"1\" Length=\"2\">\n"
                   "<Ref DataType=\"Unsigned16\" ByteOffset=\"1\" DefaultValue=\"1\"/>"
                   "</ParameterRecordDataItem></RecordDataList></VirtualSubmoduleItem>"
                   "</VirtualSubmoduleList></ModuleItem>\n"),
         10, "a Unsigned16 at 1 reaches beyond the record's Length"},
        {Wrap(dap, "<ModuleItem ID=\"M\" ModuleIdentNumber=\"2\"><VirtualSubmoduleList>"
                   "<VirtualSubmoduleItem SubmoduleIdentNumber=\"1\"><RecordDataList>"
                   "<ParameterRecordDataItem Index=\"1\" Length=\"2\">\n"
                   "<Const Data=\"0x01,0x02,0x03\"/>"
                   "</ParameterRecordDataItem></RecordDataList></VirtualSubmoduleItem>"
                   "</VirtualSubmoduleList></ModuleItem>\n"),
         10, "Const data reaches beyond the record's Length"},
        {Wrap("<DeviceAccessPointItem ID=\"D\" ModuleIdentNumber=\"1\">"
              "<VirtualSubmoduleList><VirtualSubmoduleItem SubmoduleIdentNumber=\"1\"/></VirtualSubmoduleList>\n"
              "<UseableModules><ModuleItemRef ModuleItemTarget=\"X\" AllowedInSlots=\"1\"/></UseableModules>"
              "</DeviceAccessPointItem>\n"),
         7, "module X is not in the ModuleList"},
        {Wrap("<DeviceAccessPointItem ID=\"D\" ModuleIdentNumber=\"1\" FixedInSlots=\"0\" PhysicalSlots=\"0..x\">"
              "</DeviceAccessPointItem>\n"),
         6, "PhysicalSlots \"0..x\" is not a list of numbers and ranges"},
    };
    for (const Case& c : cases) {
        auto r = ReadGsdml(c.text);
        ASSERT_TRUE(std::holds_alternative<GsdmlError>(r)) << c.what;
        const GsdmlError& e = std::get<GsdmlError>(r);
        EXPECT_EQ(e.what, c.what);
        EXPECT_EQ(e.line, c.line) << c.what;
    }
    EXPECT_EQ((GsdmlError{12, "x"}).text(), "line 12: x");
}

TEST(GsdmlReader, NestingBeyondTheLimitIsRefused)
{
    std::string deep;
    for (std::size_t i = 0; i <= kMaxXmlDepth; ++i)
        deep += "<a>";
    auto r = ReadXmlTree(deep);
    ASSERT_TRUE(std::holds_alternative<XmlError>(r));
    EXPECT_EQ(std::get<XmlError>(r).what, "elements nested too deeply");
}
