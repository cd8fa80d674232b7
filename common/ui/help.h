// Opens the suite's HTML help: docs/help/index.html and one page per tool.
#pragma once

#include <QString>

#include "common/ui/message_sink.h"

namespace bb {

// The help page's file, looked up beside the program (help/), in the installed
// share folder and in the source tree the program was built from. Empty when missing.
QString helpPagePath(const QString& page = "index.html");

enum class HelpOpened { Yes, PageMissing, NoBrowser };

// Opens the page in the desktop's browser. NoBrowser: the page is there, but no
// program to show it could be started (no xdg-open, no browser set up).
HelpOpened tryOpenHelp(const QString& page = "index.html");

// What the operator is told when tryOpenHelp() gave NoBrowser: what is missing, and
// where the page is, so it can be opened by hand.
QString noBrowserText(const QString& page);

// The tools that look for their help file beside the program only say so in these
// words: "Hilfe-Datei nicht gefunden", a line break and where the file should be.
QString helpFileMissingText(const QString& page);

// Opens the page and says what went wrong through `say` when it could not: the page
// missing (in `missingText`, or "Help page not found: <page>"), or no browser to show it.
template <typename Say>
void openHelpOrSay(const QString& page, Say&& say, const QString& missingText = {})
{
    switch (tryOpenHelp(page)) {
    case HelpOpened::Yes: break;
    case HelpOpened::PageMissing:
        say(missingText.isEmpty() ? QStringLiteral("Help page not found: %1").arg(page) : missingText);
        break;
    case HelpOpened::NoBrowser: say(noBrowserText(page)); break;
    }
}

// The same, said as a box of the tool's message sink (what every tool's Help does).
inline void openHelpOrSay(const QString& page, MessageSink& sink, const QString& missingText = {})
{
    openHelpOrSay(page, [&sink](const QString& text) { sink.message(text); }, missingText);
}

}  // namespace bb
