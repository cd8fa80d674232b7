#include "status_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

QIcon stateIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2b, 0x5d, 0x8c));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(2, 2, 28, 28, 5, 5);
    p.setPen(QPen(Qt::white, 2.5));
    for (int i = 0; i < 3; ++i)
        p.drawLine(8, 10 + 6 * i, 24 - 4 * i, 10 + 6 * i);
    return QIcon(pm);
}

}  // namespace

TStatusFenster::TStatusFenster(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("StatusFenster");
    setWindowTitle("State Window");
    setWindowIcon(stateIcon());
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    clearstatewindow1 = new QAction("clear state window", this);
    clearstatewindow1->setObjectName("clearstatewindow1");
    connect(clearstatewindow1, &QAction::triggered, this, &TStatusFenster::clearstatewindow1Click);
    connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addAction(clearstatewindow1);
        menu.exec(Memo1->mapToGlobal(pos));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    resize(341, 114);
    move(12, 287);
}

void TStatusFenster::addLine(const QString& line)
{
    Memo1->appendPlainText(line);
    emit lineAdded(line);
}

void TStatusFenster::toggle()
{
    setVisible(!isVisible());
}

QStringList TStatusFenster::lines() const
{
    const QString text = Memo1->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(u'\n');
}

void TStatusFenster::clearstatewindow1Click()
{
    Memo1->clear();
}

void TStatusFenster::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}
