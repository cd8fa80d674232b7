// Holvast's secondary windows: the adapter dialog TForm2, the scan dialog TForm5
// ("Set Device") and the diagnostic window TForm3. They hold controls only; the
// main window runs the procedures that use them.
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

// "Adapter": the adapter descriptions; OK ends the choice.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label2;  // the chosen description
    QLabel* Label3;  // its IPv4 address
    QPushButton* Button1;

signals:
    void selectionChanged(int index);
    void okClicked(int index);
};

// "Set Device": the wanted name, address and data sizes, the devices a scan found,
// Signal, Set, Close, the address proposal, and a bar for the long waits.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    QLineEdit* DName;
    QLineEdit* DIpAddr;
    QPushButton* Button4;  // the proposal; takes it into DIpAddr
    QLabel* ProbeLabel;    // the address the proposal probes now, empty when done
    QLineEdit* Sinput;
    QLineEdit* Soutput;
    QLineEdit* ModuleIdents;  // empty: derived from the data sizes
    QComboBox* ComboBox1;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;  // Signal
    QPushButton* Button2;  // Set
    QPushButton* Button3;  // Close
    QProgressBar* Progress;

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

// "Form3": the diagnostic lines (received frames, devices found, odd RPC packets).
class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
    void addLine(const QString& line);
    void clear();
    QPlainTextEdit* Memo1;
};

}  // namespace holvast
