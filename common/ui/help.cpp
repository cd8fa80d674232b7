#include "help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#ifndef BUSBENCH_HELP_DIR
#define BUSBENCH_HELP_DIR ""
#endif

namespace bb {

QString helpPagePath(const QString& page)
{
    const QString appDir = QCoreApplication::applicationDirPath();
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

bool openHelp(const QString& page)
{
    const QString path = helpPagePath(page);
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace bb
