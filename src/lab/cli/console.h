#pragma once

namespace altavan {

// On Windows, where altavan-lab is a window program without a console of its own, gives the
// command line the console of the program that started it (cmd, PowerShell): standard output
// and error go there unless they were redirected. Does nothing elsewhere, or when the
// program was not started from a console.
void AttachParentConsole();

} // namespace altavan
