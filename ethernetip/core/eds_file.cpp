// Reading an EDS's identity, parameters, assemblies and connections.
#include "ethernetip/core/eds_file.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace gristel {
namespace {

// A whole number as EDS files write it: decimal with an optional sign, or 0x hex.
std::optional<std::int64_t> ParseNumber(std::string_view s)
{
    if (s.empty())
        return std::nullopt;
    bool negative = false;
    if (s.front() == '-' || s.front() == '+') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size() || v > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return negative ? -std::int64_t(v) : std::int64_t(v);
}

// N of `<prefix>N` (any case), as in Param12 or Assem100; empty for anything else.
std::optional<int> Reference(std::string_view text, std::string_view prefix)
{
    if (text.size() <= prefix.size() || !SameEdsName(text.substr(0, prefix.size()), prefix))
        return std::nullopt;
    text.remove_prefix(prefix.size());
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < 0)
        return std::nullopt;
    return n;
}

class EdsReader {
public:
    explicit EdsReader(const EdsDocument& doc) : m_doc(doc) {}

    EdsReadResult read()
    {
        EdsFile file;
        if (!readFileSection(file) || !readDevice(file.device) || !readParams(file) || !readAssemblies(file) ||
            !readConnections(file))
            return {std::nullopt, m_error};
        return {std::move(file), {}};
    }

private:
    bool fail(int line, std::string text)
    {
        m_error = {line, std::move(text)};
        return false;
    }

    static std::string FieldText(const EdsEntry& e, std::size_t i)
    {
        return i < e.fields.size() ? e.fields[i].text : std::string();
    }

    bool readFileSection(EdsFile& file)
    {
        if (const EdsSection* s = m_doc.section("File")) {
            if (const EdsEntry* e = s->find("DescText"))
                file.description = FieldText(*e, 0);
            if (const EdsEntry* e = s->find("Revision"))
                file.fileRevision = FieldText(*e, 0);
        }
        return true;
    }

    // A whole number from the first field of `key` in `section`, within lo..hi.
    template <typename T>
    bool number(const EdsSection& section, std::string_view key, bool required, std::optional<T>& out)
    {
        const EdsEntry* e = section.find(key);
        if (!e || e->fields.empty() || e->fields[0].empty()) {
            if (required)
                return fail(e ? e->line : section.line, "[" + section.name + "] has no " + std::string(key));
            return true;
        }
        const EdsField& f = e->fields[0];
        const auto v = ParseNumber(f.text);
        if (!v || *v < std::int64_t(std::numeric_limits<T>::min()) || *v > std::int64_t(std::numeric_limits<T>::max()))
            return fail(f.line, std::string(key) + ": '" + f.text + "' is not a number from " +
                                    std::to_string(std::numeric_limits<T>::min()) + " to " +
                                    std::to_string(std::numeric_limits<T>::max()));
        out = T(*v);
        return true;
    }

    bool readDevice(EdsIdentity& id)
    {
        const EdsSection* s = m_doc.section("Device");
        if (!s)
            return fail(0, "no [Device] section");
        std::optional<std::uint16_t> vendor, code;
        std::optional<std::uint8_t> major;
        if (!number(*s, "VendCode", true, vendor) || !number(*s, "ProdType", false, id.productType) ||
            !number(*s, "ProdCode", true, code) || !number(*s, "MajRev", true, major) ||
            !number(*s, "MinRev", false, id.minorRevision))
            return false;
        id.vendorCode = *vendor;
        id.productCode = *code;
        id.majorRevision = *major;
        if (const EdsEntry* e = s->find("VendName"))
            id.vendorName = FieldText(*e, 0);
        if (const EdsEntry* e = s->find("ProdName"))
            id.productName = FieldText(*e, 0);
        return true;
    }

