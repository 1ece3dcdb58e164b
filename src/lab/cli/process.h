#pragma once

#include <atomic>

namespace altavan {

// Sets the process up for the command line, once, before anything is dispatched:
// - on Windows, where altavan-lab is a window program without a console of its own, standard
//   output and error go to the console of the program that started it (cmd, PowerShell) unless
//   they were redirected;
// - a closed pipe and a file-size limit become write errors, reported like any other;
// - every signal that would end the program (Ctrl+C, SIGTERM, the terminal closed, ...) is
//   caught, and breaks a call that waits rather than letting it wait on. Until StopOnSignal is
//   called it still ends the program at once, as it would otherwise: reading a table or tracks
//   writes nothing.
void SetUpProcess();

// From now on a signal that would end the program sets the flag returned instead, so the run
// that looks at it can stop and remove its unfinished files.
const std::atomic<bool>& StopOnSignal();

// The exit code of a run a signal stopped: 128 + the signal's number, ExitInterrupted when none
// was caught.
int StoppedExitCode();

} // namespace altavan
