// The SDO page's help from the node's EDS or DCF: an "Object" box that lists the
// file's objects by index and name and fills "Index" and "Subindex", a "Value" line
// with the last value read decoded by its data type, and the check of a write before
// it is sent (read only and constant objects refused; "=VALUE" in the Data field
// written as a value typed by the object's data type, its limits checked).
//
// The rows exist only with a file; without one the page is as it always was.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "canopen/core/eds_file.h"

class QComboBox;
class QFormLayout;
class QLineEdit;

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
    // A read's value decoded; any other result clears the line.
    void showResult(const SdoResult& result);

    struct WriteCheck {
        QString error;                                 // not empty: refused, nothing is sent
        std::optional<std::vector<std::uint8_t>> typed;  // "=VALUE": the bytes to write
    };
    WriteCheck checkWrite(std::uint16_t index, std::uint8_t subIndex, const QString& data, std::uint8_t node) const;

    QComboBox* objectBox() const { return m_objects; }
    QLineEdit* valueLine() const { return m_value; }

private:
    EdsFile m_eds;
    QComboBox* m_objects = nullptr;
    QLineEdit* m_value = nullptr;
};

}  // namespace brisel
