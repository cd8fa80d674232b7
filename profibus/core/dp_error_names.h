// The driver's result codes and their names, as the tool prints them wherever a
// code is shown. Every driver call returns its code in the low byte of the result;
// asynchronous calls put a job ID in the high 16 bits.
#pragma once

#include <cstdint>
#include <string>

namespace tolvik {

enum DpResult : std::uint8_t {
    DP_NO_ERROR = 0,
    DP_GENERIC_ERROR = 1,
    DP_CALLED_TWICE = 2,
    DP_OPEN_FAILED = 3,
    DP_FDL_LOAD_FAILED = 4,
    DP_NOT_OPEN = 5,
    DP_THREAD_ENABLED = 6,
    DP_NO_THREAD_ENABLED = 7,
    DP_OUT_OF_MEMORY = 8,
    DP_CONVERTER_FAILED = 9,
    DP_ILL_ADDRESS = 10,
    DP_SAP_OPEN_FAILED = 11,
    DP_SLAVE_OPEN = 12,
    DP_SLAVE_NOT_OPEN = 13,
    DP_SLAVE_NOT_FOUND = 14,
    DP_ILLEGAL_CONFIG = 15,
    DP_CFG_ERROR = 16,
    DP_PRM_ERROR = 17,
    DP_CFG_AND_PRM_ERROR = 18,
    DP_BAD_LENGTH = 19,
    DP_INCOMPLETE = 20,
    DP_NORESULT = 21,
};

inline constexpr int kDpResultNameCount = 22;

// The name of a code (the low byte of a driver result). A code beyond the table
// gets a text of its own with the number instead of a read past its end.
std::string DpErrorName(std::uint32_t result);

// The low byte (the code) and the high 16 bits (the job ID) of a driver result.
constexpr std::uint8_t DpCode(std::uint32_t result) { return std::uint8_t(result & 0xFF); }
constexpr std::uint16_t DpJobId(std::uint32_t result) { return std::uint16_t(result >> 16); }

}  // namespace tolvik
