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

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName("Form2");
    setWindowTitle("Adapter");
    resize(263, 147);
    auto* v = new QVBoxLayout(this);
    Label1 = new QLabel("Select Networkadapter", this);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setPlaceholderText("Select Networkadapter");
    Label2 = new QLabel("------", this);
    Label3 = new QLabel(this);
    Button1 = new QPushButton("OK", this);
    Button1->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, ComboBox1, Label2, Label3, Button1})
        v->addWidget(w);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int i) {
        Label2->setText(ComboBox1->currentText());
        emit selectionChanged(i);
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        Button1->setEnabled(false);
        close();
        emit okClicked(ComboBox1->currentIndex());
    });
}

TForm5::TForm5(QWidget* parent) : QDialog(parent)
{
    setObjectName("Form5");
    setWindowTitle("Set Device");
    auto* v = new QVBoxLayout(this);

    auto* program = new QGroupBox("Program Settings", this);
    auto* pf = new QFormLayout(program);
    DName = new QLineEdit("nexilus-pn", program);
    DIpAddr = new QLineEdit("172.16.48.233", program);
    Button4 = new QPushButton("xx.xx.xx.xx", program);
    Sinput = new QLineEdit("8", program);
    Soutput = new QLineEdit("8", program);
    ModuleIdents = new QLineEdit(program);
    ModuleIdents->setPlaceholderText("derived from the data sizes");
    ModuleIdents->setToolTip("INMOD/INSUB,OUTMOD/OUTSUB in hexadecimal, for devices other than the gateway");
    pf->addRow("Devicename", DName);
    pf->addRow("Device-IP-Address", DIpAddr);
    pf->addRow("IP-Address-Proposal                :", Button4);
    ProbeLabel = new QLabel(program);
    pf->addRow(QString(), ProbeLabel);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel("In", program));
    sizes->addWidget(Sinput);
    sizes->addWidget(new QLabel("Out", program));
    sizes->addWidget(Soutput);
    pf->addRow("Data Size 1 .. 512", sizes);
    pf->addRow("Module ident numbers", ModuleIdents);
    v->addWidget(program);

    auto* device = new QGroupBox("Device Data", this);
    auto* dv = new QGridLayout(device);
    ComboBox1 = new QComboBox(device);
    Label1 = new QLabel("NEXILUS-MAC:", device);
    Label2 = new QLabel(device);
    Button1 = new QPushButton("Signal", device);
    Button2 = new QPushButton("Set", device);
    Button3 = new QPushButton("Close", device);
    Progress = new QProgressBar(device);
    Progress->setVisible(false);
    dv->addWidget(new QLabel("Select MAC:", device), 0, 0);
    dv->addWidget(ComboBox1, 0, 1, 1, 2);
    dv->addWidget(Label1, 1, 0, 1, 3);
    dv->addWidget(Label2, 2, 0, 1, 3);
    dv->addWidget(Progress, 3, 0, 1, 3);
    dv->addWidget(Button1, 4, 0);
    dv->addWidget(Button2, 4, 1);
    dv->addWidget(Button3, 4, 2);
    v->addWidget(device);
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));

    // A typed value that is not understood is shown red: the derived numbers are used.
    connect(ModuleIdents, &QLineEdit::textChanged, this, [this](const QString& text) {
        const bool understood = text.trimmed().isEmpty() || ParseModuleIdents(text.trimmed().toStdString());
        QPalette pal = ModuleIdents->palette();
        pal.setColor(QPalette::Text, understood ? palette().color(QPalette::Text) : QColor(Qt::red));
        ModuleIdents->setPalette(pal);
    });
    connect(Button4, &QPushButton::clicked, this, [this] {
        if (Button4->text() != "xx.xx.xx.xx")
            DIpAddr->setText(Button4->text());
    });
    connect(Button1, &QPushButton::clicked, this, &TForm5::signalClicked);
    connect(Button2, &QPushButton::clicked, this, &TForm5::setClicked);
    connect(Button3, &QPushButton::clicked, this, &QDialog::close);
}

void TForm5::setProposal(const QString& address)
{
    Button4->setText(address);
}

void TForm5::showProbe(const QString& text)
{
    ProbeLabel->setText(text);
}

void TForm5::showWait(int ms)
{
    Progress->setVisible(ms > 0);
    if (ms <= 0)
        return;
    Progress->setRange(0, ms);
    Progress->setValue(0);
    auto* t = new QTimer(this);
    t->setInterval(100);
    connect(t, &QTimer::timeout, this, [this, t, ms] {
        Progress->setValue(std::min(ms, Progress->value() + 100));
        if (Progress->value() >= ms)
            t->deleteLater();
    });
    t->start();
}

void TForm5::closeEvent(QCloseEvent* e)
{
    QDialog::closeEvent(e);
    emit closed();
}

TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("Form3");
    setWindowTitle("Form3");
    resize(480, 254);
    auto* v = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit("Memo1", this);
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(10000);  // a frame dump per received frame: bounded
    v->addWidget(Memo1);
}

void TForm3::addLine(const QString& line)
{
    Memo1->appendPlainText(line);
}

void TForm3::clear()
{
    Memo1->clear();
}

}  // namespace holvast
