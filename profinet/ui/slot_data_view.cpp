// The images cut by submodule, and the Data page's slot tree.
#include "profinet/ui/slot_data_view.h"

#include <QHeaderView>

namespace holvast {

namespace {

// The image's parts, one after the other as the layout concatenates them.
std::vector<SlotDataPart> Parts(const ArLayout& layout, std::uint16_t ArSubmodule::*length)
{
    std::vector<SlotDataPart> parts;
    int offset = 0;
    for (const ArSubmodule& s : layout.submodules) {
        if (s.*length == 0)
            continue;
        parts.push_back({s.slot, s.subslot, offset, s.*length, QString::fromStdString(s.moduleName),
                         QString::fromStdString(s.submoduleName)});
        offset += s.*length;
    }
    return parts;
}

QString BytesText(const QByteArray& bytes, bb::HexBoxMode mode)
{
    QStringList cells;
    for (const char b : bytes)
        cells << QString::fromLatin1(bb::HexBoxLayout::cellText(std::uint8_t(b), mode));
    return cells.join(u' ');
}

}  // namespace

std::vector<SlotDataPart> InputParts(const ArLayout& layout)
{
    return Parts(layout, &ArSubmodule::inputLength);
}

std::vector<SlotDataPart> OutputParts(const ArLayout& layout)
{
    return Parts(layout, &ArSubmodule::outputLength);
}

QString SlotMarkedHex(const QByteArray& image, const std::vector<SlotDataPart>& parts)
{
    QStringList marked;
    int end = 0;
    for (const SlotDataPart& p : parts) {
        if (p.offset >= image.size())
            break;
        marked << p.place() + ": " + BytesText(image.mid(p.offset, p.length), bb::HexBoxMode::Hex);
        end = p.offset + p.length;
    }
    if (end < image.size())
        marked << BytesText(image.mid(end), bb::HexBoxMode::Hex);
    return marked.join(QStringLiteral(" | "));
}

SlotDataView::SlotDataView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName("SlotData");
    setColumnCount(4);
    setHeaderLabels({"slot", "name", "input", "output"});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    header()->setStretchLastSection(true);
}

void SlotDataView::setRelation(const ArLayout& layout)
{
    m_inputs = InputParts(layout);
    m_outputs = OutputParts(layout);
    m_inputImage.clear();
    m_outputImage.clear();
    clear();
    QTreeWidgetItem* slotRow = nullptr;
    for (const ArSubmodule& s : layout.submodules) {
        if (s.inputLength == 0 && s.outputLength == 0)
            continue;  // the access point's own submodules, interface and ports carry no data
        if (!slotRow || slotRow->data(PlaceColumn, Qt::UserRole).toInt() != s.slot) {
            slotRow = new QTreeWidgetItem(this, {QString::number(s.slot), QString::fromStdString(s.moduleName)});
            slotRow->setData(PlaceColumn, Qt::UserRole, s.slot);
            QFont bold = slotRow->font(NameColumn);
            bold.setBold(true);
            slotRow->setFont(NameColumn, bold);
        }
        auto* sub = new QTreeWidgetItem(slotRow, {QStringLiteral("%1.%2").arg(s.slot).arg(s.subslot),
                                                  QString::fromStdString(s.submoduleName)});
        sub->setData(PlaceColumn, Qt::UserRole, s.subslot);
    }
    expandAll();
    for (int c = PlaceColumn; c < OutputColumn; ++c)
        resizeColumnToContents(c);
}

void SlotDataView::showInputs(const QByteArray& image)
{
    m_inputImage = image;
    showParts(m_inputs, m_inputImage, InputColumn);
    resizeColumnToContents(InputColumn);  // the output column takes the rest
}

void SlotDataView::showOutputs(const QByteArray& image)
{
    m_outputImage = image;
    showParts(m_outputs, m_outputImage, OutputColumn);
}

void SlotDataView::setMode(bb::HexBoxMode mode)
{
    m_mode = mode;
    repaintBytes();
}

QTreeWidgetItem* SlotDataView::row(std::uint16_t slot, std::uint16_t subslot) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* s = topLevelItem(i);
        if (s->data(PlaceColumn, Qt::UserRole).toInt() != slot)
            continue;
        for (int j = 0; j < s->childCount(); ++j)
            if (s->child(j)->data(PlaceColumn, Qt::UserRole).toInt() == subslot)
                return s->child(j);
    }
    return nullptr;
}

void SlotDataView::showParts(const std::vector<SlotDataPart>& parts, const QByteArray& image, int column)
{
    for (const SlotDataPart& p : parts)
        if (QTreeWidgetItem* r = row(p.slot, p.subslot))
            r->setText(column, BytesText(image.mid(p.offset, p.length), m_mode));
}

void SlotDataView::repaintBytes()
{
    showParts(m_inputs, m_inputImage, InputColumn);
    showParts(m_outputs, m_outputImage, OutputColumn);
    resizeColumnToContents(InputColumn);
}

}  // namespace holvast
