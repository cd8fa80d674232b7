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

// A ModuleDiffBlock's modules and submodules as the device reports them, read from
// the block's body (from its version bytes on); `cutShort` when the body ended inside
// an entry (what was read whole is kept).
struct ModuleDiff {
    struct Submodule {
        std::uint16_t subslot = 0;
        std::uint32_t ident = 0;
        std::uint16_t state = 0;
    };
    struct Module {
        std::uint16_t slot = 0;
        std::uint32_t ident = 0;
        std::uint16_t state = 0;  // 0 no module, 1 wrong, 2 proper, 3 substitute
        std::vector<Submodule> submodules;
    };
    std::vector<Module> modules;
    bool cutShort = false;
};
ModuleDiff ReadModuleDiff(bb::ByteSpan body);

// A submodule state's identification info, format 0 mapped onto format 1's values:
// 0 fine, 1 substitute, 2 wrong, 3 no submodule.
unsigned SubmoduleIdentInfo(std::uint16_t state);
// The words a submodule state adds beyond its identification (application ready
// pending, owned by another controller, diagnosis pending ...), each after `at`.
void AddSubmoduleStateWords(std::vector<std::string>& lines, const std::string& at, std::uint16_t state);
inline constexpr const char* kModuleDiffCutShort = "(module difference cut short)";

// The body of a ModuleDiffBlock, one line per module or submodule that differs; a
// body cut short ends with "(module difference cut short)".
std::vector<std::string> DescribeModuleDiff(bb::ByteSpan body);

}  // namespace holvast
