#pragma once

#include "platform/files.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace altavan {

// A file that cannot be created or written; the message names the file and the system's reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An output of the lab program, written as it is produced. A file is written under a temporary
// name beside its target and takes the target's place only when complete, so an interrupted run
// leaves no half file; "-" writes to standard output, and a device (as /dev/null) is written
// into directly.
class OutputFile {
public:
    // Opens the output; raises OutputError.
    explicit OutputFile(const std::string& name);
    // Removes an output that was not finished.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends bytes (buffered); raises OutputError.
    void Write(std::string_view bytes);
    // Writes what is buffered, puts the file on the disk and in the target's place; raises
    // OutputError and leaves no file then.
    void Finish();
    // Drops the output: a temporary file is removed.
    void Abandon();

private:
    // Writes the buffer out; raises OutputError.
    void Drain();
    // The error for the system's last failure.
    OutputError Failure(const std::string& what) const;

    std::string Name;
    std::filesystem::path Target;
    std::filesystem::path Temp;
    FileHandle File = NoFile;
    bool ToStandardOutput = false;
    bool Open = false;
    std::string Buffer;
};

} // namespace altavan
