// A station put together from its GSD file: the modules chosen for its slots give
// the Chk_Cfg (their identifier bytes in slot order) and, behind the station's own
// user parameter data, each module's part of the Set_Prm user parameters. Parameter
// values are each definition's default unless set by reference number.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/core/bytes.h"
#include "profibus/core/dp_services.h"
#include "profibus/core/gsd_device.h"

namespace tolvik {

struct GsdStation {
    bb::Bytes cfg;      // Chk_Cfg
    bb::Bytes userPrm;  // Set_Prm from octet 8 on
    dp::IoLengths io;
    std::string error;  // empty when the station can be configured this way
    bool ok() const { return error.empty(); }
};

using GsdParameterValues = std::map<long long, long long>;  // reference -> value

GsdStation ComposeStation(const GsdDevice& device, const std::vector<std::string>& slotModules,
                          const GsdParameterValues& values = {});

// "name=value" with the name quoted in the file (or the reference number) and the
// value decimal or hex, into `values`; false with the reason otherwise.
bool SetGsdParameter(const GsdDevice& device, std::string_view assignment, GsdParameterValues& values,
                     std::string* error);

// The words for a baud rate the file does not list; empty when it does (or lists none).
std::string BaudRateNotSupported(const GsdDevice& device, long bitsPerSecond);

}  // namespace tolvik
