// `gristel --headless`: scan, open the class 1 connection, send lines and print
// inputs without a window, then close with Forward Close. Stored settings are
// neither read nor written.
#pragma once

namespace gristel {

int RunHeadless(int argc, char** argv);

}  // namespace gristel
