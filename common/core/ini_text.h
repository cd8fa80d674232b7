// The plain reading of an INI file's text, as the operator wrote it: "[Section]"
// lines and "key=value" lines, nothing more. A value is everything after the first
// '=' with the blanks around it removed: commas, semicolons, quotes and
// backslashes stay as they are (Qt's INI syntax would split, cut or unescape them).
// Section and key names compare without case; the first of two equal keys counts;
// a line that starts with ';' is a comment. Text that is not valid UTF-8 is read
// as Latin-1 (an INI file written by a Windows editor); values come back as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bb {

class IniText {
public:
    explicit IniText(std::string_view content);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;

private:
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    std::vector<Entry> m_entries;
};

}  // namespace bb
