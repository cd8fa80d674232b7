// One pass over the text with a stack of open elements; the line count advances
// with every newline passed, so each element and each error knows its line.
#include "profinet/core/xml_tree.h"

#include <cstdint>
#include <optional>

namespace holvast {

const std::string* XmlElement::attribute(std::string_view local) const
{
    for (const auto& [name, value] : attributes)
        if (name == local)
            return &value;
    return nullptr;
}

const XmlElement* XmlElement::child(std::string_view local) const
{
    for (const XmlElement& c : children)
        if (c.name == local)
            return &c;
    return nullptr;
}

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameChar(char c)
{
    return !IsSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'' && c != '\0';
}

std::string LocalName(std::string_view qualified)
{
    const std::size_t colon = qualified.rfind(':');
    return std::string(colon == std::string_view::npos ? qualified : qualified.substr(colon + 1));
}

void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text)
    {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_pos = 3;
    }

    std::variant<XmlElement, XmlError> run()
    {
        std::vector<XmlElement> open;
        bool haveRoot = false;
        XmlElement root;
        while (m_pos < m_text.size()) {
            if (m_text[m_pos] != '<') {
                advance(1);
                continue;
            }
            if (starts("<!--")) {
                if (!skipPast("-->"))
                    return fail("comment not closed");
            } else if (starts("<![CDATA[")) {
                if (!skipPast("]]>"))
                    return fail("CDATA section not closed");
            } else if (starts("<?")) {
                if (!skipPast("?>"))
                    return fail("processing instruction not closed");
            } else if (starts("<!")) {
                if (!skipDeclaration())
                    return fail("declaration not closed");
            } else if (starts("</")) {
                advance(2);
                const std::string name = LocalName(readName());
                skipSpace();
                if (!at('>'))
                    return fail("'>' expected after </" + name);
                advance(1);
                if (open.empty() || open.back().name != name)
                    return fail("end tag </" + name + "> does not close " +
                                (open.empty() ? std::string("an open element") : "<" + open.back().name + ">"));
                XmlElement done = std::move(open.back());
                open.pop_back();
                if (open.empty()) {
                    root = std::move(done);
                    haveRoot = true;
                } else {
                    open.back().children.push_back(std::move(done));
                }
            } else {
                if (haveRoot)
                    return fail("content after the root element");
                XmlElement e;
                e.line = m_line;
                advance(1);
                const std::string qualified = readName();
                if (qualified.empty())
                    return fail("element name expected after '<'");
                e.name = LocalName(qualified);
                bool empty = false;
                if (auto err = readAttributes(e, empty))
                    return *err;
                if (empty) {
                    if (open.empty()) {
                        root = std::move(e);
                        haveRoot = true;
                    } else {
                        open.back().children.push_back(std::move(e));
                    }
                } else {
                    if (open.size() >= kMaxXmlDepth)
                        return fail("elements nested too deeply");
                    open.push_back(std::move(e));
                }
            }
        }
        if (!open.empty())
            return XmlError{open.back().line, "<" + open.back().name + "> of line " + std::to_string(open.back().line) +
                                        " is not closed"};
        if (!haveRoot)
            return XmlError{m_line, "no root element"};
        return root;
    }

private:
    XmlError fail(std::string what) const { return {m_line, std::move(what)}; }

    bool at(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    bool starts(std::string_view s) const { return m_text.substr(m_pos, s.size()) == s; }

    void advance(std::size_t n)
    {
        for (std::size_t i = 0; i < n && m_pos < m_text.size(); ++i)
            if (m_text[m_pos++] == '\n')
                ++m_line;
    }

    bool skipPast(std::string_view end)
    {
        const std::size_t found = m_text.find(end, m_pos);
        if (found == std::string_view::npos)
            return false;
        advance(found + end.size() - m_pos);
        return true;
    }

    // <!DOCTYPE ...> with an internal subset in brackets.
    bool skipDeclaration()
    {
        int bracket = 0;
        char quote = 0;
        advance(2);
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            advance(1);
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++bracket;
            } else if (c == ']') {
                --bracket;
            } else if (c == '>' && bracket <= 0) {
                return true;
            }
        }
        return false;
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos]))
            advance(1);
    }

    std::string readName()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsNameChar(m_text[m_pos]))
            ++m_pos;
        return std::string(m_text.substr(start, m_pos - start));
    }

    std::optional<XmlError> readAttributes(XmlElement& e, bool& empty)
    {
        for (;;) {
            skipSpace();
            if (m_pos >= m_text.size())
                return fail("<" + e.name + "> not closed");
            if (starts("/>")) {
                advance(2);
                empty = true;
                return std::nullopt;
            }
            if (at('>')) {
                advance(1);
                return std::nullopt;
            }
            const std::string name = readName();
            if (name.empty())
                return fail("attribute name expected in <" + e.name + ">");
            skipSpace();
            if (!at('='))
                return fail("'=' expected after attribute " + name);
            advance(1);
            skipSpace();
            if (!at('"') && !at('\''))
                return fail("quoted value expected for attribute " + name);
            const char quote = m_text[m_pos];
            advance(1);
            const std::size_t end = m_text.find(quote, m_pos);
            if (end == std::string_view::npos)
                return fail("value of attribute " + name + " not closed");
            std::string value;
            if (auto err = decode(m_text.substr(m_pos, end - m_pos), value))
                return err;
            advance(end + 1 - m_pos);
            e.attributes.emplace_back(LocalName(name), std::move(value));
        }
    }

    std::optional<XmlError> decode(std::string_view raw, std::string& out) const
    {
        out.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '<')
                return fail("'<' inside an attribute value");
            if (c != '&') {
                // Line ends and tabs inside a value read as spaces (attribute value normalisation).
                out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
                continue;
            }
            const std::size_t semi = raw.find(';', i);
            if (semi == std::string_view::npos)
                return fail("entity reference without ';'");
            const std::string_view ref = raw.substr(i + 1, semi - i - 1);
            if (ref == "lt")
                out += '<';
            else if (ref == "gt")
                out += '>';
            else if (ref == "amp")
                out += '&';
            else if (ref == "quot")
                out += '"';
            else if (ref == "apos")
                out += '\'';
            else if (ref.size() > 1 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                std::uint32_t cp = 0;
                if (digits.empty() || digits.size() > 8)
                    return fail("bad character reference &" + std::string(ref) + ";");
                for (char d : digits) {
                    int v = -1;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        v = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        v = d - 'A' + 10;
                    if (v < 0)
                        return fail("bad character reference &" + std::string(ref) + ";");
                    cp = cp * (hex ? 16 : 10) + std::uint32_t(v);
                }
                if (cp == 0 || cp > 0x10FFFF)
                    return fail("bad character reference &" + std::string(ref) + ";");
                AppendUtf8(out, cp);
            } else {
                return fail("unknown entity &" + std::string(ref) + ";");
            }
            i = semi;
        }
        return std::nullopt;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
};

}  // namespace

std::variant<XmlElement, XmlError> ReadXmlTree(std::string_view text)
{
    return Reader(text).run();
}

}  // namespace holvast
