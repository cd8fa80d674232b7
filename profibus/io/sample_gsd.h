// The sample GSD file QZGW2079.GSD, built into the program: the simulated slave
// accepts its modules, whatever GSD file the operator picks.
#pragma once

#include <string_view>

namespace tolvik {

std::string_view SampleGsdText();

}  // namespace tolvik
