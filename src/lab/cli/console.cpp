#include "lab/cli/console.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace altavan {

#ifdef _WIN32

namespace {

// The console's code page before the program changed it, given back at exit.
UINT PreviousCodePage = 0;

// Whether a standard handle leads somewhere already (a file or pipe the parent redirected it to).
bool Redirected(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

void AttachParentConsole()
{
    // Looked at before attaching, which may hand out the console's own handles.
    const bool outputRedirected = Redirected(STD_OUTPUT_HANDLE);
    const bool errorRedirected = Redirected(STD_ERROR_HANDLE);
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (!outputRedirected) {
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!errorRedirected) {
        std::freopen("CONOUT$", "w", stderr);
    }
    // The summary is UTF-8; the console keeps its own code page once the program ends.
    PreviousCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit([] { SetConsoleOutputCP(PreviousCodePage); });
}

#else

void AttachParentConsole()
{
}

#endif

} // namespace altavan
