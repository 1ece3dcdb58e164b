#include "help/form3.h"

#include "app/form1.h"
#include "help/help_texts.h"
#include "help/help_widgets.h"
#include "platform/guard.h"

#include <QHideEvent>
#include <QLabel>
#include <QPushButton>

namespace altavan {

TForm3* Form3 = nullptr;

TForm3::TForm3()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    Form3 = this;
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QString::fromUtf8(InstructionsCaption));
    MakeWhite(this);
    setFixedSize(475, 566);
    move(235, 66);

    const QString times = QStringLiteral("Times New Roman");
    Button1 = MakeOkButton(this, 184, 520);
    Label1 = MakeHelpLabel(this, 88, 16, HelpFont(times, 21, true, true), QColor(), InstructionsHeading);
    Label2 = MakeHelpLabel(this, 8, 64, HelpFont(times, 16, false, false), QColor(), "");
    Label3 = MakeHelpLabel(this, 112, 472, HelpFont(times, 24, true, true), QColor(255, 0, 0),
                           InstructionsWish);

    connect(Button1, &QPushButton::clicked, this, [this] { Guard([this] { Button1Click(); }); });
}

TForm3::~TForm3()
{
    if (Form3 == this)
        Form3 = nullptr;
}

void TForm3::FormActivate()
{
    SetLabelText(Label2, InstructionsText);
}

void TForm3::Button1Click()
{
    Form1->ClearFields();
    Form1->DrawGrid();
    hide();
}

bool TForm3::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate)
        Guard([this] { FormActivate(); });
    return handled;
}

void TForm3::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && Form1 && Form1->isVisible())
        Form1->activateWindow();
}

} // namespace altavan
