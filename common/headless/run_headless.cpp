#include "common/headless/run_headless.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include "common/core/product_version.h"

namespace bb {

int RunHeadless(int argc, char** argv, HeadlessTool& tool)
{
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    if (!tool.applicationName().isEmpty())
        QCoreApplication::setApplicationName(tool.applicationName());
    QCoreApplication::setApplicationVersion(QString::fromStdString(ProductVersion()));

    QCommandLineParser parser;
    parser.setApplicationDescription(tool.description());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    addHeadlessOptions(parser);
    tool.addOptions(parser);
    // From argv rather than the application's arguments: a caller may own the
    // application object and run this with a command line of its own.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    HeadlessOptions options;
    QString error;
    // Parsed rather than processed: an unknown option or a missing value is a usage
    // fault with its status and an error line, not the parser's own exit(1).
    if (!parser.parse(args)) {
        HeadlessPrinter::error(parser.errorText());
        return kExitUsage;
    }
    if (parser.isSet(help) || parser.optionNames().contains(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();

    if (!readHeadlessOptions(parser, options, &error) || !tool.readOptions(parser, &error)) {
        HeadlessPrinter::error(error);
        return kExitUsage;
    }

    HeadlessRunner runner(options, tool.userDataRule(), [&tool](const QByteArray& bytes) { tool.send(bytes); });
    const std::optional<int> refused = tool.open(runner);
    const int status = refused ? *refused : tool.finalStatus(runner.run());
    tool.close();
    return status;
}

}  // namespace bb
