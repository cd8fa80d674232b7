#include "profibus/core/gsd_parser.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "profibus/core/gsd_lines.h"

namespace tolvik {

namespace {

std::string lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Thrown by the reading of one line; caught once, where it becomes GsdRead::error.
struct FormatError {
    std::string text;
};

// Reads the parts of one logical line from left to right.
class Cursor {
public:
    Cursor(const GsdLine& line) : m_line(line), m_text(line.text) {}

    [[noreturn]] void fail(const std::string& expected) const
    {
        throw FormatError{"line " + std::to_string(m_line.number) + ": " + expected + " expected"};
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
    }
    bool atEnd()
    {
        skipSpace();
        return m_pos == m_text.size();
    }
    bool take(char c)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void expect(char c, const char* what)
    {
        if (!take(c))
            fail(what);
    }

    // A keyword: letters, digits, '_', '.' and a leading '#'.
    std::string keyword()
    {
        skipSpace();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) ||
                                         m_text[m_pos] == '_' || m_text[m_pos] == '.' ||
                                         (m_pos == start && m_text[m_pos] == '#')))
            ++m_pos;
        return lower(m_text.substr(start, m_pos - start));
    }

    std::optional<long long> tryNumber()
    {
        skipSpace();
        std::size_t p = m_pos;
        const bool negative = p < m_text.size() && m_text[p] == '-';
        if (negative)
            ++p;
        int base = 10;
        if (p + 1 < m_text.size() && m_text[p] == '0' && (m_text[p + 1] == 'x' || m_text[p + 1] == 'X')) {
            base = 16;
            p += 2;
        }
        const std::size_t digits = p;
        long long v = 0;
        for (; p < m_text.size(); ++p) {
            const char c = char(std::tolower(static_cast<unsigned char>(m_text[p])));
            const int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                break;
            if (v > (1LL << 40))
                fail("a number of at most 40 bits");
            v = v * base + d;
        }
        if (p == digits)
            return std::nullopt;
        // "0x12ab" ends at a blank, a comma, a dash, a bracket or the line's end.
        if (p < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[p])))
            fail(base == 16 ? "a hex digit" : "a decimal digit");
        m_pos = p;
        return negative ? -v : v;
    }
    long long number(const char* what)
    {
        const std::optional<long long> n = tryNumber();
        if (!n)
            fail(what);
        return *n;
    }
    long long numberIn(long long lo, long long hi, const std::string& what)
    {
        const long long n = number(what.c_str());
        if (n < lo || n > hi)
            fail(what);
        return n;
    }

    std::string quoted(const char* what)
    {
        skipSpace();
        if (m_pos >= m_text.size() || m_text[m_pos] != '"')
            fail(what);
        const std::size_t close = m_text.find('"', m_pos + 1);
        if (close == std::string_view::npos)
            fail("a closing quote");
        std::string s(m_text.substr(m_pos + 1, close - m_pos - 1));
        m_pos = close + 1;
        return s;
    }

    // Bytes separated by commas or blanks, up to the line's end.
    bb::Bytes byteList()
    {
        bb::Bytes bytes;
        while (!atEnd()) {
            bytes.push_back(std::uint8_t(numberIn(0, 255, "a byte value (0 to 255)")));
            if (take(',') && atEnd())
                fail("a byte value after ','");
        }
        return bytes;
    }

    // "(n)" behind a keyword.
    long long index()
    {
        expect('(', "'(' and a number");
        const long long n = number("a number in brackets");
        expect(')', "')'");
        return n;
    }

    void endOfLine()
    {
        if (!atEnd())
            fail("the end of the line");
    }

    std::size_t lineNumber() const { return m_line.number; }

private:
    const GsdLine& m_line;
    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::optional<long> BaudRateOf(const std::string& keyword)
{
    static const std::pair<const char*, long> rates[] = {
        {"9.6_supp", 9600},       {"19.2_supp", 19200},     {"31.25_supp", 31250}, {"45.45_supp", 45450},
        {"93.75_supp", 93750},    {"187.5_supp", 187500},   {"500_supp", 500000},  {"1.5m_supp", 1500000},
        {"3m_supp", 3000000},     {"6m_supp", 6000000},     {"12m_supp", 12000000},
    };
    for (const auto& [name, rate] : rates)
        if (keyword == name)
            return rate;
    return std::nullopt;
}

