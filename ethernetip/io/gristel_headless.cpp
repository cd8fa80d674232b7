// The window-less run of Gristel on top of GristelSession and the common runner.
#include "ethernetip/io/gristel_headless.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>

#include "common/headless/headless.h"
#include "ethernetip/core/encap_requests.h"
#include "ethernetip/core/send_rule.h"
#include "ethernetip/core/settings.h"
#include "ethernetip/io/gristel_session.h"

namespace gristel {

int RunHeadless(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Gristel, the EtherNet/IP scanner (headless)");
    p.addHelpOption();
    bb::addHeadlessOptions(p);
    const QCommandLineOption device("device", "Device IP address.", "IP");
    const QCommandLineOption own("own", "Own IP address (same /24 network as the device).", "IP");
    // The option defaults are the default settings.
    const GristelSettings d;
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    const QCommandLineOption rpi("rpi", "Requested packet interval: 100, 200, 500 or 1000 ms.", "MS",
                                 QString::number(RpiFromIndex(d.intervalIndex)));
    const QCommandLineOption otPoint("ot-point", "O->T connection point.", "N", text(d.otPoint));
    const QCommandLineOption toPoint("to-point", "T->O connection point.", "N", text(d.toPoint));
    const QCommandLineOption configPoint("config-point", "Configuration point.", "N", text(d.configPoint));
    const QCommandLineOption otSize("ot-size", "O->T data size in bytes.", "N", text(d.otLen));
    const QCommandLineOption toSize("to-size", "T->O data size in bytes.", "N", text(d.toLen));
    const QCommandLineOption scanOnly("scan-only", "Scan the device only; open no I/O connection.");
    p.addOptions({device, own, rpi, otPoint, toPoint, configPoint, otSize, toSize, scanOnly});
    p.process(app);

    bb::HeadlessOptions options;
    QString error;
    if (!bb::readHeadlessOptions(p, options, &error) || !p.isSet(device) || !p.isSet(own)) {
        bb::HeadlessPrinter::error(error.isEmpty() ? QStringLiteral("--device and --own are required") : error);
        return bb::kExitUsage;
    }
    GristelSettings s;
    s.deviceAddress = p.value(device).toStdString();
    const std::optional<int> rpiIndex = RpiIndexOf(p.value(rpi).toInt());
    if (!rpiIndex) {
        bb::HeadlessPrinter::error(QStringLiteral("--rpi takes 100, 200, 500 or 1000"));
        return bb::kExitUsage;
    }
    s.intervalIndex = *rpiIndex;
    s.otPoint = p.value(otPoint).toStdString();
    s.toPoint = p.value(toPoint).toStdString();
    s.configPoint = p.value(configPoint).toStdString();
    s.otLen = p.value(otSize).toStdString();
    s.toLen = p.value(toSize).toStdString();
    if (!CorrectSettings(s)) {
        bb::HeadlessPrinter::error(QStringLiteral("a point or size is not a number"));
        return bb::kExitUsage;
    }

    GristelSession session;
    SessionTiming timing;
    timing.closePauseMs = 0;
    session.setTiming(timing);
    session.setSettings(s);
    session.setOwnAddress(p.value(own));
    session.applySettings();
    QObject::connect(&session, &GristelSession::stateLine, [](const QString& l) { bb::HeadlessPrinter::state(l); });
    QObject::connect(&session, &GristelSession::message, [](const QString& m) { bb::HeadlessPrinter::error(m); });
    QObject::connect(&session, &GristelSession::errorRaised, [](const QString& m) { bb::HeadlessPrinter::error(m); });
    QObject::connect(&session, &GristelSession::inputTelegram, [](const QByteArray& b) { bb::HeadlessPrinter::in(b); });

    // The run's steps follow each other at the top of the program: waiting here for
    // the session to finish a step runs the event loop inside no handler.
    auto step = [&session](auto finished, auto command) {
        QEventLoop loop;
        bool done = false;
        const auto c = QObject::connect(&session, finished, &loop, [&] {
            done = true;
            loop.quit();
        });
        command();
        if (!done && session.busy())
            loop.exec();
        QObject::disconnect(c);
    };
    auto end = [&] { step(&GristelSession::shutdownFinished, [&] { session.shutdown(); }); };

    bool scanOk = false;
    QObject::connect(&session, &GristelSession::scanFinished, [&](bool ok) { scanOk = ok; });
    step(&GristelSession::scanFinished, [&] { session.scanDevice(); });
    if (!scanOk) {
        end();
        return bb::kExitTransport;
    }
    if (p.isSet(scanOnly)) {
        end();
        return bb::kExitOk;
    }

    step(&GristelSession::connectionStartFinished, [&] { session.startIo(); });
    // Outputs can be sent once input frames arrive; the watchdog gives up after six RPIs.
    if (session.ioState() == IoConnection::kAwaitingInput) {
        QEventLoop wait;
        QObject::connect(&session, &GristelSession::ioStateChanged, &wait, [&](IoConnection::State s) {
            if (s != IoConnection::kAwaitingInput)
                wait.quit();
        });
        wait.exec();
    }
    if (session.ioState() != IoConnection::kReceiving) {
        bb::HeadlessPrinter::error(QStringLiteral("no input frames: class 1 connection not established"));
        session.stopIo();
        end();
        return bb::kExitTransport;
    }

    bb::UserDataRule rule;
    rule.echoCut = kMaxOtSize;
    bb::HeadlessRunner* runner = nullptr;
    bb::HeadlessRunner r(options, rule, [&](const QByteArray& bytes) {
        if (!SendAllowed(0, std::size_t(bytes.size()), session.otSize())) {
            bb::HeadlessPrinter::error(QString::fromStdString(DataLengthText(0, std::size_t(bytes.size()), session.otSize())));
            runner->finish(bb::kExitLineRejected);
            return;
        }
        if (session.sendOutput(bytes))
            bb::HeadlessPrinter::out(bytes);
    });
    runner = &r;
    const int status = r.run();
    if (session.ioState() != IoConnection::kIdle)
        session.stopIo();
    end();
    return status;
}

}  // namespace gristel
