#include "lab/window/box_keys.h"

#include "lab/report/csv.h"
#include "platform/controls.h"

#include <cstring>
#include <utility>

namespace altavan {

void FilterKeys(EditBox* box, const char* accepted, std::function<void()> enter)
{
    box->OnKeyPress = [accepted, enter = std::move(enter)](char& key) {
        if (key == '\b') {
            return;
        }
        if (key == '\r') {
            enter();
            return;
        }
        if (key == 0 || std::strchr(accepted, key) == nullptr) {
            key = 0;
        }
    };
}

QString BoxNumber(double value)
{
    return QString::fromStdString(NumberText(value)).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace altavan
