// The module and submodule ident numbers Holvast expects in slots 0, 1 and 2.
// Derived from the data lengths (what the gateway expects: input module = InputLength
// shifted left by 16 bits, output module = OutputLength, submodules 0, the device
// access point 0xA0000000/0), or typed, so that other devices can be reached too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace holvast {

struct SlotIdents {
    std::uint32_t module = 0;
    std::uint32_t submodule = 0;
    bool operator==(const SlotIdents&) const = default;
};

struct ModuleIdents {
    SlotIdents dap{0xA0000000u, 0};  // slot 0
    SlotIdents input;                // slot 1
    SlotIdents output;               // slot 2
    bool operator==(const ModuleIdents&) const = default;
};

// The setting "Module ident numbers": derived (the default) or typed.
struct ModuleIdentSetting {
    bool typed = false;
    ModuleIdents idents;  // used when typed
};

ModuleIdents DerivedModuleIdents(std::uint16_t inputLength, std::uint16_t outputLength);
ModuleIdents EffectiveModuleIdents(const ModuleIdentSetting& s, std::uint16_t inputLength,
                                   std::uint16_t outputLength);

// "INMOD/INSUB,OUTMOD/OUTSUB[,DAPMOD/DAPSUB]" in hexadecimal (an optional 0x each),
// as --module-idents takes it; empty for anything else.
std::optional<ModuleIdents> ParseModuleIdents(std::string_view text);
std::string ModuleIdentsText(const ModuleIdents& m);

}  // namespace holvast
