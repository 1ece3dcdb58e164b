#pragma once

#include <string>

namespace altavan {

// The text of --help, its defaults taken from the settings that hold them.
std::string HelpText();

} // namespace altavan
