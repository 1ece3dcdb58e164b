#pragma once

#include "lab/settings/setting.h"

#include <string>

namespace altavan {

// The command line's name of each setting: its option (the frame's width and height are both
// --size).
std::string OptionName(Setting setting);

// An error about settings as the command line words it, its options named.
std::string OptionMessage(const NamingError& error);

} // namespace altavan
