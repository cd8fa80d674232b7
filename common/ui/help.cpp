/*
 * Looks up a help page in up to three folders, opens it in the desktop browser, and builds the
 * texts the tools show when that fails.
 */
#include "help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#ifndef BUSBENCH_HELP_DIR
// An empty default makes the loop skip the third folder.
#define BUSBENCH_HELP_DIR ""
#endif

namespace bb {

QString helpPagePath(const QString& page)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // The folder beside the program is tried first, so a local copy wins over an installed one.
    const QStringList dirs = {appDir + "/help", appDir + "/../share/busbench/help", QStringLiteral(BUSBENCH_HELP_DIR)};
    for (const QString& dir : dirs) {
        if (dir.isEmpty())
            continue;
        const QFileInfo info(dir + "/" + page);
        if (info.isFile())
            return info.canonicalFilePath();
    }
    return {};
}

HelpOpened tryOpenHelp(const QString& page)
{
    const QString path = helpPagePath(page);
    if (path.isEmpty())
        return HelpOpened::PageMissing;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? HelpOpened::Yes : HelpOpened::NoBrowser;
}

QString helpFileMissingText(const QString& page)
{
    // A message box breaks its line at "\n" only.
    return "Hilfe-Datei nicht gefunden\n" + QCoreApplication::applicationDirPath() + "/help/" + page;
}

QString noBrowserText(const QString& page)
{
    const QString path = helpPagePath(page);
    // When the page is not found, the bare page name is shown instead of a path.
    return QStringLiteral("No web browser could be started to show the help.\n"
                          "Install one (and xdg-utils), or open this page by hand:\n%1")
        .arg(path.isEmpty() ? page : path);
}

}  // namespace bb
