#include "results/save_dialog.h"

#include "platform/window_frame.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include <memory>

namespace altavan {

namespace {

// The installed test hook, empty when real dialogs are shown.
SaveDialogHook& Hook()
{
    static SaveDialogHook hook;
    return hook;
}

// The screen of the program's active window, or the primary screen.
QScreen* ActiveScreen(QWidget* parent)
{
    if (QWidget* active = QApplication::activeWindow()) {
        return active->screen();
    }
    if (parent != nullptr) {
        return parent->screen();
    }
    return QGuiApplication::primaryScreen();
}

// The requested filter the dialog reports as selected; with the masks hidden it reports the
// display text alone.
QString RequestedFilter(const SaveDialogRequest& request, const QString& selected)
{
    for (const QString& filter : request.Filters) {
        if (filter == selected || filter.left(filter.lastIndexOf(QLatin1String(" ("))) == selected) {
            return filter;
        }
    }
    return selected;
}

// A file dialog placed by its frame when shown: horizontally centred on the screen of the
// program's active window, its top at a third of the height the frame leaves free.
class PlacedFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        QScreen* screen = ActiveScreen(parentWidget());
        if (event->spontaneous() || !screen)
            return;
        const QRect area = screen->geometry();
        PlaceFrame(this, [area](const QSize& frame) {
            return QPoint(area.left() + (area.width() - frame.width()) / 2,
                          area.top() + (area.height() - frame.height()) / 3);
        });
    }
};

// The dialog for a request, not yet shown: for saving, or for opening an existing file.
QFileDialog* CreateFileDialog(QWidget* parent, const SaveDialogRequest& request, bool open)
{
    auto* dialog = new PlacedFileDialog(parent, request.Title);
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                       QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog->setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setNameFilters(request.Filters);
    dialog->selectNameFilter(request.SelectedFilter);
    dialog->setDefaultSuffix(request.DefaultSuffix);
    dialog->selectFile(request.ProposedPath);
    return dialog;
}

// Shows a save or open dialog modally, placed as RunSaveDialog says.
SaveDialogAnswer RunFileDialog(QWidget* parent, const SaveDialogRequest& request, bool open)
{
    if (Hook()) {
        return Hook()(request);
    }
    std::unique_ptr<QFileDialog> dialog(CreateFileDialog(parent, request, open));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->adjustSize();
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return {};
    }
    return {dialog->selectedFiles().constFirst(), RequestedFilter(request, dialog->selectedNameFilter())};
}

} // namespace

void SetSaveDialogHook(SaveDialogHook hook)
{
    Hook() = std::move(hook);
}

SaveDialogAnswer RunSaveDialog(QWidget* parent, const SaveDialogRequest& request)
{
    return RunFileDialog(parent, request, false);
}

SaveDialogAnswer RunOpenDialog(QWidget* parent, const SaveDialogRequest& request)
{
    return RunFileDialog(parent, request, true);
}

} // namespace altavan
