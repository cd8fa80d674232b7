// TCOM: the port form. It is never shown; it holds the two option pages that the
// settings dialog takes over ("Serial Options": the port; "More Serial Options":
// the line parameters) and turns their texts into port settings (ApplySettings).
// The port itself is the session's.
#pragma once

#include <QWidget>

#include "serial/core/port_texts.h"

class QComboBox;
class QTabWidget;

namespace sarvik {

class SarvikSession;

class TCOM : public QWidget {
    Q_OBJECT
public:
    explicit TCOM(SarvikSession& session, QWidget* parent = nullptr);

    QWidget* SerialOptions() const { return m_serialOptions; }
    QWidget* MoreOptions() const { return m_moreOptions; }
    QComboBox* PortNumber() const { return m_portNumber; }
    QComboBox* Baudrate() const { return m_baudrate; }
    QComboBox* Startbits() const { return m_startbits; }
    QComboBox* StopBits() const { return m_stopBits; }
    QComboBox* Datenbits() const { return m_datenbits; }
    QComboBox* Parity() const { return m_parity; }

    PortTexts texts() const;
    // Applies the page texts to the port and opens it; an empty text on success,
    // else the error to show.
    QString ApplySettings();

    void SerialOptionsShow();
    void MoreOptionsShow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SarvikSession& m_session;
    QTabWidget* m_optDlg;
    QWidget* m_serialOptions;
    QWidget* m_moreOptions;
    QComboBox* m_portNumber;
    QComboBox* m_baudrate;
    QComboBox* m_startbits;
    QComboBox* m_stopBits;
    QComboBox* m_datenbits;
    QComboBox* m_parity;
};

}  // namespace sarvik
