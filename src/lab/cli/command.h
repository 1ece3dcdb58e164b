#pragma once

#include <string>
#include <vector>

namespace altavan {

// The lab program's command line, in a process SetUpProcess has set up: reads the arguments
// after the program's name, runs the experiment or analyses the table they ask for (a single
// file, as --recording, --tracks or --table by what it holds), prints the summary (or --help,
// --version) and gives the exit code (outcome.h); a message on standard error names the option
// or file and says why. A signal that ends the program (Ctrl+C, SIGTERM, SIGHUP, ...) stops a
// run, removes its unfinished files and exits with 128 + the signal's number (ExitInterrupted
// for Ctrl+C); a closed pipe is a failure while writing.
int RunCommand(const std::vector<std::string>& args);

// Whether the arguments are one file to open, `altavan-lab FILE`: a single argument that is no
// option.
bool IsFileArgument(const std::vector<std::string>& args);

} // namespace altavan
