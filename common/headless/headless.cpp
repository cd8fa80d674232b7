#include "headless.h"

#include "common/core/xstrings.h"
#include "common/qt/qt_bytes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <utility>

namespace bb {

namespace {

std::function<void(const QByteArray&)>& sink()
{
    static std::function<void(const QByteArray&)> s;
    return s;
}

QByteArray telegramLine(const char* kind, const QByteArray& t)
{
    return QByteArray(kind) + ';' + QByteArray::fromStdString(TimeStampText()) + ';' + QByteArray::number(t.size()) + ';' +
           QByteArray::fromStdString(BytesToHex(byteSpan(t)));
}

// A state or error text can carry a device's own bytes (a name, a path). Line
// breaks would split the one-line-per-event format, so they become blanks; every
// other control character (C0, DEL and C1, which a UTF-8 terminal also obeys) is
// written as \xhh, so no device can send escape sequences to the operator's terminal.
QByteArray oneLine(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n')
            s += u' ';
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            s += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QChar(u'0'));
        else
            s += c;
    }
    return s.toUtf8();
}

}  // namespace

bool headlessRequested(int argc, char** argv)
{
    // --version needs no window either: it must answer where no display is
    // (a package check, a man page generator, a shell over ssh).
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--headless" || QByteArray(argv[i]) == "--version")
            return true;
    return false;
}

void addHeadlessOptions(QCommandLineParser& parser)
{
    parser.addOption({"headless", "Run without a window; print one line per event on standard output."});
    parser.addOption({"send", "Evaluate LINE in the user-data notation and send it (repeatable, in order).", "LINE"});
    parser.addOption({"every", "Repeat the --send lines, cycling through them, every MS milliseconds.", "MS"});
    parser.addOption({"count", "Number of repeated sends with --every.", "N"});
    parser.addOption({"for", "Keep running SECONDS after the last send (default 1).", "SECONDS"});
}

bool readHeadlessOptions(const QCommandLineParser& parser, HeadlessOptions& options, QString* error)
{
    options.sends = parser.values("send");
    bool ok = true;
    if (parser.isSet("every")) {
        options.everyMs = parser.value("every").toInt(&ok);
        if (!ok || options.everyMs <= 0 || options.everyMs > kMaxWaitMs) {
            *error = QStringLiteral("--every needs a number of milliseconds from 1 to %1").arg(kMaxWaitMs);
            return false;
        }
    }
    if (parser.isSet("count")) {
        options.count = parser.value("count").toInt(&ok);
        if (!ok || options.count < 0) {
            *error = "--count needs a number of sends";
            return false;
        }
    }
    if (parser.isSet("every") != parser.isSet("count")) {
        *error = "--every and --count go together";
        return false;
    }
    if (options.everyMs > 0 && options.sends.isEmpty()) {
        *error = "--every needs at least one --send line";
        return false;
    }
    if (parser.isSet("for")) {
        // The run's last timer takes whole milliseconds in an int: beyond that (and
        // for nan or inf) it would fire at once or never.
        options.forSeconds = parser.value("for").toDouble(&ok);
        if (!ok || !std::isfinite(options.forSeconds) || options.forSeconds < 0 ||
            options.forSeconds > kMaxForSeconds) {
            *error = QStringLiteral("--for needs a number of seconds from 0 to %1").arg(kMaxForSeconds);
            return false;
        }
    }
    return true;
}

void HeadlessPrinter::setSink(std::function<void(const QByteArray&)> s)
{
    sink() = std::move(s);
}