struct TypeInfo {
    const char* name;
    GsdParameter::Type type;
    long long min, max;
};

const TypeInfo kTypes[] = {
    {"unsigned8", GsdParameter::Type::Unsigned8, 0, 0xFF},
    {"unsigned16", GsdParameter::Type::Unsigned16, 0, 0xFFFF},
    {"unsigned32", GsdParameter::Type::Unsigned32, 0, 0xFFFFFFFFLL},
    {"signed8", GsdParameter::Type::Signed8, -0x80, 0x7F},
    {"signed16", GsdParameter::Type::Signed16, -0x8000, 0x7FFF},
    {"signed32", GsdParameter::Type::Signed32, -0x80000000LL, 0x7FFFFFFF},
    {"bit", GsdParameter::Type::Bit, 0, 1},
    {"bitarea", GsdParameter::Type::BitArea, 0, 0xFF},
};

class Parser {
public:
    GsdDevice& d;

    explicit Parser(GsdDevice& device) : d(device) {}

    void read(const std::vector<GsdLine>& lines)
    {
        for (m_i = 0; m_i < lines.size(); ++m_i)
            topLine(lines, lines[m_i]);
    }

private:
    std::size_t m_i = 0;

    void topLine(const std::vector<GsdLine>& lines, const GsdLine& line)
    {
        Cursor c(line);
        const std::string k = c.keyword();
        if (k == "prmtext")
            return prmText(lines, c);
        if (k == "extuserprmdata")
            return parameter(lines, c);
        if (k == "module")
            return module(lines, c);
        if (k == "unitdiagarea")
            return unitDiagArea(lines, c);
        if (k == "slotdefinition")
            return skipBlock(lines, line, "endslotdefinition", "EndSlotDefinition");
        if (k == "ext_user_prm_data_const" || k == "ext_user_prm_data_ref")
            return prmEntry(c, k, d.station);
        if (k == "unit_diag_bit" || k == "unit_diag_not_bit") {
            const long long bit = c.index();
            c.expect('=', "'='");
            (k == "unit_diag_bit" ? d.unitDiagBits : d.unitDiagNotBits)[int(bit)] = c.quoted("a quoted text");
            return;
        }
        if (k == "vendor_name" || k == "model_name") {
            c.expect('=', "'='");
            (k == "vendor_name" ? d.vendor : d.model) = c.quoted("a quoted name");
            return;
        }
        if (k == "user_prm_data") {
            c.expect('=', "'='");
            d.station.userPrmData = c.byteList();
            return;
        }
        if (const std::optional<long> rate = BaudRateOf(k)) {
            c.expect('=', "'='");
            if (c.number("0 or 1") != 0)
                d.baudRates.push_back(*rate);
            return;
        }
        const auto value = [&](long long lo, long long hi, const char* what) {
            c.expect('=', "'='");
            const long long v = c.numberIn(lo, hi, what);
            c.endOfLine();
            return v;
        };
        if (k == "ident_number")
            d.ident = std::uint16_t(value(0, 0xFFFF, "a number from 0 to 0xFFFF"));
        else if (k == "modular_station")
            d.modular = value(0, 1, "0 or 1") == 1;
        else if (k == "max_module")
            d.maxModule = int(value(0, 244, "a number from 0 to 244"));
        else if (k == "max_input_len")
            d.maxInputLen = int(value(0, 244, "a number from 0 to 244"));
        else if (k == "max_output_len")
            d.maxOutputLen = int(value(0, 244, "a number from 0 to 244"));
        else if (k == "max_data_len")
            d.maxDataLen = int(value(0, 488, "a number from 0 to 488"));
        else if (k == "min_slave_intervall")
            d.minSlaveInterval = value(0, 0xFFFF, "a number from 0 to 65535");
        else if (k == "user_prm_data_len")
            d.station.length = std::size_t(value(0, 237, "a number from 0 to 237"));
    }

