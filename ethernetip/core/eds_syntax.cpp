// The EDS syntax: one pass over the text, counting lines.
#include "ethernetip/core/eds_syntax.h"

#include <cctype>
#include <cstdio>

namespace gristel {
namespace {

bool IsKeywordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string CharText(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F)
        return std::string("'") + c + "'";
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", u);
    return buf;
}

class SyntaxReader {
public:
    explicit SyntaxReader(std::string_view text) : m_text(text) {}

    EdsSyntaxResult read()
    {
        EdsDocument doc;
        while (skipBlanksAndComments()) {
            const char c = m_text[m_pos];
            if (c == '[') {
                if (!readSection(doc))
                    return failed();
            } else if (IsKeywordChar(c)) {
                if (!readEntry(doc))
                    return failed();
            } else {
                return fail(m_line, "unexpected character " + CharText(c));
            }
        }
        return {std::move(doc), {}};
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }

    // Skips blanks, line ends and comments; false at the end of the text.
    bool skipBlanksAndComments()
    {
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '$') {
                skipComment();
            } else {
                return true;
            }
        }
        return false;
    }

    void skipComment()
    {
        while (!atEnd() && m_text[m_pos] != '\n')
            ++m_pos;
    }

    bool readSection(EdsDocument& doc)
    {
        const int line = m_line;
        const std::size_t start = ++m_pos;
        while (!atEnd() && m_text[m_pos] != ']' && m_text[m_pos] != '\n')
            ++m_pos;
        if (atEnd() || m_text[m_pos] != ']')
            return setError(line, "section name not closed with ]");
        std::string name(Trim(m_text.substr(start, m_pos - start)));
        ++m_pos;
        if (name.empty())
            return setError(line, "empty section name");
        doc.sections.push_back({std::move(name), {}, line});
        return true;
    }

    bool readEntry(EdsDocument& doc)
    {
        EdsEntry entry;
        entry.line = m_line;
        const std::size_t start = m_pos;
        while (!atEnd() && IsKeywordChar(m_text[m_pos]))
            ++m_pos;
        entry.keyword = std::string(m_text.substr(start, m_pos - start));
        if (doc.sections.empty())
            return setError(entry.line, "entry " + entry.keyword + " outside any section");
        if (!skipBlanksAndComments() || m_text[m_pos] != '=')
            return setError(entry.line, "'=' expected after " + entry.keyword);
        ++m_pos;
        if (!readFields(entry))
            return false;
        doc.sections.back().entries.push_back(std::move(entry));
        return true;
    }

    // The fields up to the entry's closing ';'.
    bool readFields(EdsEntry& entry)
    {
        EdsField field;
        bool started = false;  // the field has content (its line is set)
        bool space = false;    // blanks since the last bare character
        auto begin = [&] {
            if (!started) {
                started = true;
                field.line = m_line;
            }
        };
        auto endField = [&] {
            if (!started)
                field.line = m_line;
            entry.fields.push_back(std::move(field));
            field = {};
            started = false;
            space = false;
        };
        while (true) {
            if (atEnd())
                return setError(entry.line, "entry " + entry.keyword + " not ended with ;");
            const char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
                space = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
                space = true;
            } else if (c == '$') {
                skipComment();
            } else if (c == ',') {
                ++m_pos;
                endField();
            } else if (c == ';') {
                ++m_pos;
                endField();
                return true;
            } else if (c == '[' || c == '=') {
                // A section or another entry begins while this one is still open:
                // its ';' is missing.
                return setError(entry.line, "entry " + entry.keyword + " not ended with ;");
            } else if (c == '"') {
                begin();
                if (!readString(field.text))
                    return false;
                field.quoted = true;
                space = false;
            } else {
                begin();
                if (space && !field.text.empty())
                    field.text += ' ';
                space = false;
                if (c == '{') {
                    if (!readBraces(field.text))
                        return false;
                } else {
                    field.text += c;
                    ++m_pos;
                }
            }
        }
    }

    // A quoted string on one line; escapes \" \\ \n \t \xhh.
    bool readString(std::string& out)
    {
        const int line = m_line;
        ++m_pos;
        while (true) {
            if (atEnd() || m_text[m_pos] == '\n')
                return setError(line, "string not closed");
            const char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\' || atEnd()) {
                out += c;
                continue;
            }
            const char e = m_text[m_pos];
            if (e == '\n') {
                out += '\\';
                continue;
            }
            ++m_pos;
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'x': {
                int value = 0, digits = 0;
                while (digits < 2 && !atEnd() && std::isxdigit(static_cast<unsigned char>(m_text[m_pos]))) {
                    const char h = m_text[m_pos++];
                    value = value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                    ++digits;
                }
                if (digits == 0)
                    out += "\\x";
                else
                    out += char(value);
                break;
            }
            default:
                out += '\\';
                out += e;
            }
        }
    }

    // A braced group as it stands, braces included; commas inside do not split fields.
    bool readBraces(std::string& out)
    {
        const int line = m_line;
        int depth = 0;
        bool inString = false;
        while (!atEnd()) {
            const char c = m_text[m_pos++];
            if (c == '\n')
                ++m_line;
            out += c;
            if (inString) {
                if (c == '"')
                    inString = false;
                else if (c == '\\' && !atEnd() && m_text[m_pos] != '\n')
                    out += m_text[m_pos++];
                continue;
            }
            if (c == '"')
                inString = true;
            else if (c == '{')
                ++depth;
            else if (c == '}' && --depth == 0)
                return true;
        }
        return setError(line, "brace not closed");
    }

    static std::string_view Trim(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
            s.remove_suffix(1);
        return s;
    }

    bool setError(int line, std::string text)
    {
        m_error = {line, std::move(text)};
        return false;
    }
    EdsSyntaxResult fail(int line, std::string text)
    {
        setError(line, std::move(text));
        return failed();
    }
    EdsSyntaxResult failed() { return {std::nullopt, m_error}; }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
    EdsError m_error;
};

}  // namespace

bool SameEdsName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const EdsEntry* EdsSection::find(std::string_view keyword) const
{
    for (const EdsEntry& e : entries)
        if (SameEdsName(e.keyword, keyword))
            return &e;
    return nullptr;
}

const EdsSection* EdsDocument::section(std::string_view name) const
{
    for (const EdsSection& s : sections)
        if (SameEdsName(s.name, name))
            return &s;
    return nullptr;
}

std::string EdsError::describe() const
{
    return line > 0 ? "line " + std::to_string(line) + ": " + text : text;
}

EdsSyntaxResult ParseEdsSyntax(std::string_view text)
{
    return SyntaxReader(text).read();
}

}  // namespace gristel
