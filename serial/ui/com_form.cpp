#include "serial/ui/com_form.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>

#include "common/io/port_names.h"
#include "serial/io/port_list.h"
#include "serial/io/sarvik_session.h"

namespace sarvik {

namespace {

QComboBox* editableCombo(QWidget* parent, const char* name, const QStringList& items, const QString& text)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentText(text);
    return c;
}

}  // namespace

TCOM::TCOM(SarvikSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName("TCOM");
    setWindowTitle("COM");
    m_optDlg = new QTabWidget(this);
    m_optDlg->setObjectName("OptDlg");

    m_serialOptions = new QWidget;
    m_serialOptions->setObjectName("SerialOptions");
    auto* portLabel = new QLabel("Port ", m_serialOptions);
    m_portNumber = editableCombo(m_serialOptions, "PortNumber", {}, QString());
    m_portNumber->setMinimumWidth(200);
    auto* f1 = new QFormLayout(m_serialOptions);
    f1->addRow(portLabel, m_portNumber);
    m_optDlg->addTab(m_serialOptions, "Serial Options");

    m_moreOptions = new QWidget;
    m_moreOptions->setObjectName("MoreOptions");
    m_baudrate = editableCombo(m_moreOptions, "Baudrate",
                               {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}, "Baudrate");
    m_startbits = editableCombo(m_moreOptions, "Startbits", {"0", "1"}, "Startbits");
    m_startbits->setEnabled(false);
    m_stopBits = editableCombo(m_moreOptions, "StopBits", {"1"}, "Stopbits");
    m_datenbits = editableCombo(m_moreOptions, "Datenbits", {"7", "8"}, "Datenbits");
    m_parity = editableCombo(m_moreOptions, "Parity", {"none", "even", "odd", "mark", "space"}, "Parity");
    auto* startLabel = new QLabel("Startbits", m_moreOptions);
    startLabel->setEnabled(false);
    auto* f2 = new QFormLayout(m_moreOptions);
    f2->addRow(new QLabel("Baudrate", m_moreOptions), m_baudrate);
    f2->addRow(startLabel, m_startbits);
    f2->addRow(new QLabel("Stopbits", m_moreOptions), m_stopBits);
    f2->addRow(new QLabel("Databits", m_moreOptions), m_datenbits);
    f2->addRow(new QLabel("Parity", m_moreOptions), m_parity);
    m_optDlg->addTab(m_moreOptions, "More Serial Options");

    m_serialOptions->installEventFilter(this);
    m_moreOptions->installEventFilter(this);
}

bool TCOM::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (watched == m_serialOptions)
            SerialOptionsShow();
        else if (watched == m_moreOptions)
            MoreOptionsShow();
    }
    return QWidget::eventFilter(watched, event);
}

void TCOM::SerialOptionsShow()
{
    const QString shown = m_portNumber->currentText();
    m_portNumber->clear();
    m_portNumber->addItems(PortListItems(bb::PlatformPorts()));
    m_portNumber->setCurrentText(shown);
}

void TCOM::MoreOptionsShow()
{
    m_baudrate->setCurrentText(QString::number(m_session.lineParameters().baudRate));
    m_startbits->setCurrentText("1");
}

PortTexts TCOM::texts() const
{
    return PortTexts{m_portNumber->currentText().toStdString(), m_baudrate->currentText().toStdString(),
                     m_stopBits->currentText().toStdString(), m_datenbits->currentText().toStdString(),
                     m_parity->currentText().toStdString()};
}

QString TCOM::ApplySettings()
{
    return m_session.applySettings(texts());
}

}  // namespace sarvik
