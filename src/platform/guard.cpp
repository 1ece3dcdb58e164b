#include "platform/guard.h"

#include "platform/messagebox.h"

#include <exception>

namespace altavan {

void Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorBox(QString());
    }
}

} // namespace altavan
