#include "lab/cli/process.h"

#include "lab/cli/outcome.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#else
#include <signal.h>
#endif

namespace altavan {

namespace {

// Whether a run that can stop is under way; the signal that stopped it, and the flag it looks at.
std::atomic<bool> Stoppable{false};
std::atomic<int> StopSignal{0};
std::atomic<bool> Stopped{false};

extern "C" void OnEndingSignal(int signal)
{
    if (!Stoppable.load()) {
        // Nothing to clean up: ends the program as the signal would have (async-signal-safe).
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    StopSignal.store(signal);
    Stopped.store(true);
}

// Catches an ending signal. On POSIX without SA_RESTART: a read or other call that waits when it
// comes returns (EINTR), and the loop around it looks at the stop flag instead of waiting on.
void CatchEnding(int signal)
{
#ifdef _WIN32
    std::signal(signal, OnEndingSignal);
#else
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
#endif
}

void SetUpSignals()
{
#ifndef _WIN32
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        std::signal(signal, SIG_IGN);
    }
    for (const int signal : {SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU}) {
        CatchEnding(signal);
    }
#endif
    for (const int signal : {SIGINT, SIGTERM}) {
        CatchEnding(signal);
    }
}

#ifdef _WIN32

// The console's code page before the program changed it, given back at exit.
UINT PreviousCodePage = 0;

// Whether a standard handle leads somewhere already (a file or pipe the parent redirected it to).
bool Redirected(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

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

} // namespace

void SetUpProcess()
{
    AttachParentConsole();
    SetUpSignals();
}

const std::atomic<bool>& StopOnSignal()
{
    Stoppable.store(true);
    return Stopped;
}

int StoppedExitCode()
{
    const int signal = StopSignal.load();
    return signal > 0 ? 128 + signal : ExitInterrupted;
}

} // namespace altavan
