// The file dialog of a list's Save: a text file, by default with the suffix
// "txt". The dialog adds the suffix to a name typed without one before it checks
// whether the file exists, so the overwrite question is asked for the file that
// will be written ("report" typed, "report.txt" there: asked).
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace bb {

// The dialog, not yet shown (tests drive it; Save runs it through chooseSaveListFile).
QFileDialog* makeSaveListDialog(QWidget* parent);
// Runs the dialog; the chosen file with its suffix, or empty when cancelled.
QString chooseSaveListFile(QWidget* parent);

}  // namespace bb
