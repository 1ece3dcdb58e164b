#pragma once

#include <string>

namespace altavan {

// Title of the default error box: the program file's name without folder and without
// everything from its first "." on, all characters after the first in lower case.
std::string ApplicationTitle(const std::string& programPath);

// Text of the default error box: the message with a period appended when it is not empty
// and its last character's code is above that of ".".
std::string ErrorBoxText(const std::string& message);

} // namespace altavan
