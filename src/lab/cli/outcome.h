#pragma once

#include <string>

namespace altavan {

struct LabOptions;

// The command line's exit codes.
constexpr int ExitDone = 0;
constexpr int ExitWriteFailure = 1;
constexpr int ExitBadInput = 2;
constexpr int ExitInterrupted = 130;

// Prints "altavan-lab: <message>" on standard error and gives the exit code.
int Fail(int code, const std::string& message);

// Prints the summary of any source: on standard output, or on standard error when standard
// output carries a CSV file (--trajectories - or --msd -). Gives ExitDone, or ExitWriteFailure
// with a message when it cannot be written; a reader that has gone is said to be so.
int PrintSummary(const LabOptions& options, const std::string& summary);

} // namespace altavan
