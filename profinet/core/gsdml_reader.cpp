// GSDML through the XML tree: the text list of the primary language first (names
// may be referenced before the list), then the identity, the modules and the
// access points. Every error names the line of the element it is about.
#include <algorithm>
#include <charconv>
#include <map>

#include "profinet/core/gsdml.h"
#include "profinet/core/xml_tree.h"

namespace holvast {

std::uint16_t GsdmlSubmodule::inputLength() const
{
    unsigned n = 0;
    for (const auto& d : inputs)
        n += d.length;
    return std::uint16_t(n);
}

std::uint16_t GsdmlSubmodule::outputLength() const
{
    unsigned n = 0;
    for (const auto& d : outputs)
        n += d.length;
    return std::uint16_t(n);
}

std::vector<const GsdmlUseableModule*> GsdmlDap::modulesForSlot(std::uint16_t slot) const
{
    std::vector<const GsdmlUseableModule*> out;
    const auto has = [slot](const std::vector<std::uint16_t>& v) {
        return std::find(v.begin(), v.end(), slot) != v.end();
    };
    for (const auto& u : useableModules)
        if (has(u.allowedInSlots) || has(u.fixedInSlots) || has(u.usedInSlots))
            out.push_back(&u);
    return out;
}

const GsdmlUseableModule* GsdmlDap::useable(std::string_view moduleId) const
{
    for (const auto& u : useableModules)
        if (u.moduleId == moduleId)
            return &u;
    return nullptr;
}

const GsdmlDap* Gsdml::dap(std::string_view id) const
{
    for (const auto& d : daps)
        if (d.module.id == id)
            return &d;
    return nullptr;
}

const GsdmlModule* Gsdml::module(std::string_view id) const
{
    for (const auto& m : modules)
        if (m.id == id)
            return &m;
    return nullptr;
}

const GsdmlModule* Gsdml::moduleByIdent(std::uint32_t ident) const
{
    for (const auto& m : modules)
        if (m.ident == ident)
            return &m;
    return nullptr;
}

std::string Gsdml::productName() const
{
    if (!productFamily.empty())
        return productFamily;
    return daps.empty() ? std::string() : daps.front().module.name;
}

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Decimal, or hexadecimal with 0x; the whole text.
std::optional<std::uint64_t> Number(std::string_view s)
{
    s = Trim(s);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<std::int64_t> SignedNumber(std::string_view s)
{
    s = Trim(s);
    if (!s.empty() && s.front() == '-') {
        const auto v = Number(s.substr(1));
        if (!v || *v > std::uint64_t(1) << 62)
            return std::nullopt;
        return -std::int64_t(*v);
    }
    const auto v = Number(s);
    if (!v || *v > std::uint64_t(1) << 62)
        return std::nullopt;
    return std::int64_t(*v);
}

struct Failure {
    GsdmlError error;
};

class GsdmlWalk {
public:
    Gsdml run(const XmlElement& root)
    {
        if (root.name != "ISO15745Profile")
            fail(root, "<ISO15745Profile> expected as the root element, found <" + root.name + ">");
        const XmlElement& body = need(root, "ProfileBody");
        readTexts(body);
        readIdentity(need(body, "DeviceIdentity"));
        if (const XmlElement* function = body.child("DeviceFunction"))
            if (const XmlElement* family = function->child("Family"))
                m_gsdml.productFamily = optionalAttr(*family, "ProductFamily");
        const XmlElement& app = need(body, "ApplicationProcess");
        if (const XmlElement* list = app.child("ModuleList"))
            for (const XmlElement& m : list->children)
                if (m.name == "ModuleItem")
                    m_gsdml.modules.push_back(readModule(m));
        const XmlElement& daps = need(app, "DeviceAccessPointList");
        for (const XmlElement& d : daps.children)
            if (d.name == "DeviceAccessPointItem")
                m_gsdml.daps.push_back(readDap(d));
        if (m_gsdml.daps.empty())
            fail(daps, "no DeviceAccessPointItem");
        return std::move(m_gsdml);
    }

private:
    [[noreturn]] static void fail(const XmlElement& e, std::string what) { throw Failure{{e.line, std::move(what)}}; }

    static const XmlElement& need(const XmlElement& parent, std::string_view name)
    {
        if (const XmlElement* c = parent.child(name))
            return *c;
        fail(parent, "<" + std::string(name) + "> missing in <" + parent.name + ">");
    }

    static const std::string& attr(const XmlElement& e, std::string_view name)
    {
        if (const std::string* v = e.attribute(name))
            return *v;
        fail(e, "attribute " + std::string(name) + " missing in <" + e.name + ">");
    }

    static std::string optionalAttr(const XmlElement& e, std::string_view name)
    {
        const std::string* v = e.attribute(name);
        return v ? *v : std::string();
    }

    static std::uint64_t number(const XmlElement& e, std::string_view name, std::uint64_t max)
    {
        const std::string& text = attr(e, name);
        const auto v = Number(text);
        if (!v || *v > max)
            fail(e, std::string(name) + " \"" + text + "\" is not a number up to " + std::to_string(max));
        return *v;
    }

    static std::uint64_t numberOr(const XmlElement& e, std::string_view name, std::uint64_t max, std::uint64_t dflt)
    {
        return e.attribute(name) ? number(e, name, max) : dflt;
    }

    static std::vector<std::uint16_t> slots(const XmlElement& e, std::string_view name)
    {
        const std::string* text = e.attribute(name);
        if (!text)
            return {};
        auto v = ParseValueList(*text);
        if (!v)
            fail(e, std::string(name) + " \"" + *text + "\" is not a list of numbers and ranges");
        return *v;
    }

    void readTexts(const XmlElement& body)
    {
        const XmlElement* app = body.child("ApplicationProcess");
        const XmlElement* list = app ? app->child("ExternalTextList") : nullptr;
        const XmlElement* primary = list ? list->child("PrimaryLanguage") : nullptr;
        if (!primary)
            return;
        for (const XmlElement& t : primary->children)
            if (t.name == "Text")
                m_texts[attr(t, "TextId")] = attr(t, "Value");
    }

    std::string text(const XmlElement& e, std::string_view idAttribute = "TextId") const
    {
        const std::string& id = attr(e, idAttribute);
        const auto it = m_texts.find(id);
        if (it == m_texts.end())
            fail(e, "text \"" + id + "\" is not in the primary language's text list");
        return it->second;
    }

    // The Name of a ModuleInfo (or of the item itself).
    std::string infoName(const XmlElement& item) const
    {
        if (const XmlElement* info = item.child("ModuleInfo"))
            if (const XmlElement* name = info->child("Name"))
                return text(*name);
        if (item.attribute("TextId"))
            return text(item);
        return {};
    }

    void readIdentity(const XmlElement& id)
    {
        m_gsdml.vendorId = std::uint16_t(number(id, "VendorID", 0xFFFF));
        m_gsdml.deviceId = std::uint16_t(number(id, "DeviceID", 0xFFFF));
        if (const XmlElement* v = id.child("VendorName"))
            m_gsdml.vendorName = attr(*v, "Value");
        if (const XmlElement* info = id.child("InfoText"))
            m_gsdml.infoText = text(*info);
    }

    GsdmlModule readModule(const XmlElement& m)
    {
        GsdmlModule out;
        out.id = attr(m, "ID");
        out.ident = std::uint32_t(number(m, "ModuleIdentNumber", 0xFFFFFFFF));
        out.name = infoName(m);
        if (const XmlElement* info = m.child("ModuleInfo"))
            if (const XmlElement* order = info->child("OrderNumber"))
                out.orderNumber = optionalAttr(*order, "Value");
        if (const XmlElement* list = m.child("VirtualSubmoduleList"))
            for (const XmlElement& s : list->children)
                if (s.name == "VirtualSubmoduleItem")
                    out.submodules.push_back(readSubmodule(s, std::uint16_t(out.submodules.size() + 1)));
        if (out.submodules.empty())
            fail(m, "module " + out.id + " has no VirtualSubmoduleItem");
        for (std::size_t i = 0; i < out.submodules.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (out.submodules[i].subslot == out.submodules[j].subslot)
                    fail(m, "module " + out.id + " has two submodules in subslot " +
                                std::to_string(out.submodules[i].subslot));
        return out;
    }

    GsdmlSubmodule readSubmodule(const XmlElement& s, std::uint16_t defaultSubslot)
    {
        GsdmlSubmodule out;
        out.id = optionalAttr(s, "ID");
        out.ident = std::uint32_t(number(s, "SubmoduleIdentNumber", 0xFFFFFFFF));
        out.subslot = defaultSubslot;
        if (s.attribute("FixedInSubslots")) {
            const auto fixed = slots(s, "FixedInSubslots");
            if (fixed.empty())
                fail(s, "FixedInSubslots is empty");
            out.subslot = fixed.front();
        }
        out.name = infoName(s);
        if (const XmlElement* io = s.child("IOData")) {
            out.iopsLength = std::uint8_t(numberOr(*io, "IOPS_Length", 1, 1));
            out.iocsLength = std::uint8_t(numberOr(*io, "IOCS_Length", 1, 1));
            if (const XmlElement* in = io->child("Input"))
                out.inputs = dataItems(*in);
            if (const XmlElement* o = io->child("Output"))
                out.outputs = dataItems(*o);
            if (out.inputLength() > 1440 || out.outputLength() > 1440)
                fail(*io, "more cyclic data than a frame carries");
        }
        if (const XmlElement* records = s.child("RecordDataList"))
            for (const XmlElement& r : records->children)
                if (r.name == "ParameterRecordDataItem")
                    out.records.push_back(readRecord(r));
        return out;
    }

    std::vector<GsdmlDataItem> dataItems(const XmlElement& list) const
    {
        std::vector<GsdmlDataItem> out;
        for (const XmlElement& d : list.children) {
            if (d.name != "DataItem")
                continue;
            GsdmlDataItem item;
            item.dataType = attr(d, "DataType");
            item.length = DataTypeLength(item.dataType, std::uint16_t(numberOr(d, "Length", 1440, 0)));
            if (item.length == 0)
                fail(d, "data type \"" + item.dataType + "\" has no known length");
            if (d.attribute("TextId"))
                item.name = text(d);
            out.push_back(std::move(item));
        }
        return out;
    }

    GsdmlParameterRecord readRecord(const XmlElement& r) const
    {
        GsdmlParameterRecord out;
        out.index = std::uint16_t(number(r, "Index", 0xFFFF));
        out.defaults.assign(number(r, "Length", 0xFFFF), 0);
        if (const XmlElement* name = r.child("Name"))
            out.name = text(*name);
        for (const XmlElement& c : r.children) {
            if (c.name == "Const")
                applyConst(c, out.defaults);
            else if (c.name == "Ref")
                applyRef(c, out.defaults);
        }
        return out;
    }

    static void applyConst(const XmlElement& c, std::vector<std::uint8_t>& bytes)
    {
        std::size_t offset = numberOr(c, "ByteOffset", 0xFFFF, 0);
        std::string_view data = attr(c, "Data");
        while (!data.empty()) {
            const std::size_t comma = data.find(',');
            const std::string_view item = data.substr(0, comma);
            const auto v = Number(item);
            if (!v || *v > 0xFF)
                fail(c, "Const data \"" + std::string(Trim(item)) + "\" is not a byte");
            if (offset >= bytes.size())
                fail(c, "Const data reaches beyond the record's Length");
            bytes[offset++] = std::uint8_t(*v);
            data = comma == std::string_view::npos ? std::string_view() : data.substr(comma + 1);
        }
    }

    static void applyRef(const XmlElement& r, std::vector<std::uint8_t>& bytes)
    {
        const std::string& type = attr(r, "DataType");
        const std::size_t offset = number(r, "ByteOffset", 0xFFFF);
        const std::string& dflt = attr(r, "DefaultValue");
        const auto value = SignedNumber(dflt);
        if (!value)
            fail(r, "DefaultValue \"" + dflt + "\" is not a number");
        if (type == "Bit" || type == "BitArea") {
            const unsigned bit = unsigned(numberOr(r, "BitOffset", 7, 0));
            const unsigned width = type == "Bit" ? 1 : unsigned(numberOr(r, "BitLength", 15, 1));
            if (bit + width > 16 || (bit + width > 8 && offset + 1 >= bytes.size()) || offset >= bytes.size())
                fail(r, "bits reach beyond the record's Length");
            // Bits count from the least significant bit of the byte at ByteOffset; a
            // wider area goes on into the byte before it (big-endian).
            const unsigned mask = (1u << width) - 1;
            const unsigned field = (unsigned(*value) & mask) << bit;
            const bool wide = bit + width > 8;
            unsigned word = wide ? unsigned(bytes[offset] << 8 | bytes[offset + 1]) : bytes[offset];
            word = (word & ~(mask << bit)) | field;
            if (wide) {
                bytes[offset] = std::uint8_t(word >> 8);
                bytes[offset + 1] = std::uint8_t(word);
            } else {
                bytes[offset] = std::uint8_t(word);
            }
            return;
        }
        const std::uint16_t width = DataTypeLength(type, 0);
        if (width == 0 || width > 8)
            fail(r, "data type \"" + type + "\" cannot carry a default value");
        if (offset + width > bytes.size())
            fail(r, "a " + type + " at " + std::to_string(offset) + " reaches beyond the record's Length");
        std::uint64_t v = std::uint64_t(*value);
        for (int i = width - 1; i >= 0; --i, v >>= 8)
            bytes[offset + std::size_t(i)] = std::uint8_t(v);
    }

    GsdmlSubmodule systemSubmodule(const XmlElement& s) const
    {
        GsdmlSubmodule out;
        out.id = optionalAttr(s, "ID");
        out.ident = std::uint32_t(number(s, "SubmoduleIdentNumber", 0xFFFFFFFF));
        out.subslot = std::uint16_t(number(s, "SubslotNumber", 0xFFFF));
        if (s.attribute("TextId"))
            out.name = text(s);
        return out;
    }

    GsdmlDap readDap(const XmlElement& d)
    {
        GsdmlDap out;
        out.module.id = attr(d, "ID");
        out.module.ident = std::uint32_t(number(d, "ModuleIdentNumber", 0xFFFFFFFF));
        out.module.name = infoName(d);
        if (const XmlElement* info = d.child("ModuleInfo"))
            if (const XmlElement* order = info->child("OrderNumber"))
                out.module.orderNumber = optionalAttr(*order, "Value");
        out.fixedInSlots = slots(d, "FixedInSlots");
        if (out.fixedInSlots.empty())
            out.fixedInSlots = {0};
        out.physicalSlots = slots(d, "PhysicalSlots");
        if (const XmlElement* list = d.child("VirtualSubmoduleList"))
            for (const XmlElement& s : list->children)
                if (s.name == "VirtualSubmoduleItem")
                    out.module.submodules.push_back(readSubmodule(s, std::uint16_t(out.module.submodules.size() + 1)));
        if (out.module.submodules.empty())
            fail(d, "access point " + out.module.id + " has no VirtualSubmoduleItem");
        if (const XmlElement* system = d.child("SystemDefinedSubmoduleList")) {
            for (const XmlElement& s : system->children) {
                if (s.name == "InterfaceSubmoduleItem")
                    out.interfaceSubmodule = systemSubmodule(s);
                else if (s.name == "PortSubmoduleItem")
                    out.ports.push_back(systemSubmodule(s));
            }
        }
        std::sort(out.ports.begin(), out.ports.end(),
                  [](const GsdmlSubmodule& a, const GsdmlSubmodule& b) { return a.subslot < b.subslot; });
        if (const XmlElement* useable = d.child("UseableModules")) {
            for (const XmlElement& ref : useable->children) {
                if (ref.name != "ModuleItemRef")
                    continue;
                GsdmlUseableModule u;
                u.moduleId = attr(ref, "ModuleItemTarget");
                if (!m_gsdml.module(u.moduleId))
                    fail(ref, "module " + u.moduleId + " is not in the ModuleList");
                u.allowedInSlots = slots(ref, "AllowedInSlots");
                u.fixedInSlots = slots(ref, "FixedInSlots");
                u.usedInSlots = slots(ref, "UsedInSlots");
                out.useableModules.push_back(std::move(u));
            }
        }
        return out;
    }

    Gsdml m_gsdml;
    std::map<std::string, std::string, std::less<>> m_texts;
};

}  // namespace

std::optional<std::vector<std::uint16_t>> ParseValueList(std::string_view text)
{
    std::vector<std::uint16_t> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view item = text.substr(pos, end - pos);
        const std::size_t dots = item.find("..");
        const auto first = Number(item.substr(0, dots));
        const auto last = dots == std::string_view::npos ? first : Number(item.substr(dots + 2));
        if (!first || !last || *first > *last || *last > 0xFFFF || *last - *first > 0x7FFF)
            return std::nullopt;
        for (std::uint64_t v = *first; v <= *last; ++v)
            out.push_back(std::uint16_t(v));
        pos = end;
    }
    return out;
}

std::uint16_t DataTypeLength(std::string_view t, std::uint16_t givenLength)
{
    struct Fixed {
        std::string_view type;
        std::uint16_t length;
    };
    static constexpr Fixed kFixed[] = {
        {"Integer8", 1},         {"Unsigned8", 1},      {"Unsigned8_S", 1},     {"Integer16", 2},
        {"Unsigned16", 2},       {"Unsigned16_S", 2},   {"Integer32", 4},       {"Unsigned32", 4},
        {"Float32", 4},          {"Integer64", 8},      {"Unsigned64", 8},      {"Float64", 8},
        {"Float32+Unsigned8", 5}, {"Float32+Status8", 5}, {"Unsigned8+Unsigned8", 2}, {"Date", 7},
        {"TimeOfDay with date indication", 6}, {"TimeOfDay without date indication", 4},
        {"TimeDifference with date indication", 6}, {"TimeDifference without date indication", 4},
        {"NetworkTime", 8},      {"NetworkTimeDifference", 8}, {"N2", 2}, {"N4", 4}, {"V2", 2}, {"E2", 2},
        {"C4", 4},               {"X2", 2},             {"X4", 4},              {"Unipolar2.16", 2},
        {"Boolean", 1},
    };
    for (const Fixed& f : kFixed)
        if (f.type == t)
            return f.length;
    if (t == "OctetString" || t == "VisibleString" || t == "UnicodeString8" || t == "OctetString_S" ||
        t == "61131_STRING")
        return givenLength;
    return 0;
}

std::variant<Gsdml, GsdmlError> ReadGsdml(std::string_view text)
{
    auto tree = ReadXmlTree(text);
    if (auto* e = std::get_if<XmlError>(&tree))
        return GsdmlError{e->line, e->what};
    try {
        return GsdmlWalk().run(std::get<XmlElement>(tree));
    } catch (const Failure& f) {
        return f.error;
    }
}

}  // namespace holvast