    void prmEntry(Cursor& c, const std::string& k, GsdPrmEntries& into)
    {
        const long long offset = c.index();
        if (offset < 0 || offset > 236)
            c.fail("an offset from 0 to 236");
        c.expect('=', "'='");
        if (k == "ext_user_prm_data_const") {
            bb::Bytes bytes = c.byteList();
            if (bytes.empty())
                c.fail("a byte value");
            into.consts.push_back({std::size_t(offset), std::move(bytes), c.lineNumber()});
        } else {
            const long long ref = c.number("a reference number");
            c.endOfLine();
            into.refs.push_back({std::size_t(offset), ref, c.lineNumber()});
        }
    }

    // Calls `each` for every line up to the block's end keyword; the block's first
    // line is m_i on entry, its end line on return.
    template <typename Each>
    void block(const std::vector<GsdLine>& lines, const std::string& opening, const char* endKey,
               const char* endName, Each each)
    {
        const std::size_t first = m_i;
        for (++m_i; m_i < lines.size(); ++m_i) {
            Cursor c(lines[m_i]);
            const std::string k = c.keyword();
            if (k == endKey)
                return;
            if (k == "module" || k == "prmtext" || k == "extuserprmdata" || k == "unitdiagarea" ||
                k == "slotdefinition")
                throw FormatError{opening + " on line " + std::to_string(lines[first].number) + " has no " +
                                  endName + " before the " + lines[m_i].text.substr(0, k.size()) + " on line " +
                                  std::to_string(lines[m_i].number)};
            each(c, k);
        }
        throw FormatError{opening + " on line " + std::to_string(lines[first].number) + " has no " + endName};
    }

    void skipBlock(const std::vector<GsdLine>& lines, const GsdLine& line, const char* endKey, const char* endName)
    {
        block(lines, line.text.substr(0, 14), endKey, endName, [](Cursor&, const std::string&) {});
    }

    void prmText(const std::vector<GsdLine>& lines, Cursor& c)
    {
        c.expect('=', "'='");
        const long long number = c.number("a text list number");
        c.endOfLine();
        GsdPrmText& t = d.prmTexts[number];
        t.values.clear();
        block(lines, "PrmText " + std::to_string(number), "endprmtext", "EndPrmText",
              [&](Cursor& in, const std::string& k) {
                  if (k != "text")
                      return;
                  const long long value = in.index();
                  in.expect('=', "'='");
                  t.values.emplace_back(value, in.quoted("a quoted text"));
              });
    }

    void parameter(const std::vector<GsdLine>& lines, Cursor& c)
    {
        c.expect('=', "'='");
        GsdParameter p;
        p.reference = c.number("a reference number");
        p.name = c.quoted("the parameter's quoted name");
        p.line = c.lineNumber();
        bool typed = false;
        block(lines, "ExtUserPrmData " + std::to_string(p.reference), "endextuserprmdata", "EndExtUserPrmData",
              [&](Cursor& in, const std::string& k) {
                  if (k == "prm_text_ref") {
                      in.expect('=', "'='");
                      p.textRef = in.number("a text list number");
                      return;
                  }
                  const auto type = std::find_if(std::begin(kTypes), std::end(kTypes),
                                                 [&](const TypeInfo& t) { return k == t.name; });
                  if (type == std::end(kTypes))
                      return;
                  typed = true;
                  p.type = type->type;
                  p.min = type->min;
                  p.max = type->max;
                  if (p.type == GsdParameter::Type::Bit || p.type == GsdParameter::Type::BitArea) {
                      in.expect('(', "'(' and a bit number");
                      p.firstBit = int(in.numberIn(0, 7, "a bit number from 0 to 7"));
                      p.lastBit = p.firstBit;
                      if (p.type == GsdParameter::Type::BitArea) {
                          in.expect('-', "'-' and the last bit");
                          p.lastBit = int(in.numberIn(p.firstBit, 7, "a last bit from the first to 7"));
                          p.max = (1LL << (p.lastBit - p.firstBit + 1)) - 1;
                      }
                      in.expect(')', "')'");
                  }
                  const long long lo = p.min, hi = p.max;
                  p.defaultValue = in.number("the default value");
                  if (!in.atEnd()) {
                      const long long a = in.number("the value range");
                      if (in.take('-')) {
                          p.min = a;
                          p.max = in.number("the range's upper end");
                      } else {
                          p.allowed.push_back(a);
                          while (in.take(','))
                              p.allowed.push_back(in.number("a value after ','"));
                      }
                      in.endOfLine();
                  }
                  const bool inType = p.min >= lo && p.max <= hi && p.min <= p.max &&
                                      std::all_of(p.allowed.begin(), p.allowed.end(),
                                                  [&](long long v) { return v >= lo && v <= hi; });
                  if (!inType)
                      in.fail("values the type can hold");
                  if (!p.takes(p.defaultValue))
                      in.fail("a default value within the values allowed");
              });
        if (!typed)
            throw FormatError{"line " + std::to_string(p.line) + ": ExtUserPrmData " + std::to_string(p.reference) +
                              " has no data type line"};
        d.parameters[p.reference] = std::move(p);
    }

