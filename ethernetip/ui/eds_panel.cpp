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
    fileEdit = new QLineEdit(this);
    fileEdit->setObjectName("EditEds");
    fileEdit->setReadOnly(true);
    fileEdit->setPlaceholderText("none: the fields are your own");
    browseButton = new QPushButton("EDS...", this);
    browseButton->setObjectName("ButtonEds");
    connectionBox = new QComboBox(this);
    connectionBox->setObjectName("ComboBoxConnection");
    noteLabel = new QLabel(this);
    noteLabel->setObjectName("LabelEds");
    noteLabel->setWordWrap(true);

    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel("EDS file"), 0, 0);
    g->addWidget(fileEdit, 0, 1);
    g->addWidget(browseButton, 0, 2);
    g->addWidget(new QLabel("EDS connection"), 1, 0);
    g->addWidget(connectionBox, 1, 1, 1, 2);
    g->addWidget(noteLabel, 2, 0, 1, 3);
    connectionBox->setEnabled(false);

    chooseFile = [this] {
        return QFileDialog::getOpenFileName(this, "EDS file", fileEdit->text(), "EDS files (*.eds *.EDS);;All files (*)");
    };
    connect(browseButton, &QPushButton::clicked, this, [this] {
        const QString chosen = chooseFile();
        if (!chosen.isEmpty())
            loadEds(chosen);
    });
    connect(connectionBox, &QComboBox::activated, this, [this](int index) { choose(index, true); });
}

bool EdsPanel::loadEds(const QString& path)
{
    m_file.reset();
    m_shape.reset();
    connectionBox->clear();
    connectionBox->setEnabled(false);
    fileEdit->setText(path);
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
    connectionBox->addItem("none: the fields are your own", 0);
    for (const EdsConnection& c : m_file->connections)
        connectionBox->addItem(QString::fromStdString(ConnectionLabel(c)), c.number);
    connectionBox->setEnabled(true);
    say(QString::fromStdString(m_file->device.productName) + ": " + QString::number(m_file->connections.size()) +
            " connections",
        false);
    return true;
}

QString EdsPanel::path() const
{
    return fileEdit->text();
}

void EdsPanel::restoreConnection(int number)
{
    const int index = connectionBox->findData(number);
    if (index >= 0) {
        connectionBox->setCurrentIndex(index);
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
    const int number = connectionBox->itemData(index).toInt();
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
    noteLabel->setText(text);
    noteLabel->setStyleSheet(fault ? "color: red" : QString());
}

QString EdsPanel::note() const
{
    return noteLabel->text();
}

}  // namespace gristel
