// What holvast-sim needs to play the device a GSDML describes: the AR a Connect
// request asks for (each submodule's idents, data lengths and frame places, read
// back from the request), the module difference between that and the device's
// modules, the input frame's data part, the records it accepts, and its I&M0.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/core/bytes.h"
#include "profinet/core/ar_layout.h"
#include "profinet/core/gsdml.h"

namespace pnsim {

// The modules plugged in the simulated device, by slot (module IDs of the file).
// Empty: whatever the controller expects, where the access point allows it.
using PluggedModules = std::map<std::uint16_t, std::string>;

struct Im0 {
    std::uint16_t vendorId = 0;
    std::string orderId;       // up to 20 characters, padded with spaces
    std::string serialNumber;  // up to 16
    std::uint16_t hardwareRevision = 1;
    char softwareRevisionPrefix = 'V';
    std::uint8_t softwareRevision[3] = {1, 0, 0};
};

// The I&M0 record (block 0x0020, 60 bytes with its header).
bb::Bytes Im0Record(const Im0& im);

// The AR of a Connect request's blocks: submodules from the expected submodule
// blocks, their places from the IO CR blocks.
holvast::ArLayout LayoutOfConnect(bb::ByteSpan blocks);

// The ModuleDiffBlock (type 0x8104, whole) between what the controller expects and
// the device's modules; empty when they agree.
bb::Bytes ModuleDiffBlock(const holvast::Gsdml& g, const PluggedModules& plugged, const holvast::ArLayout& expected);

// The input CR's data part: each input submodule's slice of `inputs` (concatenated
// in slot and subslot order) with its IOPS, the IOCS of the output submodules, zeros
// up to the DataLength.
bb::Bytes InputDataPart(const holvast::ArLayout& l, bb::ByteSpan inputs);

// The output data of an output frame's data part, concatenated; empty when short.
bb::Bytes OutputsOf(const holvast::ArLayout& l, bb::ByteSpan dataPart);

// Whether the file gives submodule (slot, subslot) of the module expected there a
// record `index` of `length` bytes.
bool RecordKnown(const holvast::Gsdml& g, std::uint32_t moduleIdent, std::uint16_t subslot, std::uint16_t index,
                 std::size_t length);

}  // namespace pnsim
