// The SDO page's help from the node's EDS or DCF: an "Object" box that lists the
// file's objects by index and name and fills "Index" and "Subindex", a "Value" line
// with the last value read decoded by its data type, and the check of a write before
// it is sent (read only and constant objects refused; "=VALUE" in the Data field
// written as a value typed by the object's data type, its limits checked).
//
// "Read all" reads every readable object of the file into a device inventory, shown
// under the rows as the answers come; "Save" writes it to a text file.
//
// The rows exist only with a file; without one the page is as it always was.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "canopen/core/device_inventory.h"
#include "canopen/core/eds_file.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brisel {

struct SdoResult;

class SdoDictionary : public QObject {
    Q_OBJECT
public:
    // The file read, or nullptr with *error naming the file and the line.
    static std::unique_ptr<SdoDictionary> load(const QString& path, QString* error);

    explicit SdoDictionary(EdsFile eds, QObject* parent = nullptr);

    // Adds "Object" before the form's rows and "Value" after them; choosing an object
    // writes its index and subindex into the two fields.
    void addRows(QFormLayout* form, QLineEdit* index, QLineEdit* subIndex);
    // A read's value decoded; any other result clears the line. A result or time-out
    // of an object the inventory waits for goes into it.
    void showResult(const SdoResult& result);
    void showTimeout(std::uint16_t index, std::uint8_t subIndex);

    // Starts a new inventory; the reads to make, in the file's order.
    std::vector<DeviceInventory::Object> startReadAll();
    // Writes the inventory's text; false with *error when the file cannot be written.
    bool saveInventory(const QString& path, QString* error) const;

    struct WriteCheck {
        QString error;                                 // not empty: refused, nothing is sent
        std::optional<std::vector<std::uint8_t>> typed;  // "=VALUE": the bytes to write
    };
    WriteCheck checkWrite(std::uint16_t index, std::uint8_t subIndex, const QString& data, std::uint8_t node) const;

    const EdsFile& eds() const { return m_eds; }
    QComboBox* objectBox() const { return m_objects; }
    QLineEdit* valueLine() const { return m_value; }
    QPushButton* readAllButton() const { return m_readAll; }

signals:
    void readAllClicked();

private:
    void showInventory();
    void saveClicked();

    EdsFile m_eds;
    QComboBox* m_objects = nullptr;
    QLineEdit* m_value = nullptr;
    QPushButton* m_readAll = nullptr;
    QPushButton* m_save = nullptr;
    QPlainTextEdit* m_inventoryText = nullptr;
    std::optional<DeviceInventory> m_inventory;
};

}  // namespace brisel
