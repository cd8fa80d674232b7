// Prints the file the Help command would open for a page (argument 1, default
// index.html), looked up as the program it is installed beside looks it up. Built with
// no source-tree fallback, so only the installed help counts.
#include <QCoreApplication>

#include <cstdio>

#include "common/ui/help.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString page = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("index.html");
    std::puts(qPrintable(bb::helpPagePath(page)));
    return 0;
}
