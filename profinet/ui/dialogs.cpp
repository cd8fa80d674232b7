// The adapter dialog, the scan dialog and the diagnostic window.
#include "profinet/ui/dialogs.h"

#include "profinet/core/module_idents.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace holvast {

AdapterDialog::AdapterDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("Form2");
    setWindowTitle("Adapter");
    resize(263, 147);
    auto* v = new QVBoxLayout(this);
    heading = new QLabel("Select Networkadapter", this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    adapterList = new QComboBox(this);
    adapterList->setObjectName("ComboBox1");
    adapterList->setPlaceholderText("Select Networkadapter");
    chosenDescription = new QLabel("------", this);
    chosenAddress = new QLabel(this);
    okButton = new QPushButton("OK", this);
    okButton->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{heading, adapterList, chosenDescription, chosenAddress, okButton})
        v->addWidget(w);
    connect(adapterList, &QComboBox::currentIndexChanged, this, [this](int i) {
        chosenDescription->setText(adapterList->currentText());
        emit selectionChanged(i);
    });
    connect(okButton, &QPushButton::clicked, this, [this] {
        okButton->setEnabled(false);
        close();
        emit okClicked(adapterList->currentIndex());
    });
}

ScanDialog::ScanDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("Form5");
    setWindowTitle("Set Device");
    auto* v = new QVBoxLayout(this);

    auto* program = new QGroupBox("Program Settings", this);
    auto* pf = new QFormLayout(program);
    stationName = new QLineEdit("nexilus-pn", program);
    deviceAddress = new QLineEdit("172.16.48.233", program);
    proposalButton = new QPushButton("xx.xx.xx.xx", program);
    inputSize = new QLineEdit("8", program);
    outputSize = new QLineEdit("8", program);
    moduleIdents = new QLineEdit(program);
    moduleIdents->setPlaceholderText("derived from the data sizes");
    moduleIdents->setToolTip("INMOD/INSUB,OUTMOD/OUTSUB in hexadecimal, for devices other than the gateway");
    pf->addRow("Devicename", stationName);
    pf->addRow("Device-IP-Address", deviceAddress);
    pf->addRow("IP-Address-Proposal                :", proposalButton);
    probeLabel = new QLabel(program);
    pf->addRow(QString(), probeLabel);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel("In", program));
    sizes->addWidget(inputSize);
    sizes->addWidget(new QLabel("Out", program));
    sizes->addWidget(outputSize);
    pf->addRow("Data Size 1 .. 512", sizes);
    pf->addRow("Module ident numbers", moduleIdents);
    v->addWidget(program);

    auto* device = new QGroupBox("Device Data", this);
    auto* dv = new QGridLayout(device);
    stationList = new QComboBox(device);
    macLabel = new QLabel("NEXILUS-MAC:", device);
    statusLabel = new QLabel(device);
    signalButton = new QPushButton("Signal", device);
    setButton = new QPushButton("Set", device);
    closeButton = new QPushButton("Close", device);
    waitBar = new QProgressBar(device);
    waitBar->setVisible(false);
    dv->addWidget(new QLabel("Select MAC:", device), 0, 0);
    dv->addWidget(stationList, 0, 1, 1, 2);
    dv->addWidget(macLabel, 1, 0, 1, 3);
    dv->addWidget(statusLabel, 2, 0, 1, 3);
    dv->addWidget(waitBar, 3, 0, 1, 3);
    dv->addWidget(signalButton, 4, 0);
    dv->addWidget(setButton, 4, 1);
    dv->addWidget(closeButton, 4, 2);
    v->addWidget(device);
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));

    // A typed value that is not understood is shown red: the derived numbers are used.
    connect(moduleIdents, &QLineEdit::textChanged, this, [this](const QString& text) {
        const bool understood = text.trimmed().isEmpty() || ParseModuleIdents(text.trimmed().toStdString());
        QPalette pal = moduleIdents->palette();
        pal.setColor(QPalette::Text, understood ? palette().color(QPalette::Text) : QColor(Qt::red));
        moduleIdents->setPalette(pal);
    });
    connect(proposalButton, &QPushButton::clicked, this, [this] {
        if (proposalButton->text() != "xx.xx.xx.xx")
            deviceAddress->setText(proposalButton->text());
    });
    connect(signalButton, &QPushButton::clicked, this, &ScanDialog::signalClicked);
    connect(setButton, &QPushButton::clicked, this, &ScanDialog::setClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
}

void ScanDialog::setProposal(const QString& address)
{
    proposalButton->setText(address);
}

void ScanDialog::showProbe(const QString& text)
{
    probeLabel->setText(text);
}

void ScanDialog::showWait(int ms)
{
    waitBar->setVisible(ms > 0);
    if (ms <= 0)
        return;
    waitBar->setRange(0, ms);
    waitBar->setValue(0);
    auto* t = new QTimer(this);
    t->setInterval(100);
    connect(t, &QTimer::timeout, this, [this, t, ms] {
        waitBar->setValue(std::min(ms, waitBar->value() + 100));
        if (waitBar->value() >= ms)
            t->deleteLater();
    });
    t->start();
}

void ScanDialog::closeEvent(QCloseEvent* e)
{
    QDialog::closeEvent(e);
    emit closed();
}

DiagnosticWindow::DiagnosticWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("Form3");
    setWindowTitle("Form3");
    resize(480, 254);
    auto* v = new QVBoxLayout(this);
    memo = new QPlainTextEdit("Memo1", this);
    memo->setReadOnly(true);
    memo->setMaximumBlockCount(10000);  // a frame dump per received frame: bounded
    v->addWidget(memo);
}

void DiagnosticWindow::addLine(const QString& line)
{
    memo->appendPlainText(line);
}

void DiagnosticWindow::clear()
{
    memo->clear();
}

}  // namespace holvast
