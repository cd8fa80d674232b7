// The state window: a small secondary window in which a tool narrates the steps
// of its bus operations. It is created hidden, shown and hidden any number of
// times, and closing it only hides it, so its lines live until the program ends.
#pragma once

#include <QWidget>

class QPlainTextEdit;
class QAction;

class TStatusFenster : public QWidget {
    Q_OBJECT
public:
    explicit TStatusFenster(QWidget* parent = nullptr);

    void addLine(const QString& line);
    // Hides the window when it is visible, shows it otherwise.
    void toggle();
    QStringList lines() const;

    QPlainTextEdit* Memo1 = nullptr;
    QAction* clearstatewindow1 = nullptr;

signals:
    void lineAdded(const QString& line);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void clearstatewindow1Click();
};