    void module(const std::vector<GsdLine>& lines, Cursor& c)
    {
        c.expect('=', "'='");
        GsdModule m;
        m.line = c.lineNumber();
        m.name = c.quoted("the module's quoted name");
        m.cfg = c.byteList();
        block(lines, "Module \"" + m.name + "\"", "endmodule", "EndModule", [&](Cursor& in, const std::string& k) {
            if (k == "ext_module_prm_data_len") {
                in.expect('=', "'='");
                m.prm.length = std::size_t(in.numberIn(0, 237, "a number from 0 to 237"));
            } else if (k == "ext_user_prm_data_const" || k == "ext_user_prm_data_ref") {
                prmEntry(in, k, m.prm);
            }
        });
        d.modules.push_back(std::move(m));
    }

    void unitDiagArea(const std::vector<GsdLine>& lines, Cursor& c)
    {
        c.expect('=', "'='");
        GsdUnitDiagArea a;
        a.firstBit = int(c.numberIn(0, 1943, "the area's first bit"));
        c.expect('-', "'-' and the area's last bit");
        a.lastBit = int(c.numberIn(a.firstBit, 1943, "the area's last bit"));
        block(lines, "UnitDiagArea " + std::to_string(a.firstBit), "endunitdiagarea", "EndUnitDiagArea",
              [&](Cursor& in, const std::string& k) {
                  if (k != "value")
                      return;
                  const long long v = in.index();
                  in.expect('=', "'='");
                  a.values[v] = in.quoted("a quoted text");
              });
        d.unitDiagAreas.push_back(std::move(a));
    }
};

}  // namespace

bool GsdParameter::takes(long long value) const
{
    if (!allowed.empty())
        return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
    return value >= min && value <= max;
}

const GsdModule* GsdDevice::module(std::string_view name) const
{
    for (const GsdModule& m : modules)
        if (m.name == name)
            return &m;
    return nullptr;
}

const GsdParameter* GsdDevice::parameter(std::string_view nameOrReference) const
{
    for (const auto& [ref, p] : parameters)
        if (p.name == nameOrReference)
            return &p;
    for (const auto& [ref, p] : parameters)
        if (std::to_string(ref) == nameOrReference)
            return &p;
    return nullptr;
}

int GsdDevice::slotCount() const
{
    return modular ? std::max(1, maxModule.value_or(1)) : 1;
}

GsdRead ReadGsd(std::string_view text)
{
    GsdRead r;
    const GsdLines lines = ReadGsdLines(text);
    r.charactersRead = lines.charactersRead;
    try {
        Parser(r.device).read(lines.lines);
    } catch (const FormatError& e) {
        r.error = e.text;
    }
    if (r.error.empty() && !lines.error.empty())
        r.error = lines.error;
    return r;
}

}  // namespace tolvik
