#include "platform/controls.h"
#include "app/form1.h"

#include <cstring>

namespace altavan {

namespace {

// The filter every box applies: backspace passes, carriage return moves the focus to `next`,
// a character of `accepted` passes, anything else is dropped.
void FilterKey(char& key, const char* accepted, QWidget* next)
{
    if (key == '\b')
        return;
    if (key == '\r') {
        next->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (key != 0 && std::strchr(accepted, key))
        return;
    key = 0;
}

constexpr const char* Digits = "0123456789";

} // namespace

void TForm1::Edit1KeyPress(char& key)
{
    FilterKey(key, Digits, Edit2);
}

void TForm1::Edit2KeyPress(char& key)
{
    FilterKey(key, "0123456789,", Edit3);
}

void TForm1::Edit3KeyPress(char& key)
{
    FilterKey(key, "0123456789,-e", Edit4);
}

void TForm1::Edit4KeyPress(char& key)
{
    FilterKey(key, Digits, Edit5);
}

void TForm1::Edit5KeyPress(char& key)
{
    FilterKey(key, Digits, Button1);
}

} // namespace altavan
