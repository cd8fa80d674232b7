// BUSBENCH_RECEIVE_TALLY=FILE: a window's tool counts the bytes and entries its session
// received and writes them to FILE ("bytes N", "entries M") when the window is asked to
// close, before its own close handling (which may hold a message box): a load played
// from another process checks by it that no byte was lost. Without the variable nothing
// is counted.
#pragma once

#include <QEvent>
#include <QFile>
#include <QObject>
#include <QWidget>

#include <memory>

namespace bb {

class ReceiveTally : public QObject {
public:
    // The tally for `window` when the environment asks for one, else null.
    static std::unique_ptr<ReceiveTally> fromEnvironment(QWidget* window)
    {
        const QString file = qEnvironmentVariable("BUSBENCH_RECEIVE_TALLY");
        if (file.isEmpty())
            return nullptr;
        return std::unique_ptr<ReceiveTally>(new ReceiveTally(window, file));
    }
    void count(qsizetype bytes)
    {
        m_bytes += bytes;
        ++m_entries;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Close) {
            QFile f(m_file);
            if (f.open(QIODevice::WriteOnly))
                f.write(QStringLiteral("bytes %1\nentries %2\n").arg(m_bytes).arg(m_entries).toLatin1());
        }
        return QObject::eventFilter(watched, e);
    }

private:
    ReceiveTally(QWidget* window, QString file) : m_file(std::move(file)) { window->installEventFilter(this); }
    QString m_file;
    long long m_bytes = 0;
    long long m_entries = 0;
};

}  // namespace bb