    // Parameters with fields Gristel does not understand (a REAL range) are kept
    // without them: only a connection that refers to one finds the fault.
    bool readParams(EdsFile& file)
    {
        const EdsSection* s = m_doc.section("Params");
        if (!s)
            return true;
        for (const EdsEntry& e : s->entries) {
            const auto n = Reference(e.keyword, "Param");
            if (!n)
                continue;
            if (e.fields.size() < 12)
                return fail(e.line, e.keyword + " has " + std::to_string(e.fields.size()) +
                                        " fields, a parameter has at least 12");
            EdsParam p;
            p.number = *n;
            p.line = e.line;
            p.name = e.fields[6].text;
            if (const auto type = ParseNumber(e.fields[4].text); type && *type >= 0 && *type <= 0xFF)
                p.dataType = std::uint8_t(*type);
            p.min = ParseNumber(e.fields[9].text);
            p.max = ParseNumber(e.fields[10].text);
            p.defaultValue = ParseNumber(e.fields[11].text);
            file.params.emplace(*n, std::move(p));
        }
        return true;
    }

    bool readAssemblies(EdsFile& file)
    {
        const EdsSection* s = m_doc.section("Assembly");
        if (!s)
            return true;
        for (const EdsEntry& e : s->entries) {
            const auto n = Reference(e.keyword, "Assem");
            if (!n)
                continue;
            EdsAssembly a;
            a.number = *n;
            a.line = e.line;
            a.name = FieldText(e, 0);
            if (const auto size = ParseNumber(FieldText(e, 2)); size && *size >= 0 && *size <= 0xFFFFFFFF)
                a.size = std::uint32_t(*size);
            file.assemblies.emplace(*n, std::move(a));
        }
        return true;
    }

    // A number, or a ParamN whose range and default the value takes.
    bool value(const EdsFile& file, const EdsEntry& e, std::size_t i, std::optional<EdsValue>& out)
    {
        const EdsField& f = e.fields[i];
        if (f.empty())
            return true;
        auto inRange = [](std::int64_t v) { return v >= 0 && v <= 0xFFFFFFFF; };
        if (const auto n = ParseNumber(f.text)) {
            if (!inRange(*n))
                return fail(f.line, e.keyword + ": " + f.text + " is out of range");
            out = EdsValue{std::uint32_t(*n), std::uint32_t(*n), std::uint32_t(*n), std::nullopt};
            return true;
        }
        const auto ref = Reference(f.text, "Param");
        if (!ref)
            return fail(f.line, e.keyword + ": '" + f.text + "' is neither a number nor a ParamN reference");
        const auto p = file.params.find(*ref);
        if (p == file.params.end())
            return fail(f.line, e.keyword + ": " + f.text + " does not exist in [Params]");
        const EdsParam& param = p->second;
        if (!param.defaultValue || !inRange(*param.defaultValue))
            return fail(param.line, f.text + " has no whole-number default value");
        EdsValue v;
        v.value = std::uint32_t(*param.defaultValue);
        v.min = param.min && inRange(*param.min) ? std::uint32_t(*param.min) : v.value;
        v.max = param.max && inRange(*param.max) ? std::uint32_t(*param.max) : v.value;
        if (v.min > v.max)
            return fail(param.line, f.text + ": minimum above maximum");
        v.param = *ref;
        out = v;
        return true;
    }

    bool bitField(const EdsEntry& e, std::size_t i, std::uint32_t& out)
    {
        const EdsField& f = e.fields[i];
        const auto n = ParseNumber(f.text);
        if (!n || *n < 0 || *n > 0xFFFFFFFF)
            return fail(f.line, e.keyword + ": '" + f.text + "' is not a 32-bit number");
        out = std::uint32_t(*n);
        return true;
    }

    // The size a format's assembly gives when the size field is empty.
    static void sizeFromAssembly(const EdsFile& file, const std::string& format, std::optional<EdsValue>& size)
    {
        if (size)
            return;
        const auto n = Reference(format, "Assem");
        if (!n)
            return;
        const auto a = file.assemblies.find(*n);
        if (a != file.assemblies.end() && a->second.size)
            size = EdsValue{*a->second.size, *a->second.size, *a->second.size, std::nullopt};
    }

