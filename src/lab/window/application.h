#pragma once

#include <optional>

namespace altavan {

// Runs the window as the program: the application object, the window, the message loop; gives
// the exit status. With `file` (a program's argument, in the system's encoding) the window opens
// it once shown. Empty, having shown nothing, when no screen can be reached (no display, a
// display that does not answer, or Qt's offscreen platform): the program is the command line then.
std::optional<int> RunLabWindow(int argc, char** argv, const char* file = nullptr);

} // namespace altavan
