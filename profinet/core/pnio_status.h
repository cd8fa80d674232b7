// A PNIO status and a ModuleDiffBlock in plain words, for the start-up log and the
// state window: "error code 0xDB (connect), decode 0x81 (PNIO), code 1 0x02 (faulty
// IOCRBlockReq), code 2 0x05 (parameter 5)" and "slot 1: the device has no module
// 0x00080000".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/core/bytes.h"

namespace holvast {

struct PnioStatus {
    std::uint8_t errorCode = 0;
    std::uint8_t errorDecode = 0;
    std::uint8_t errorCode1 = 0;
    std::uint8_t errorCode2 = 0;
};

PnioStatus SplitPnioStatus(std::uint32_t status);
std::string DescribePnioStatus(std::uint32_t status);

// The body of a ModuleDiffBlock (from its version bytes on), one line per module or
// submodule that differs; a body cut short ends with "(module difference cut short)".
std::vector<std::string> DescribeModuleDiff(bb::ByteSpan body);

}  // namespace holvast
