#include "platform/messagebox.h"

#include "platform/errorbox_rules.h"
#include "platform/window_frame.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHideEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>

namespace altavan {

namespace {

BoxInterceptor& Interceptor()
{
    static BoxInterceptor interceptor;
    return interceptor;
}

// The platform's style with the buttons of a box in one centred row, Yes before No, whatever
// order the desktop prefers (GNOME and Xfce would put No first and push the row to the right).
class BoxStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_MessageBox_CenterButtons)
            return 1;
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* TheBoxStyle()
{
    static QPointer<BoxStyle> style;
    if (!style) {
        style = new BoxStyle;
        style->setParent(qApp);
    }
    return style;
}

// A modal message box centred on the screen, its buttons laid out by BoxStyle.
class ProgramBox : public QMessageBox {
public:
    ProgramBox(Icon icon, const QString& title, const QString& text, QWidget* parent)
        : QMessageBox(icon, title, text, NoButton, parent),
          Owner(parent ? parent->window() : QApplication::activeWindow())
    {
        // The box asks its own style whether to centre the buttons, the button row asks its own
        // for their order; both get the box style.
        setStyle(TheBoxStyle());
        if (auto* buttons = findChild<QDialogButtonBox*>())
            buttons->setStyle(TheBoxStyle());
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // The box has its final size here; Qt has just placed it over its parent. It is centred
        // by its frame, which the window manager adds only once the box is on the screen.
        QMessageBox::showEvent(event);
        const QScreen* screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QPoint centre = screen->geometry().center();
        PlaceFrame(this, [centre](const QSize& frameSize) {
            QRect frame(QPoint(), frameSize);
            frame.moveCenter(centre);
            return frame.topLeft();
        });
    }

    void hideEvent(QHideEvent* event) override
    {
        // The window that asked takes the focus back, with it the control that had it; not every
        // window system hands it back by itself.
        QMessageBox::hideEvent(event);
        if (!event->spontaneous() && Owner && Owner->isVisible())
            Owner->activateWindow();
    }

private:
    // The window that was active when the box was made.
    QPointer<QWidget> Owner;
};

} // namespace

void SetBoxInterceptor(BoxInterceptor interceptor)
{
    Interceptor() = std::move(interceptor);
}

void ShowWarning(QWidget* parent, const QString& text, const QString& title)
{
    if (Interceptor()) {
        Interceptor()(BoxKind::Warning, title, text);
        return;
    }
    ProgramBox box(QMessageBox::Warning, title, text, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool AskConfirmation(QWidget* parent, const QString& text)
{
    const QString title = QStringLiteral("Confirm");
    if (Interceptor())
        return Interceptor()(BoxKind::Confirmation, title, text);
    ProgramBox box(QMessageBox::Question, title, text, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void ShowErrorBox(const QString& message)
{
    const QString title = QString::fromStdString(
        ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
    const QString text = QString::fromStdString(ErrorBoxText(message.toStdString()));
    if (Interceptor()) {
        Interceptor()(BoxKind::Error, title, text);
        return;
    }
    ProgramBox box(QMessageBox::Critical, title, text, nullptr);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace altavan
