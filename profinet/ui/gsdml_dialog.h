// "GSDML": the device's GSDML file, its access point and a module per slot. The
// table lists the access point's slots; each offers only the modules the access
// point allows there, and a module it fixes in a slot stays there. Empty (no file)
// means Holvast's own AR of the scan dialog's data sizes.
#pragma once

#include <QDialog>

#include <memory>

#include "profinet/core/ar_layout.h"
#include "profinet/core/gsdml.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace holvast {

class GsdmlDialog : public QDialog {
    Q_OBJECT
public:
    explicit GsdmlDialog(QWidget* parent = nullptr);

    // Reads the file and offers its access points; false with the reason.
    bool load(const QString& path, QString* error);
    void clear();
    const Gsdml* gsdml() const { return m_gsdml.get(); }
    QString fileName() const { return m_path; }
    // The access point's slots and the modules offered in `slot`'s row.
    QStringList slotModules(int row) const;
    bool chooseModule(std::uint16_t slot, const QString& moduleId);
    bool chooseDap(const QString& dapId);
    QString dapId() const;
    // "1=IDM_30 2=IDM_31": the module chosen per slot, as stored.
    QString choiceText() const;
    // A stored choice: the file, its access point and modules; false with the reason.
    bool restore(const QString& path, const QString& dapId, const QString& choice, QString* error);
    // The AR of the choice, or why there is none (empty pointer without a file).
    std::shared_ptr<const ArLayout> layout(QString* error) const;

    QPushButton* openButton;
    QPushButton* clearButton;
    QLabel* deviceLabel;
    QComboBox* dapBox;
    QTableWidget* slotTable;
    QPushButton* okButton;

private:
    void fillSlots();
    const GsdmlDap* dap() const;

    std::shared_ptr<const Gsdml> m_gsdml;
    QString m_path;
};

}  // namespace holvast
