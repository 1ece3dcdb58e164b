#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace altavan {

// What the save dialog shows.
struct SaveDialogRequest {
    QString Title;
    // A bare file name, or the full path of the last save.
    QString ProposedPath;
    // Qt name filters: the display text followed by the mask in parentheses.
    QStringList Filters;
    QString SelectedFilter;
    QString DefaultSuffix;
};

// How the user closed the dialog: the chosen full path (empty for Cancel) and the file type
// selected then.
struct SaveDialogAnswer {
    QString Path;
    QString SelectedFilter;
};

// Test hook: while set, no dialog is shown and the hook answers instead. An empty function
// brings the real dialog back.
using SaveDialogHook = std::function<SaveDialogAnswer(const SaveDialogRequest& request)>;
// Installs or removes the hook.
void SetSaveDialogHook(SaveDialogHook hook);

// Shows the dialog modally, horizontally centred and a third of the way down the screen. It is
// the program's own dialog, not the desktop's, so that the file types read exactly as given
// and the process's current folder is left alone.
SaveDialogAnswer RunSaveDialog(QWidget* parent, const SaveDialogRequest& request);
// The same dialog for choosing an existing file to open; the hook answers it too.
SaveDialogAnswer RunOpenDialog(QWidget* parent, const SaveDialogRequest& request);

} // namespace altavan