    // "20 04 24 01 2C 96 2C 64": bytes in hex, written apart or together, and
    // [ParamN] or ParamN for a byte a parameter's default gives.
    bool path(const EdsFile& file, const EdsField& f, bb::Bytes& out)
    {
        std::size_t pos = 0;
        const std::string& s = f.text;
        while (pos < s.size()) {
            if (std::isspace(static_cast<unsigned char>(s[pos]))) {
                ++pos;
                continue;
            }
            std::size_t end = pos;
            while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])))
                ++end;
            std::string_view token(s.data() + pos, end - pos);
            pos = end;
            if (token.size() > 2 && token.front() == '[' && token.back() == ']')
                token = token.substr(1, token.size() - 2);
            if (const auto ref = Reference(token, "Param")) {
                const auto p = file.params.find(*ref);
                if (p == file.params.end() || !p->second.defaultValue || *p->second.defaultValue < 0 ||
                    *p->second.defaultValue > 0xFF)
                    return fail(f.line, "path: " + std::string(token) + " gives no byte");
                out.push_back(std::uint8_t(*p->second.defaultValue));
                continue;
            }
            if (token.size() % 2 != 0)
                return fail(f.line, "path: '" + std::string(token) + "' is not a run of hex bytes");
            for (std::size_t i = 0; i < token.size(); i += 2) {
                std::uint8_t byte = 0;
                const auto [p, ec] = std::from_chars(token.data() + i, token.data() + i + 2, byte, 16);
                if (ec != std::errc() || p != token.data() + i + 2)
                    return fail(f.line, "path: '" + std::string(token) + "' is not a run of hex bytes");
                out.push_back(byte);
            }
        }
        return true;
    }

    bool readConnections(EdsFile& file)
    {
        const EdsSection* s = m_doc.section("Connection Manager");
        if (!s)
            return true;
        for (const EdsEntry& e : s->entries) {
            const auto n = Reference(e.keyword, "Connection");
            if (!n)
                continue;
            if (e.fields.size() < 15)
                return fail(e.line, e.keyword + " has " + std::to_string(e.fields.size()) +
                                        " fields, a connection has 15");
            EdsConnection c;
            c.number = *n;
            c.line = e.line;
            c.otFormat = e.fields[4].text;
            c.toFormat = e.fields[7].text;
            c.config1Format = e.fields[9].text;
            c.config2Format = e.fields[11].text;
            c.name = e.fields[12].text;
            c.help = e.fields[13].text;
            if (!bitField(e, 0, c.triggerTransport) || !bitField(e, 1, c.parameters) || !value(file, e, 2, c.otRpiUs) ||
                !value(file, e, 3, c.otSize) || !value(file, e, 5, c.toRpiUs) || !value(file, e, 6, c.toSize) ||
                !value(file, e, 8, c.config1Size) || !value(file, e, 10, c.config2Size) ||
                !path(file, e.fields[14], c.path))
                return false;
            sizeFromAssembly(file, c.otFormat, c.otSize);
            sizeFromAssembly(file, c.toFormat, c.toSize);
            file.connections.push_back(std::move(c));
        }
        return true;
    }

    const EdsDocument& m_doc;
    EdsError m_error;
};

}  // namespace

const EdsConnection* EdsFile::connection(int number) const
{
    for (const EdsConnection& c : connections)
        if (c.number == number)
            return &c;
    return nullptr;
}

EdsReadResult ReadEds(std::string_view text)
{
    const EdsSyntaxResult syntax = ParseEdsSyntax(text);
    if (!syntax.document)
        return {std::nullopt, syntax.error};
    return EdsReader(*syntax.document).read();
}

}  // namespace gristel
