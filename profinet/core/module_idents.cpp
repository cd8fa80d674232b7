// Module ident numbers: derived from the data lengths or typed in hexadecimal.
#include "profinet/core/module_idents.h"

#include <cstdio>
#include <vector>

namespace holvast {
namespace {

std::optional<std::uint32_t> Hex32(std::string_view t)
{
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t.remove_prefix(2);
    if (t.empty() || t.size() > 8)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = (v << 4) | std::uint32_t(d);
    }
    return v;
}

std::optional<SlotIdents> Pair(std::string_view t)
{
    const auto slash = t.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const auto m = Hex32(t.substr(0, slash));
    const auto s = Hex32(t.substr(slash + 1));
    if (!m || !s)
        return std::nullopt;
    return SlotIdents{*m, *s};
}

}  // namespace

ModuleIdents DerivedModuleIdents(std::uint16_t inputLength, std::uint16_t outputLength)
{
    ModuleIdents m;
    m.input = {std::uint32_t(inputLength) << 16, 0};
    m.output = {outputLength, 0};
    return m;
}

ModuleIdents EffectiveModuleIdents(const ModuleIdentSetting& s, std::uint16_t inputLength, std::uint16_t outputLength)
{
    return s.typed ? s.idents : DerivedModuleIdents(inputLength, outputLength);
}

std::optional<ModuleIdents> ParseModuleIdents(std::string_view text)
{
    std::vector<std::string_view> parts;
    while (true) {
        const auto comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    ModuleIdents m;
    const auto in = Pair(parts[0]);
    const auto out = Pair(parts[1]);
    if (!in || !out)
        return std::nullopt;
    m.input = *in;
    m.output = *out;
    if (parts.size() == 3) {
        const auto dap = Pair(parts[2]);
        if (!dap)
            return std::nullopt;
        m.dap = *dap;
    }
    return m;
}

std::string ModuleIdentsText(const ModuleIdents& m)
{
    char t[80];
    std::snprintf(t, sizeof t, "%X/%X,%X/%X,%X/%X", m.input.module, m.input.submodule, m.output.module,
                  m.output.submodule, m.dap.module, m.dap.submodule);
    return t;
}

}  // namespace holvast
