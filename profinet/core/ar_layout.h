// The application relation Holvast connects when a GSDML is loaded: the access
// point in slot 0 with its own submodules, interface and ports, and each chosen
// module in its slot with all its submodules, each with its data lengths and where
// its data, IOPS and IOCS sit in the two IO CRs' frames.
//
// The input CR carries, in slot and subslot order, each submodule with input data
// or with no IO data at all (data, then its IOPS), then an IOCS for each submodule
// with output data. The output CR carries first an IOCS for each submodule of the
// input CR, then each output submodule's data and IOPS. The operator's input and
// output images are the submodules' data concatenated in slot and subslot order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/core/bytes.h"
#include "profinet/core/gsdml.h"

namespace holvast {

struct ParameterRecord {
    std::uint16_t index = 0;
    std::string name;
    bb::Bytes data;
};

struct ArSubmodule {
    std::uint16_t slot = 0;
    std::uint16_t subslot = 1;
    std::uint32_t moduleIdent = 0;
    std::uint32_t submoduleIdent = 0;
    std::string moduleName;
    std::string submoduleName;
    std::uint16_t inputLength = 0;
    std::uint16_t outputLength = 0;
    std::uint8_t iopsLength = 1;
    std::uint8_t iocsLength = 1;
    std::vector<ParameterRecord> records;

    // Offsets in each CR's data part (after the FrameID).
    std::uint16_t inputDataOffset = 0;   // input CR: data, then IOPS
    std::uint16_t inputIocsOffset = 0;   // input CR: the device's IOCS of an output submodule
    std::uint16_t outputDataOffset = 0;  // output CR: data, then IOPS
    std::uint16_t outputIocsOffset = 0;  // output CR: our IOCS of an input-CR submodule

    bool inInputCr() const { return inputLength > 0 || outputLength == 0; }
    bool inOutputCr() const { return outputLength > 0; }
    // SubmoduleProperties' type: 0 no IO, 1 input, 2 output, 3 both.
    std::uint16_t ioType() const { return std::uint16_t((inputLength > 0 ? 1 : 0) | (outputLength > 0 ? 2 : 0)); }
};

struct ArLayout {
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::vector<ArSubmodule> submodules;  // slot, then subslot order
    std::uint16_t inputCrLength = 0;      // the data part's bytes before padding
    std::uint16_t outputCrLength = 0;
    std::uint16_t inputLength = 0;        // all input data
    std::uint16_t outputLength = 0;
    // Every module of the file by ident, to name what a device reports instead.
    std::vector<std::pair<std::uint32_t, std::string>> knownModules;

    // The IOCRs' DataLength: at least 40.
    std::uint16_t inputCrDataLength() const { return inputCrLength < 40 ? 40 : inputCrLength; }
    std::uint16_t outputCrDataLength() const { return outputCrLength < 40 ? 40 : outputCrLength; }
    std::string moduleName(std::uint32_t ident) const;
};

struct ModuleChoice {
    std::uint16_t slot = 0;
    std::string moduleId;
};

// The AR of the chosen access point (empty ID: the file's first) and modules;
// modules the access point fixes in a slot nobody chose are put in. The text says
// what cannot be connected.
std::variant<ArLayout, std::string> LayoutFromGsdml(const Gsdml& g, std::string_view dapId,
                                                    const std::vector<ModuleChoice>& modules);

// The module difference block in words, with the names the file gives:
// "slot 2: expected 'DO 8xLogicLevel' (0x31), the device has none".
std::vector<std::string> DescribeModuleDiff(bb::ByteSpan body, const ArLayout& layout);

// "--module 1=IDM_30" as a choice; empty when not SLOT=ID.
std::optional<ModuleChoice> ParseModuleChoice(std::string_view text);

}  // namespace holvast
