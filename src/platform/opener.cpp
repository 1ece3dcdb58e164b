#include "platform/opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace altavan {

namespace {

OpenerHook& Hook()
{
    static OpenerHook hook;
    return hook;
}

} // namespace

void SetOpenerHook(OpenerHook hook)
{
    Hook() = std::move(hook);
}

void OpenWithAssociatedApplication(const QString& absolutePath)
{
    if (Hook()) {
        Hook()(absolutePath);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
}

} // namespace altavan
