#include "canopen/core/eds_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

namespace brisel {

namespace {

struct Key {
    std::string name;  // lower case
    std::string value;
    int line = 0;
};

struct Section {
    std::string name;  // as written
    int line = 0;
    std::vector<Key> keys;

    const Key* key(std::string_view lowerName) const
    {
        // The last of a key given twice wins, as INI readers do.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            if (it->name == lowerName)
                return &*it;
        return nullptr;
    }
};

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string lineText(int line)
{
    return "line " + std::to_string(line) + ": ";
}

bool parseHex(std::string_view s, std::uint32_t& v, std::size_t maxDigits)
{
    if (s.empty() || s.size() > maxDigits)
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// An object section's name: "1018" or "1018sub1" (any case).
struct ObjectName {
    std::uint16_t index = 0;
    std::optional<std::uint8_t> sub;
};

std::optional<ObjectName> objectName(std::string_view name, bool& looksLikeOne)
{
    looksLikeOne = false;
    std::uint32_t index = 0;
    if (name.size() < 4 || !parseHex(name.substr(0, 4), index, 4))
        return std::nullopt;
    const std::string rest = lower(name.substr(4));
    if (rest.empty())
        return ObjectName{static_cast<std::uint16_t>(index), std::nullopt};
    if (rest.rfind("sub", 0) != 0)
        return std::nullopt;  // "1018Name", "1018Value" and the like: not an entry
    looksLikeOne = true;
    std::uint32_t sub = 0;
    if (!parseHex(std::string_view(rest).substr(3), sub, 2))
        return std::nullopt;
    return ObjectName{static_cast<std::uint16_t>(index), static_cast<std::uint8_t>(sub)};
}

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    EdsRead read()
    {
        if (!split() || !readNodeId() || !readEntries() || !checkLists())
            return {std::nullopt, m_error};
        std::stable_sort(m_file.entries.begin(), m_file.entries.end(), [](const EdsEntry& a, const EdsEntry& b) {
            return a.index != b.index ? a.index < b.index : a.subIndex < b.subIndex;
        });
        // A compact array's sub-objects and sections of their own for the same ones.
        for (std::size_t i = 1; i < m_file.entries.size(); ++i) {
            const EdsEntry& a = m_file.entries[i - 1];
            const EdsEntry& b = m_file.entries[i];
            if (a.index == b.index && a.subIndex == b.subIndex) {
                char where[16];
                std::snprintf(where, sizeof where, "%04X:%02X", b.index, b.subIndex);
                fail(std::max(a.line, b.line), std::string(where) + " is described twice");
                return {std::nullopt, m_error};
            }
        }
        return {std::move(m_file), {}};
    }

private:
    bool fail(int line, const std::string& what)
    {
        m_error = lineText(line) + what;
        return false;
    }

    const Section* section(std::string_view name) const
    {
        const auto it = m_byName.find(lower(name));
        return it == m_byName.end() ? nullptr : &m_sections[it->second];
    }

    bool split()
    {
        std::string_view text = m_text;
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        int line = 0;
        while (!text.empty()) {
            const auto end = text.find('\n');
            const std::string_view raw = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            ++line;
            const std::string_view l = trim(raw);
            if (l.empty() || l.front() == ';' || l.front() == '#')
                continue;
            if (l.front() == '[') {
                if (l.back() != ']')
                    return fail(line, "a section name needs its closing ']'");
                const std::string name(trim(l.substr(1, l.size() - 2)));
                const auto [it, added] = m_byName.emplace(lower(name), m_sections.size());
                if (!added)
                    return fail(line, "[" + name + "] is given twice (first on line " +
                                          std::to_string(m_sections[it->second].line) + ")");
                m_sections.push_back({name, line, {}});
                continue;
            }
            const auto eq = l.find('=');
            if (eq == std::string_view::npos || eq == 0)
                return fail(line, "neither a [section], a key=value line nor a comment");
            if (m_sections.empty())
                return fail(line, "a key before the first [section]");
            m_sections.back().keys.push_back({lower(trim(l.substr(0, eq))), std::string(trim(l.substr(eq + 1))), line});
        }
        return true;
    }

    bool readNodeId()
    {
        for (const char* name : {"DeviceComissioning", "DeviceCommissioning"}) {
            const Section* s = section(name);
            const Key* k = s ? s->key("nodeid") : nullptr;
            if (!k || k->value.empty())
                continue;
            const auto id = edsNumber(k->value);
            if (!id || *id < 1 || *id > 0x7F)
                return fail(k->line, "NodeID \"" + k->value + "\" is not 1 to 127");
            m_file.nodeId = static_cast<std::uint8_t>(*id);
        }
        return true;
    }

    bool readEntries()
    {
        for (const Section& s : m_sections) {
            bool looksLikeOne = false;
            const auto name = objectName(s.name, looksLikeOne);
            if (!name) {
                if (looksLikeOne)
                    return fail(s.line, "[" + s.name + "] names no sub-index");
                continue;
            }
            if (name->sub) {
                if (!entry(s, name->index, *name->sub))
                    return false;
                continue;
            }
            const Key* typeKey = s.key("objecttype");
            const auto objectType = typeKey ? edsNumber(typeKey->value) : std::optional<std::uint64_t>(7);
            if (!objectType)
                return fail(typeKey->line, "ObjectType \"" + typeKey->value + "\" is not a number");
            if (*objectType == 7 || *objectType == 2) {  // VAR, DOMAIN
                if (!entry(s, name->index, 0))
                    return false;
            } else if (*objectType == 8 || *objectType == 9) {  // ARRAY, RECORD
                if (!compactEntries(s, name->index))
                    return false;
            }
        }
        return true;
    }

    bool entry(const Section& s, std::uint16_t index, std::uint8_t sub)
    {
        EdsEntry e;
        e.index = index;
        e.subIndex = sub;
        e.line = s.line;
        for (const char* required : {"parametername", "datatype", "accesstype"})
            if (!s.key(required))
                return fail(s.line, "[" + s.name + "] has no " + keyName(required));
        if (!fillEntry(s, e))
            return false;
        m_file.entries.push_back(std::move(e));
        return true;
    }

    static std::string keyName(std::string_view lowerName)
    {
        if (lowerName == "parametername")
            return "ParameterName";
        if (lowerName == "datatype")
            return "DataType";
        return "AccessType";
    }

    // The keys an entry shares with a compact array's sub-objects.
    bool fillEntry(const Section& s, EdsEntry& e)
    {
        if (const Key* k = s.key("parametername"); k && e.name.empty())
            e.name = k->value;
        if (const Key* k = s.key("datatype")) {
            const auto type = edsNumber(k->value);
            if (!type || *type > 0xFFFF)
                return fail(k->line, "DataType \"" + k->value + "\" is not a data type index");
            e.dataType = static_cast<std::uint16_t>(*type);
        }
        if (const Key* k = s.key("accesstype")) {
            const auto access = edsAccess(k->value);
            if (!access)
                return fail(k->line, "AccessType \"" + k->value + "\" is none of ro, wo, rw, rwr, rww, const");
            e.access = *access;
        }
        if (const Key* k = s.key("pdomapping"); k && !k->value.empty()) {
            const auto mapping = edsNumber(k->value);
            if (!mapping || *mapping > 1)
                return fail(k->line, "PDOMapping \"" + k->value + "\" is not 0 or 1");
            e.pdoMapping = *mapping == 1;
        }
        if (const Key* k = s.key("defaultvalue"))
            e.defaultValue = k->value;
        if (const Key* k = s.key("parametervalue"))
            e.parameterValue = k->value;
        if (const Key* k = s.key("lowlimit"))
            e.lowLimit = k->value;
        if (const Key* k = s.key("highlimit"))
            e.highLimit = k->value;
        return true;
    }

    bool compactEntries(const Section& s, std::uint16_t index)
    {
        const Key* k = s.key("compactsubobj");
        if (!k || k->value.empty())
            return true;  // the sub-objects have sections of their own
        const auto count = edsNumber(k->value);
        if (!count || *count > 0xFE)
            return fail(k->line, "CompactSubObj \"" + k->value + "\" is not 0 to 254");
        if (*count == 0)
            return true;
        for (const char* required : {"parametername", "datatype", "accesstype"})
            if (!s.key(required))
                return fail(s.line, "[" + s.name + "] has no " + keyName(required));
        EdsEntry highest;
        highest.index = index;
        highest.name = "NrOfObjects";
        highest.dataType = 0x0005;
        highest.access = EdsAccess::ReadOnly;
        highest.defaultValue = std::to_string(*count);
        highest.line = s.line;
        m_file.entries.push_back(highest);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", index);
        const Section* names = section(std::string(hex) + "Name");
        for (std::uint64_t i = 1; i <= *count; ++i) {
            EdsEntry e;
            e.index = index;
            e.subIndex = static_cast<std::uint8_t>(i);
            e.line = s.line;
            const Key* named = names ? names->key(std::to_string(i)) : nullptr;
            e.name = named ? named->value : s.key("parametername")->value + std::to_string(i);
            if (!fillEntry(s, e))
                return false;
            e.defaultValue = s.key("defaultvalue") ? s.key("defaultvalue")->value : std::string();
            m_file.entries.push_back(std::move(e));
        }
        return true;
    }

    bool checkLists()
    {
        for (const char* list : {"MandatoryObjects", "OptionalObjects", "ManufacturerObjects"}) {
            const Section* s = section(list);
            if (!s)
                continue;
            for (const Key& k : s->keys) {
                if (k.name == "supportedobjects")
                    continue;
                const auto index = edsNumber(k.value);
                if (!index || *index > 0xFFFF)
                    return fail(k.line, "\"" + k.value + "\" is not an object index");
                char hex[8];
                std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(*index));
                if (!section(hex))
                    return fail(k.line, "object " + std::string(hex) + " is listed but has no [" + hex + "] section");
            }
        }
        return true;
    }

