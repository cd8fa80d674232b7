// Finds the GSD file a setting names and reads its text. A relative name is looked
// for in the working folder, then beside the program, then in the suite's shared
// data folder of an installed program (<prefix>/share/busbench), so the default
// name reaches the sample file whichever folder the program was started from.
// Only a regular file of a bounded size is read: a device or a FIFO given as the
// GSD file would otherwise block the read or grow it without end.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tolvik {

// The most a GSD file may hold; real ones stay far below it.
inline constexpr qint64 kMaxGsdFileBytes = 8 * 1024 * 1024;

// The folders a relative GSD file name is looked for in, in that order.
QStringList GsdSearchFolders();

// The path of the first file (or anything else of that name) the name leads to; the
// name itself when it is absolute, empty or found nowhere.
QString FindGsdFile(const QString& name);

struct GsdFileText {
    QByteArray text;
    QString error;  // empty when the text was read
    bool ok() const { return error.isEmpty(); }
};

// The file's whole text, or an error that names the file and the reason.
GsdFileText ReadGsdFile(const QString& name);

}  // namespace tolvik
