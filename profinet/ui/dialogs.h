// Holvast's secondary windows: the adapter dialog, the scan dialog ("Set Device")
// and the diagnostic window. They hold controls only; the main window shows in them
// what the session's procedures say. Their object names ("Form2", "Form5",
// "Form3") are the ones the tool always had.
#pragma once

#include <QDialog>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace holvast {

// "Adapter" (object name "Form2"): the adapter descriptions; OK ends the choice.
class AdapterDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdapterDialog(QWidget* parent = nullptr);

    QLabel* heading;            // "Select Networkadapter"
    QComboBox* adapterList;     // the adapter descriptions
    QLabel* chosenDescription;  // the description chosen
    QLabel* chosenAddress;      // its IPv4 address
    QPushButton* okButton;

signals:
    void selectionChanged(int index);
    void okClicked(int index);
};

// "Set Device" (object name "Form5"): the wanted name, address and data sizes, the devices a scan found,
// Signal, Set, Close, the address proposal, and a bar for the long waits.
class ScanDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScanDialog(QWidget* parent = nullptr);

    QLineEdit* stationName;       // "Devicename" (DName)
    QLineEdit* deviceAddress;     // "Device-IP-Address" (DIpAddr)
    QPushButton* proposalButton;  // the address proposal; takes it into deviceAddress
    QLabel* probeLabel;           // the address the proposal probes now, empty when done
    QLineEdit* inputSize;         // "In" (Sinput)
    QLineEdit* outputSize;        // "Out" (Soutput)
    QLineEdit* moduleIdents;      // empty: derived from the data sizes
    QComboBox* stationList;       // the MACs of the stations found
    QLabel* macLabel;             // "NEXILUS-MAC:" and the shown station's MAC
    QLabel* statusLabel;          // progress and result texts, the shown station's name and address
    QPushButton* signalButton;
    QPushButton* setButton;
    QPushButton* closeButton;
    QProgressBar* waitBar;        // the long waits

    void setProposal(const QString& address);
    void showProbe(const QString& text);
    // Runs the bar over `ms` milliseconds (0 hides it).
    void showWait(int ms);

signals:
    void signalClicked();
    void setClicked();
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;
};

// "Form3" (its caption and object name): the diagnostic lines (received frames, devices found, odd RPC packets).
class DiagnosticWindow : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosticWindow(QWidget* parent = nullptr);
    void addLine(const QString& line);
    void clear();
    QPlainTextEdit* memo;  // the lines
};

}  // namespace holvast