    std::string_view m_text;
    std::vector<Section> m_sections;
    std::map<std::string, std::size_t> m_byName;  // lower-case name -> section
    EdsFile m_file;
    std::string m_error;
};

std::optional<std::uint64_t> plainNumber(std::string_view s)
{
    s = trim(s);
    if (s.empty())
        return std::nullopt;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '0') {
        base = 8;
        s.remove_prefix(1);
    }
    std::uint64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

}  // namespace

const EdsEntry* EdsFile::find(std::uint16_t index, std::uint8_t subIndex) const
{
    for (const EdsEntry& e : entries)
        if (e.index == index && e.subIndex == subIndex)
            return &e;
    return nullptr;
}

EdsRead readEds(std::string_view text)
{
    return Reader(text).read();
}

std::optional<std::uint64_t> edsNumber(std::string_view text, std::optional<std::uint8_t> nodeId)
{
    std::uint64_t sum = 0;
    std::string_view rest = text;
    do {
        const auto plus = rest.find('+');
        const std::string_view term = trim(rest.substr(0, plus));
        rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
        if (lower(term) == "$nodeid") {
            if (!nodeId)
                return std::nullopt;
            sum += *nodeId;
        } else if (const auto v = plainNumber(term)) {
            sum += *v;
        } else {
            return std::nullopt;
        }
        if (plus == std::string_view::npos)
            break;
    } while (true);
    return sum;
}

std::optional<EdsAccess> edsAccess(std::string_view text)
{
    const std::string a = lower(trim(text));
    if (a == "ro")
        return EdsAccess::ReadOnly;
    if (a == "wo")
        return EdsAccess::WriteOnly;
    if (a == "rw" || a == "rwr" || a == "rww")
        return EdsAccess::ReadWrite;
    if (a == "const")
        return EdsAccess::Constant;
    return std::nullopt;
}

}  // namespace brisel
