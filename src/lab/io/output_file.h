#pragma once

#include "results/safe_save.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace altavan {

// A file that cannot be created or written; the message names the file and the system's reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An output of the lab program, written as it is produced, by the main program's saving rules
// (SaveStream): a file is written under a temporary name beside its target and takes the target's
// place only when complete, so an interrupted run leaves no half file; "-" writes to standard
// output, and a device (as /dev/null) is written into directly.
class OutputFile {
public:
    // Opens the output; raises OutputError.
    explicit OutputFile(const std::string& name);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends bytes (buffered); raises OutputError.
    void Write(std::string_view bytes);
    // Writes what is buffered, puts the file on the disk and in the target's place; raises
    // OutputError and leaves no new file then.
    void Finish();
    // Drops the output: a temporary file is removed.
    void Abandon();

private:
    // Writes the buffer out; raises OutputError.
    void Drain();
    // The error for a failed write, saying whether the target was left cut short.
    OutputError Failure() const;

    // Absent for standard output.
    std::unique_ptr<SaveStream> Stream;
    bool Open = false;
    std::string Buffer;
};

} // namespace altavan
