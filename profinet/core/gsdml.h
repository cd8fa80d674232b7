// What Holvast takes from a device's GSDML file: the device identity, its device
// access points (DAPs) with their submodules, interface and ports and the modules
// each allows per slot, the modules with their submodules, cyclic data, IOPS/IOCS
// lengths and parameter records with their default bytes. Every name is already
// looked up in the primary language's text list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace holvast {

struct GsdmlDataItem {
    std::string dataType;  // "Unsigned8", "OctetString", ...
    std::uint16_t length = 0;
    std::string name;
};

struct GsdmlParameterRecord {
    std::uint16_t index = 0;
    std::string name;
    std::vector<std::uint8_t> defaults;  // Length bytes: Const data, then each Ref's default
};

struct GsdmlSubmodule {
    std::string id;
    std::uint32_t ident = 0;
    std::uint16_t subslot = 1;
    std::string name;
    std::vector<GsdmlDataItem> inputs;
    std::vector<GsdmlDataItem> outputs;
    std::uint8_t iopsLength = 1;
    std::uint8_t iocsLength = 1;
    std::vector<GsdmlParameterRecord> records;

    std::uint16_t inputLength() const;
    std::uint16_t outputLength() const;
};

struct GsdmlModule {
    std::string id;
    std::uint32_t ident = 0;
    std::string name;
    std::string orderNumber;
    std::vector<GsdmlSubmodule> submodules;
};

struct GsdmlUseableModule {
    std::string moduleId;  // ModuleItemTarget
    std::vector<std::uint16_t> allowedInSlots;
    std::vector<std::uint16_t> fixedInSlots;
    std::vector<std::uint16_t> usedInSlots;
};

struct GsdmlDap {
    GsdmlModule module;  // ident, name and its virtual submodules (subslot 1 first)
    std::vector<std::uint16_t> fixedInSlots;
    std::vector<std::uint16_t> physicalSlots;
    std::optional<GsdmlSubmodule> interfaceSubmodule;  // subslot 0x8000
    std::vector<GsdmlSubmodule> ports;                 // 0x8001, 0x8002, ...
    std::vector<GsdmlUseableModule> useableModules;

    // The modules that may go into `slot` (allowed, fixed or used there).
    std::vector<const GsdmlUseableModule*> modulesForSlot(std::uint16_t slot) const;
    const GsdmlUseableModule* useable(std::string_view moduleId) const;
};

struct Gsdml {
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::string vendorName;
    std::string infoText;
    std::string productFamily;
    std::vector<GsdmlDap> daps;
    std::vector<GsdmlModule> modules;

    const GsdmlDap* dap(std::string_view id) const;
    const GsdmlModule* module(std::string_view id) const;
    const GsdmlModule* moduleByIdent(std::uint32_t ident) const;
    // The name a station of this device is shown by: the product family, else the
    // first access point's name.
    std::string productName() const;
};

struct GsdmlError {
    int line = 0;
    std::string what;
    std::string text() const { return "line " + std::to_string(line) + ": " + what; }
};

std::variant<Gsdml, GsdmlError> ReadGsdml(std::string_view text);

// "1..8", "0 2 4..6": the slot and subslot lists of the format; empty when malformed.
std::optional<std::vector<std::uint16_t>> ParseValueList(std::string_view text);

// The data length of a DataItem's type (Length given for the string types); 0 for
// a type the reader does not know.
std::uint16_t DataTypeLength(std::string_view dataType, std::uint16_t givenLength);

}  // namespace holvast
