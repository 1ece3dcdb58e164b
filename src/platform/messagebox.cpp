#include "platform/messagebox.h"

#include "platform/errorbox_rules.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace altavan {

namespace {

BoxInterceptor& Interceptor()
{
    static BoxInterceptor interceptor;
    return interceptor;
}

} // namespace

void SetBoxInterceptor(BoxInterceptor interceptor)
{
    Interceptor() = std::move(interceptor);
}

void ShowWarning(QWidget* parent, const QString& text)
{
    const QString title = QStringLiteral("Warning");
    if (Interceptor()) {
        Interceptor()(BoxKind::Warning, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool AskConfirmation(QWidget* parent, const QString& text)
{
    const QString title = QStringLiteral("Confirm");
    if (Interceptor())
        return Interceptor()(BoxKind::Confirmation, title, text);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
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
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::NoButton, nullptr);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace altavan
