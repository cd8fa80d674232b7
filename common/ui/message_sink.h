// MessageSink: the one way a tool's session and window messages reach the
// operator - message boxes, lines in the state window, texts in the status panels.
//
// Boxes come in the tool's style: a modal warning; a warning that does not block,
// opened once per text while it is on screen (a socket error repeated at every
// repeat tick leaves one box, and no nested event loop stacks further boxes); or a
// modal information box. A hook set by tests takes every box text instead.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QWidget;
class TStatusFenster;

namespace bb {

class MessageSink : public QObject {
    Q_OBJECT
public:
    enum class BoxStyle { ModalWarning, OpenWarningOncePerText, ModalInformation };
    using Hook = std::function<void(const QString& text)>;

    MessageSink(QWidget* owner, BoxStyle style);

    void setHook(Hook hook) { m_hook = std::move(hook); }
    void setStateWindow(TStatusFenster* window);
    void setStatusPanels(const QList<QLabel*>& panels) { m_panels = panels; }

    // A box in the tool's style.
    void message(const QString& text);
    // A modal information box, whatever the tool's style.
    void inform(const QString& text);
    // A line in the state window; with `show` the window comes up.
    void stateLine(const QString& line, bool show = false);
    void showStateWindow();
    void status(int panel, const QString& text);

private:
    void box(const QString& text, BoxStyle style);

    QWidget* m_owner;
    BoxStyle m_style;
    Hook m_hook;
    QPointer<TStatusFenster> m_state;
    QList<QLabel*> m_panels;
};

}  // namespace bb