void HeadlessPrinter::emitLine(const QByteArray& line)
{
    if (sink()) {
        sink()(line);
        return;
    }
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void HeadlessPrinter::out(const QByteArray& t) { emitLine(telegramLine("out", t)); }
void HeadlessPrinter::in(const QByteArray& t) { emitLine(telegramLine("in", t)); }
void HeadlessPrinter::echo(const QString& text) { emitLine("echo;" + oneLine(text)); }
void HeadlessPrinter::state(const QString& line) { emitLine("state;" + oneLine(line)); }
void HeadlessPrinter::error(const QString& text) { emitLine("error;" + oneLine(text)); }
void HeadlessPrinter::line(const QByteArray& line) { emitLine(line); }
QByteArray HeadlessPrinter::timeStamp() { return QByteArray::fromStdString(TimeStampText()); }

HeadlessRunner::HeadlessRunner(HeadlessOptions options, UserDataRule rule, SendFn send, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_rule(std::move(rule)), m_send(std::move(send))
{
}

QString HeadlessRunner::echoOf(const QString& line, int* code, QByteArray* bytes) const
{
    const auto r = ParseUserData(line);
    if (code)
        *code = r.code;
    if (bytes)
        *bytes = toQByteArray(r.bytes);
    return UserDataEcho(r, m_rule.echoCut, m_rule.message);
}

bool HeadlessRunner::sendLine(const QString& line)
{
    int code = 0;
    QByteArray bytes;
    HeadlessPrinter::echo(echoOf(line, &code, &bytes));
    const bool allowed = m_rule.sendAllowed ? m_rule.sendAllowed(code) : code == kUserDataOk;
    if (!allowed) {
        finish(kExitLineRejected);
        return false;
    }
    m_send(bytes);
    return true;
}

int HeadlessRunner::run()
{
    // The run is the application's event loop itself: nothing here nests one.
    connect(this, &HeadlessRunner::finished, qApp, [](int status) { QCoreApplication::exit(status); });
    m_running = true;
    QTimer::singleShot(0, this, [this] { beginSends(); });
    if (m_finished)
        return m_status;
    return QCoreApplication::exec();
}

void HeadlessRunner::beginSends()
{
    if (m_done || m_sendsHeld || m_sendsBegun)
        return;
    m_sendsBegun = true;
    for (const QString& line : m_options.sends) {
        if (!sendLine(line) || m_done)
            return;
    }
    if (m_options.everyMs > 0 && m_options.count > 0) {
        m_repeat = new QTimer(this);
        m_repeat->setTimerType(Qt::PreciseTimer);
        connect(m_repeat, &QTimer::timeout, this, &HeadlessRunner::repeatTick);
        m_repeat->start(m_options.everyMs);
    } else {
        startLinger();
    }
}

void HeadlessRunner::holdSends(bool hold)
{
    m_sendsHeld = hold;
    // From the event loop, as at the start: not inside the tool's own handler.
    if (!hold && m_running)
        QTimer::singleShot(0, this, [this] { beginSends(); });
}

void HeadlessRunner::repeatTick()
{
    if (m_done)
        return;
    const QString& line = m_options.sends[m_repeatsDone % m_options.sends.size()];
    ++m_repeatsDone;
    if (!sendLine(line))
        return;
    if (m_repeatsDone >= m_options.count) {
        m_repeat->stop();
        startLinger();
    }
}

void HeadlessRunner::holdLinger(bool hold)
{
    m_lingerHeld = hold;
    if (!hold && m_lingerDue) {
        m_lingerDue = false;
        startLinger();
    }
}

void HeadlessRunner::startLinger()
{
    if (m_lingerHeld) {
        m_lingerDue = true;
        return;
    }
    QTimer::singleShot(static_cast<int>(m_options.forSeconds * 1000.0), this, [this] { finish(kExitOk); });
}

void HeadlessRunner::finish(int status)
{
    if (m_done)
        return;
    m_done = true;
    m_status = status;
    if (m_repeat)
        m_repeat->stop();
    const auto finished = [this] {
        m_finished = true;
        emit this->finished(m_status);
    };
    if (const WindDownFn windDown = std::exchange(m_windDown, {}))
        windDown(finished);
    else
        finished();
}

}  // namespace bb
