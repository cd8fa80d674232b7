/*
 * Turns a driver result into the name of its low-byte code by looking it up in a table ordered
 * like the DpResult values, so each name's index equals its code.
 */
#include "profibus/core/dp_error_names.h"

#include <array>
#include <string_view>

namespace tolvik {

namespace {
constexpr std::array<std::string_view, kDpResultNameCount> kNames = {
    "DP_NO_ERROR",          "DP_GENERIC_ERROR",   "DP_CALLED_TWICE",      "DP_OPEN_FAILED",
    "DP_FDL_LOAD_FAILED",   "DP_NOT_OPEN",        "DP_THREAD_ENABLED",    "DP_NO_THREAD_ENABLED",
    "DP_OUT_OF_MEMORY",     "DP_CONVERTER_FAILED", "DP_ILL_ADDRESS",      "DP_SAP_OPEN_FAILED",
    "DP_SLAVE_OPEN",        "DP_SLAVE_NOT_OPEN",  "DP_SLAVE_NOT_FOUND",   "DP_ILLEGAL_CONFIG",
    "DP_CFG_ERROR",         "DP_PRM_ERROR",       "DP_CFG_AND_PRM_ERROR", "DP_BAD_LENGTH",
    "DP_INCOMPLETE",        "DP_NORESULT",
};
}  // namespace

std::string DpErrorName(std::uint32_t result)
{
    const std::uint8_t code = DpCode(result);
    if (code < kNames.size())
        return std::string(kNames[code]);
    // Codes 22 to 255 end up here. A result of 0x0003001E, for example, gives "DP error 30",
    // because the job ID in the high bits never affects the text.
    return "DP error " + std::to_string(code);
}

}  // namespace tolvik
