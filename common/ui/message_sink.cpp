#include "common/ui/message_sink.h"

#include "common/ui/status_window.h"

#include <QLabel>
#include <QMessageBox>

namespace bb {

MessageSink::MessageSink(QWidget* owner, BoxStyle style) : QObject(owner), m_owner(owner), m_style(style) {}

void MessageSink::setStateWindow(TStatusFenster* window)
{
    m_state = window;
}

void MessageSink::message(const QString& text)
{
    box(text, m_style);
}

void MessageSink::inform(const QString& text)
{
    box(text, BoxStyle::ModalInformation);
}

void MessageSink::box(const QString& text, BoxStyle style)
{
    if (m_hook) {
        m_hook(text);
        return;
    }
    const QString title = m_owner ? m_owner->windowTitle() : QString();
    switch (style) {
    case BoxStyle::ModalWarning: {
        QMessageBox b(QMessageBox::Warning, title, text, QMessageBox::Ok, m_owner);
        b.exec();
        return;
    }
    case BoxStyle::ModalInformation:
        QMessageBox::information(m_owner, title, text);
        return;
    case BoxStyle::OpenWarningOncePerText:
        break;
    }
    if (m_owner) {
        for (const QMessageBox* open : m_owner->findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly))
            if (open->isVisible() && open->text() == text)
                return;
    }
    auto* b = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, m_owner);
    b->setAttribute(Qt::WA_DeleteOnClose);
    b->open();
}

void MessageSink::stateLine(const QString& line, bool show)
{
    if (!m_state)
        return;
    m_state->addLine(line);
    if (show)
        m_state->show();
}

void MessageSink::showStateWindow()
{
    if (m_state)
        m_state->show();
}

void MessageSink::status(int panel, const QString& text)
{
    if (panel >= 0 && panel < m_panels.size() && m_panels[panel])
        m_panels[panel]->setText(text);
}

}  // namespace bb
