// The data slot by slot, for a relation built from a GSDML: the input and output
// images cut into the submodules' parts (slot and subslot order, as the layout
// places them), a list entry's hex marked by the part each byte belongs to, and the
// Data page's tree of slots (headed by the module's name) with a row per submodule
// and its input and output bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTreeWidget>

#include <vector>

#include "common/core/hex_box_layout.h"
#include "profinet/core/ar_layout.h"

namespace holvast {

// One submodule's bytes in the input or the output image.
struct SlotDataPart {
    std::uint16_t slot = 0;
    std::uint16_t subslot = 0;
    int offset = 0;
    int length = 0;
    QString moduleName;
    QString submoduleName;

    // "3.1": how the lists and the Data page name the part.
    QString place() const { return QStringLiteral("%1.%2").arg(slot).arg(subslot); }
};

// The parts of the submodules with data that way, in the image's order.
std::vector<SlotDataPart> InputParts(const ArLayout& layout);
std::vector<SlotDataPart> OutputParts(const ArLayout& layout);

// "1.1: 5A | 3.1: 00 0A 00 14": a list entry's hex, each part behind its place;
// bytes beyond the parts follow behind a last bar.
QString SlotMarkedHex(const QByteArray& image, const std::vector<SlotDataPart>& parts);

// The Data page with a GSDML: a slot per top-level row (its number and module
// name), under it a row per submodule with data ("3.1", its name, the input and
// output bytes in the page's mode).
class SlotDataView : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { PlaceColumn, NameColumn, InputColumn, OutputColumn };

    explicit SlotDataView(QWidget* parent = nullptr);

    // The relation's submodules; empties the bytes shown.
    void setRelation(const ArLayout& layout);
    void showInputs(const QByteArray& image);
    void showOutputs(const QByteArray& image);
    void setMode(bb::HexBoxMode mode);

    // The row of a submodule (null: none with data there), for tests.
    QTreeWidgetItem* row(std::uint16_t slot, std::uint16_t subslot) const;

private:
    void showParts(const std::vector<SlotDataPart>& parts, const QByteArray& image, int column);
    void repaintBytes();

    std::vector<SlotDataPart> m_inputs;
    std::vector<SlotDataPart> m_outputs;
    QByteArray m_inputImage;
    QByteArray m_outputImage;
    bb::HexBoxMode m_mode = bb::HexBoxMode::Hex;
};

}  // namespace holvast
