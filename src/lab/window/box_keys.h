#pragma once

#include <QString>

#include <functional>

namespace altavan {

class EditBox;

// Lets through backspace and the characters of `accepted`, as the main program's box of that
// kind does; Enter calls `enter` (the focus on to the next control).
void FilterKeys(EditBox* box, const char* accepted, std::function<void()> enter);

// A number as the boxes show it: the shortest text that reads back the same, with a decimal comma.
QString BoxNumber(double value);

} // namespace altavan
