#include "profibus/io/gsd_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolvik {

QStringList GsdSearchFolders()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    return {QDir::currentPath(), appDir, QDir::cleanPath(appDir + "/../share/busbench")};
}

QString FindGsdFile(const QString& name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    for (const QString& folder : GsdSearchFolders()) {
        // exists(), not isFile(): a folder or FIFO of that name in the working folder
        // is what the operator named, and is refused as such rather than passed over.
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path))
            return path;
    }
    return name;
}

GsdFileText ReadGsdFile(const QString& name)
{
    GsdFileText r;
    const QString path = FindGsdFile(name);
    const auto fail = [&](const QString& why) {
        r.text.clear();
        r.error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, why);
        return r;
    };
    const QFileInfo info(path);
    if (!info.exists()) {
        if (QDir::isAbsolutePath(name))
            return fail(QStringLiteral("No such file."));
        QStringList folders;
        for (const QString& f : GsdSearchFolders())
            folders << QDir::toNativeSeparators(f);
        return fail(QStringLiteral("No such file in %1.").arg(folders.join(QStringLiteral(", "))));
    }
    // Checked before opening: opening a FIFO for reading waits for a writer.
    if (!info.isFile())
        return fail(QStringLiteral("It is not a regular file."));
    const QString tooLarge = QStringLiteral("It is larger than %1 MiB, the most a GSD file may hold here.")
                                 .arg(kMaxGsdFileBytes / (1024 * 1024));
    if (info.size() > kMaxGsdFileBytes)
        return fail(tooLarge);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    // One byte more than the limit tells a file that grew since it was looked at.
    r.text = f.read(kMaxGsdFileBytes + 1);
    if (f.error() != QFileDevice::NoError)
        return fail(f.errorString());
    if (r.text.size() > kMaxGsdFileBytes)
        return fail(tooLarge);
    return r;
}

}  // namespace tolvik
