#include "common/core/line_parameters.h"

#include <cctype>

namespace bb {

Parity ParseParity(std::string_view text)
{
    std::string up;
    for (char ch : text)
        up += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (up == "EVEN")
        return Parity::Even;
    if (up == "ODD")
        return Parity::Odd;
    if (up == "MARK")
        return Parity::Mark;
    if (up == "SPACE")
        return Parity::Space;
    return Parity::None;
}

std::string ParityText(Parity p)
{
    switch (p) {
    case Parity::Even: return "even";
    case Parity::Odd: return "odd";
    case Parity::Mark: return "mark";
    case Parity::Space: return "space";
    case Parity::None: break;
    }
    return "none";
}

}  // namespace bb
