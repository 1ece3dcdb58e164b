#include "platform/controls.h"
#include "app/form1.h"
#include "results/rtf.h"
#include "results/rtf_document.h"
#include "results/safe_save.h"
#include "results/save_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTextEdit>

namespace altavan {

namespace {

const QString WordFilter = QStringLiteral("Microsoft Office Word [*.doc] (*.doc)");
const QString TextFilter = QStringLiteral("Текстовый файл (*.txt*) (*.txt)");

} // namespace

void TForm1::ResetValueLines()
{
    Label6->setVisible(false);
    Label6->clear();
}

void TForm1::ShowTable()
{
    Table.Show(RichEdit1, Edit4->text().toStdString(), Simulation.Values());
}

void TForm1::Button4Click()
{
    if (SaveTable()) {
        DrawGrid();
    }
}

void TForm1::N5Click()
{
    SaveTable();
}

bool TForm1::SaveTable()
{
    SetRunning(false);
    Button1->setText(QStringLiteral("Построить"));
    Edit1->setFocus(Qt::OtherFocusReason);

    SaveDialogRequest request;
    request.Title = QStringLiteral("Сохранение файла");
    request.ProposedPath = SaveFileName.isEmpty() ? QStringLiteral("Частица_273К") : SaveFileName;
    request.Filters = QStringList{WordFilter, TextFilter};
    request.SelectedFilter = SaveFilter.isEmpty() ? WordFilter : SaveFilter;
    request.DefaultSuffix = QStringLiteral("doc");
    const SaveDialogAnswer answer = RunSaveDialog(this, request);
    if (answer.Path.isEmpty()) {
        return false;
    }
    SaveFileName = answer.Path;
    // As with the system's save dialog, the chosen folder becomes the current one; the reference
    // document entries look for FILES/ there from now on.
    QDir::setCurrent(QFileInfo(SaveFileName).absolutePath());
    SaveFilter = answer.SelectedFilter;
    SaveFileSafely(SaveFileName.toStdString(), WriteRtf(DocumentToRtf(*RichEdit1->document())));
    return true;
}

} // namespace altavan
