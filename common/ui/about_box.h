// The about box: a picture, the maker's address lines, the version and OK.
#pragma once

#include <QDialog>

class QLabel;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    // "Version " followed by the product version text.
    QLabel* Label6 = nullptr;

    static QPixmap picture();
};
