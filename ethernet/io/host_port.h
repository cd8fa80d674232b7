// Splitting a "HOST:PORT" command-line value into Vanmir's two setting texts,
// shared by the window's and the headless mode's command lines.
#pragma once

#include <QString>

#include <string>

namespace vanmir {

// The text before the last colon is the host, the rest the port; false (outputs
// untouched) when there is no colon or nothing before it.
bool SplitHostPort(const QString& text, std::string* host, std::string* port);

}  // namespace vanmir
