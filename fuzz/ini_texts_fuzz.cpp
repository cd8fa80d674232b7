// Feeds the text of an INI file beside the program (any bytes: UTF-8, Latin-1,
// binary) to the reader of the operator texts, plain and as Gristel and Holvast take
// their texts from it. A value never carries blanks at its ends or a line break.
#include "common/core/ini_text.h"
#include "ethernetip/core/operator_texts.h"
#include "profinet/core/operator_texts.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using fuzz::check;

namespace {

void checkValue(const std::optional<std::string>& v)
{
    if (!v || v->empty())
        return;
    check(v->front() != ' ' && v->back() != ' ');
    check(v->find('\n') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const bb::IniText ini(content);
    checkValue(ini.value("Texte", "its_connectionstart"));
    checkValue(ini.value("texte", "ITS_SCAN"));
    checkValue(ini.value("Name", "Pname"));
    checkValue(ini.value("", ""));
    // A key taken from the input itself: the first line's text before '='.
    const std::string_view first = content.substr(0, content.find('\n'));
    checkValue(ini.value("Texte", first.substr(0, first.find('='))));

    gristel::OperatorTexts g;
    gristel::ApplyIniTexts(content, "gristel", g);
    holvast::OperatorTexts h;
    holvast::ApplyIniTexts(ini, h);
    return 0;
}
