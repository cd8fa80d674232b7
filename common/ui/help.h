// Opens the suite's HTML help: docs/help/index.html and one page per tool.
#pragma once

#include <QString>

namespace bb {

// The help page's file, looked up beside the program (help/), in the installed
// share folder and in the source tree the program was built from. Empty when missing.
QString helpPagePath(const QString& page = "index.html");
// Opens the page in the desktop's browser; false when the page is missing or no
// viewer could be started.
bool openHelp(const QString& page = "index.html");

}  // namespace bb
