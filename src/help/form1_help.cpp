// The main window's entries of the help subsystem: the Instructions and About windows and the
// reference documents.
#include "app/form1.h"

#include "help/documents.h"
#include "help/form2.h"
#include "help/form3.h"
#include "help/help_texts.h"
#include "platform/messagebox.h"
#include "platform/opener.h"

#include <QDir>

namespace altavan {

namespace {

// Shows a help window modelessly in front; an open one only comes to the front again, a
// minimised one is restored first.
void ShowInFront(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// Hands a document, resolved against the current directory of this moment, to its application.
void OpenDocument(ReferenceDocument document)
{
    const QString relative = QString::fromStdString(DocumentRelativePath(document));
    OpenWithAssociatedApplication(QDir::current().absoluteFilePath(relative));
}

} // namespace

void TForm1::N2Click()
{
    if (IsRunning()) {
        ShowWarning(this, QString::fromUtf8(InstructionsRefusal));
        return;
    }
    ShowInFront(Form3);
}

void TForm1::N6Click()
{
    if (IsRunning()) {
        ShowWarning(this, QString::fromUtf8(AboutRefusal));
        return;
    }
    ShowInFront(Form2);
}

void TForm1::N11Click()
{
    OpenDocument(ReferenceDocument::ViscosityDoc);
}

void TForm1::xls1Click()
{
    OpenDocument(ReferenceDocument::ViscosityXls);
}

void TForm1::N8Click()
{
    OpenDocument(ReferenceDocument::Altavan);
}

void TForm1::N7Click()
{
    OpenDocument(ReferenceDocument::Kvartonsky);
}

void TForm1::N9Click()
{
    OpenDocument(ReferenceDocument::Mertal);
}

void TForm1::N10Click()
{
    OpenDocument(ReferenceDocument::Controls);
}

} // namespace altavan
