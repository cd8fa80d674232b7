// EdsPanel, the settings dialog's EDS part: the file (chosen with "EDS..."), its
// connections offered by name, and one line that says in words what was read: the
// chosen connection's RPI range, why a connection cannot be Gristel's, why an RPI
// is refused, or the fault that stopped the file with its line. It holds the file
// it read; what a chosen connection fills is the dialog's.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ethernetip/core/eds_file.h"
#include "ethernetip/core/eds_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace gristel {

class EdsPanel : public QWidget {
    Q_OBJECT
public:
    explicit EdsPanel(QWidget* parent = nullptr);

    // Reads the file and offers its connections (none chosen); false, with the fault
    // in words, when it cannot be read. An empty path forgets the file.
    bool loadEds(const QString& path);
    QString path() const;
    const std::optional<EdsFile>& file() const { return m_file; }
    // Chooses ConnectionN (0: none) without announcing it: a stored choice.
    void restoreConnection(int number);
    // N of the chosen ConnectionN; 0 when none is chosen.
    int connectionNumber() const;
    // The chosen connection as Gristel's, when it can be.
    const std::optional<EdsConnectionShape>& shape() const { return m_shape; }
    // The line's text (red for a fault).
    void say(const QString& text, bool fault);
    QString note() const;

    // How "EDS..." asks for a file; tests replace it.
    std::function<QString()> chooseFile;

    QLineEdit* fileEdit;
    QPushButton* browseButton;
    QComboBox* connectionBox;
    QLabel* noteLabel;

signals:
    // The operator chose a connection Gristel can open.
    void connectionChosen(const EdsConnectionShape& shape);

private:
    void choose(int index, bool announce);

    std::optional<EdsFile> m_file;
    std::optional<EdsConnectionShape> m_shape;
};

}  // namespace gristel
