#include "common/ui/save_list_dialog.h"

#include <QFileDialog>

#include <memory>

namespace bb {

QFileDialog* makeSaveListDialog(QWidget* parent)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("*.txt"));
    dialog->setDefaultSuffix(QStringLiteral("txt"));
#ifndef Q_OS_WIN
    // The GTK dialog asks about overwriting the typed name before Qt adds the
    // suffix; Qt's own dialog (and the Windows one) ask about the suffixed name.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
#endif
    return dialog;
}

QString chooseSaveListFile(QWidget* parent)
{
    std::unique_ptr<QFileDialog> dialog(makeSaveListDialog(parent));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

}  // namespace bb
