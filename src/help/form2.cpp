#include "help/form2.h"

#include "app/form1.h"
#include "help/help_texts.h"
#include "help/help_widgets.h"
#include "platform/guard.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace altavan {

TForm2* Form2 = nullptr;

namespace {

const QColor NavyText(0, 0, 128);
const QColor WindowText; // invalid: the label keeps the system's window-text colour

} // namespace

TForm2::TForm2() : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    Form2 = this;
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QString::fromUtf8(AboutCaption));
    MakeWhite(this);
    setFixedSize(436, 557);
    move(147, 145);

    const QString times = QStringLiteral("Times New Roman");
    const QString arial = QStringLiteral("Arial");
    Label1 = MakeHelpLabel(this, 48, 16, HelpFont(QStringLiteral("Tahoma"), 16, true, false), WindowText,
                           AboutDepartment);
    Label2 = MakeHelpLabel(this, 128, 64, HelpFont(times, 21, true, true), WindowText, AboutProjectKind);
    Label3 = MakeHelpLabel(this, 80, 112, HelpFont(QStringLiteral("Bookman Old Style"), 21, true, true),
                           NavyText, AboutProjectName);
    Label4 = MakeHelpLabel(this, 104, 240, HelpFont(times, 16, true, false), WindowText, AboutCreatedInitial);
    Label5 = MakeHelpLabel(this, 168, 296, HelpFont(times, 16, true, false), WindowText, AboutVersion);
    Label6 = MakeHelpLabel(this, 40, 344, HelpFont(arial, 16, true, true), NavyText, AboutDeveloperInitial);
    Label7 = MakeHelpLabel(this, 40, 440, HelpFont(arial, 16, true, true), NavyText, AboutSupervisorInitial);
    Button1 = MakeOkButton(this, 176, 520);
    Label8 = MakeHelpLabel(this, 72, 168, HelpFont(times, 19, true, false), WindowText, AboutSummaryInitial);

    connect(Button1, &QPushButton::clicked, this, [this] { Guard([this] { Button1Click(); }); });
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::FormActivate()
{
    // The outer frame is 444 x 600; the client area gets what the frame leaves of it.
    const QSize client = size();
    const QRect frame = frameGeometry();
    setFixedHeight(600 - (frame.height() - client.height()));
    setFixedWidth(444 - (frame.width() - client.width()));
    SetLabelText(Label6, AboutDeveloper);
    SetLabelText(Label7, AboutSupervisor);
    SetLabelText(Label8, AboutSummary);
    SetLabelText(Label4, AboutCreated);
    Button1->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm2::Button1Click()
{
    hide();
    Form1->ClearFields();
    Form1->DrawGrid();
}

bool TForm2::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate)
        Guard([this] { FormActivate(); });
    return handled;
}

void TForm2::closeEvent(QCloseEvent* event)
{
    // The window system's close requests (Alt+F4) are refused: only "ОК" closes the window.
    // The program's own close, when the application ends, passes.
    if (event->spontaneous())
        event->ignore();
    else
        event->accept();
}

void TForm2::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && Form1 && Form1->isVisible())
        Form1->activateWindow();
}

} // namespace altavan
