// The logical lines of a GSD text: a line ends at CR LF, LF or CR; ';' starts a
// comment anywhere outside a quoted string; a '\' at the end of a line (after its
// comment is gone) joins the next line to it. Each logical line is trimmed and
// keeps the number of the file line it starts on; empty lines are left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik {

struct GsdLine {
    std::string text;
    std::size_t number = 0;  // counted from 1
};

struct GsdLines {
    std::vector<GsdLine> lines;
    std::string error;  // a quote left open: names the line
    std::size_t charactersRead = 0;
};

GsdLines ReadGsdLines(std::string_view text);

}  // namespace tolvik
