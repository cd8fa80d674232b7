// The Send rule.
#include "ethernetip/core/send_rule.h"

#include "ethernetip/core/operator_texts.h"

namespace gristel {

bool SendAllowed(int evaluationCode, std::size_t length, std::uint16_t otSize)
{
    return evaluationCode == 0 && length == otSize;
}

std::string DataLengthText(int evaluationCode, std::size_t length, std::uint16_t otSize)
{
    return SendAllowed(evaluationCode, length, otSize) ? "data length ok" : WrongDataLengthText(int(length), otSize);
}

}  // namespace gristel
