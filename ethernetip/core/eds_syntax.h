// The syntax of an electronic data sheet (EDS) alone: sections in brackets, entries
// `Keyword = field, field, ... ;` that may continue over any number of lines, `$`
// comments to the end of a line, quoted strings (adjacent ones joined, as a long
// text is written over several lines) and braces that group fields. What the
// sections and entries mean is eds_file.h's.
//
// Keywords and section names compare without case, as the files written by hand and
// by tools differ in it. Every section, entry and field keeps the line it starts on,
// so that whoever reads a value can name the line of a fault.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gristel {

struct EdsField {
    std::string text;     // the string's characters for a quoted field, else the bare text
    bool quoted = false;  // the field was a quoted string
    int line = 0;
    bool empty() const { return text.empty() && !quoted; }
};

struct EdsEntry {
    std::string keyword;
    std::vector<EdsField> fields;
    int line = 0;
};

struct EdsSection {
    std::string name;
    std::vector<EdsEntry> entries;
    int line = 0;
    // The first entry of that keyword; null when there is none.
    const EdsEntry* find(std::string_view keyword) const;
};

struct EdsDocument {
    std::vector<EdsSection> sections;
    // The first section of that name; null when there is none.
    const EdsSection* section(std::string_view name) const;
};

struct EdsError {
    int line = 0;  // 0: the file as a whole
    std::string text;
    // "line 12: string not closed"
    std::string describe() const;
};

struct EdsSyntaxResult {
    std::optional<EdsDocument> document;
    EdsError error;  // when there is no document
};

EdsSyntaxResult ParseEdsSyntax(std::string_view text);

// Compares two names without case (ASCII).
bool SameEdsName(std::string_view a, std::string_view b);

}  // namespace gristel
