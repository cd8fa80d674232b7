/*
 * Builds the about dialog: a picture painted at run time, a column of fixed address labels, a
 * version line and an OK button that accepts the dialog.
 */
#include "about_box.h"

#include "common/core/product_version.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

// The pixmap is 365x277, the same size the label is fixed to, so scaling the contents does not
// stretch it.
QPixmap TAboutForm::picture()
{
    // A gateway between a serial line and a fieldbus, drawn rather than shipped.
    QPixmap pm(365, 277);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs vertically from the top edge to the bottom edge, and the fill covers the
    // whole pixmap, so no pixel is left undefined.
    QLinearGradient sky(0, 0, 0, 277);
    sky.setColorAt(0, QColor(0x1d, 0x3c, 0x5e));
    sky.setColorAt(1, QColor(0x4f, 0x86, 0xb5));
    p.fillRect(pm.rect(), sky);

    p.setPen(QPen(QColor(0xf2, 0xb1, 0x34), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(20, 200, 130, 200);   // serial side
    p.drawLine(235, 200, 345, 200);  // fieldbus side
    // Three drop lines hang from the fieldbus side, at x = 255, 295 and 335.
    for (int x = 255; x <= 335; x += 40)
        p.drawLine(x, 200, x, 235);

    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(0x2e, 0x2e, 0x33));
    // The box spans x 125 to 240, so it covers the inner ends of both lines (130 and 235).
    p.drawRoundedRect(125, 150, 115, 100, 10, 10);
    p.setBrush(QColor(0x6c, 0xd1, 0x6a));
    p.setPen(Qt::NoPen);
    // Four dots sit at x = 145, 170, 195 and 220.
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(145 + 25 * i, 170), 5, 5);

    QFont title = p.font();
    title.setPixelSize(42);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 30, 365, 60), Qt::AlignCenter, "Busbench");
    QFont sub = p.font();
    sub.setPixelSize(15);
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRect(0, 88, 365, 30), Qt::AlignCenter, "test tools for protocol gateways");
    return pm;
}

// The fixed width 375 is the 365 pixel image plus the 5 pixel margin on each side.
TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("AboutForm");
    setWindowTitle("About ...");
    setFixedSize(375, 399);

    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->setPixmap(picture());
    image->setFixedSize(365, 277);
    image->setScaledContents(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    const char* lines[] = {"Zerrik Industrial Communication", "Hafenstrasse 12", "20457 Hamburg, Germany",
                           "Phone +49 40 5550 100", "Fax +49 40 5550 199"};
    // The labels are named Label1 to Label5 in order, so Label6 continues the numbering and each
    // label can be found by its object name.
    int n = 1;
    for (const char* text : lines) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString("Label%1").arg(n++));
        l->setAlignment(Qt::AlignHCenter);
        layout->addWidget(l);
    }
    Label6 = new QLabel("Version " + QString::fromStdString(bb::ProductVersion()), this);
    Label6->setObjectName("Label6");
    Label6->setAlignment(Qt::AlignHCenter);
    layout->addWidget(Label6);
    // The stretch pushes the OK button to the bottom of the dialog.
    layout->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}
