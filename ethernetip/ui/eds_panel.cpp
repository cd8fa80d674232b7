// The EDS file, its connections and the line that speaks about them.
#include "ethernetip/ui/eds_panel.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ethernetip/core/eds_connection.h"

namespace gristel {

EdsPanel::EdsPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("EdsPanel");
    EditEds = new QLineEdit(this);
    EditEds->setObjectName("EditEds");
    EditEds->setReadOnly(true);
    EditEds->setPlaceholderText("none: the fields are your own");
    ButtonEds = new QPushButton("EDS...", this);
    ButtonEds->setObjectName("ButtonEds");
    ComboBoxConnection = new QComboBox(this);
    ComboBoxConnection->setObjectName("ComboBoxConnection");
    LabelEds = new QLabel(this);
    LabelEds->setObjectName("LabelEds");
    LabelEds->setWordWrap(true);

    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel("EDS file"), 0, 0);
    g->addWidget(EditEds, 0, 1);
    g->addWidget(ButtonEds, 0, 2);
    g->addWidget(new QLabel("EDS connection"), 1, 0);
    g->addWidget(ComboBoxConnection, 1, 1, 1, 2);
    g->addWidget(LabelEds, 2, 0, 1, 3);
    ComboBoxConnection->setEnabled(false);

    chooseFile = [this] {
        return QFileDialog::getOpenFileName(this, "EDS file", EditEds->text(), "EDS files (*.eds *.EDS);;All files (*)");
    };
    connect(ButtonEds, &QPushButton::clicked, this, [this] {
        const QString chosen = chooseFile();
        if (!chosen.isEmpty())
            loadEds(chosen);
    });
    connect(ComboBoxConnection, &QComboBox::activated, this, [this](int index) { choose(index, true); });
}

bool EdsPanel::loadEds(const QString& path)
{
    m_file.reset();
    m_shape.reset();
    ComboBoxConnection->clear();
    ComboBoxConnection->setEnabled(false);
    EditEds->setText(path);
    say({}, false);
    if (path.isEmpty())
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        say("EDS " + path + ": " + f.errorString(), true);
        return false;
    }
    EdsReadResult r = ReadEds(f.readAll().toStdString());
    if (!r.file) {
        say("EDS " + path + ": " + QString::fromStdString(r.error.describe()), true);
        return false;
    }
    m_file = std::move(*r.file);
    ComboBoxConnection->addItem("none: the fields are your own", 0);
    for (const EdsConnection& c : m_file->connections)
        ComboBoxConnection->addItem(QString::fromStdString(ConnectionLabel(c)), c.number);
    ComboBoxConnection->setEnabled(true);
    say(QString::fromStdString(m_file->device.productName) + ": " + QString::number(m_file->connections.size()) +
            " connections",
        false);
    return true;
}

QString EdsPanel::path() const
{
    return EditEds->text();
}

void EdsPanel::restoreConnection(int number)
{
    const int index = ComboBoxConnection->findData(number);
    if (index >= 0) {
        ComboBoxConnection->setCurrentIndex(index);
        choose(index, false);
    }
}

int EdsPanel::connectionNumber() const
{
    return m_shape ? m_shape->connection : 0;
}

void EdsPanel::choose(int index, bool announce)
{
    m_shape.reset();
    const int number = ComboBoxConnection->itemData(index).toInt();
    const EdsConnection* c = m_file && number > 0 ? m_file->connection(number) : nullptr;
    if (!c) {
        say({}, false);
        return;
    }
    const EdsShapeResult r = ShapeFromEds(*c);
    if (!r.shape) {
        say(QString::fromStdString(r.fault), true);
        return;
    }
    m_shape = r.shape;
    say(QString::fromStdString(RpiRangeText(*m_shape)), false);
    if (announce)
        emit connectionChosen(*m_shape);
}

void EdsPanel::say(const QString& text, bool fault)
{
    LabelEds->setText(text);
    LabelEds->setStyleSheet(fault ? "color: red" : QString());
}

QString EdsPanel::note() const
{
    return LabelEds->text();
}

}  // namespace gristel
