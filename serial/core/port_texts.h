// The texts of Sarvik's two port option pages turned into port parameters.
//
// The port text is read as every port box reads it (common/core/port_text.h). The
// line texts are taken as typed: an empty text means the default, a text that is no
// number fails the whole apply step, and a baud box still showing its design text
// "Baudrate" means the page was never filled in.
#pragma once

#include <optional>
#include <string>

#include "common/core/line_parameters.h"
#include "common/core/port_text.h"

namespace sarvik {

using bb::LineParameters;
using bb::Parity;
using bb::ParityText;
using bb::ParseDecimal;
using bb::ParseParity;
using bb::ParsePortText;
using bb::PortChoice;

struct PortTexts {
    std::string portNumber;
    std::string baudrate = "Baudrate";  // the design text of the combo box
    std::string stopBits;
    std::string dataBits;
    std::string parity;
};

// nullopt when a text is not a value the port takes.
std::optional<LineParameters> ParseLineParameters(const PortTexts& texts);

}  // namespace sarvik
