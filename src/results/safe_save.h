#pragma once

#include <string>

namespace altavan {

// Writes the bytes to the file at path, replacing any file there without a question. The bytes
// go to a new file in the same folder first, which then takes the target's place, so a write
// that fails midway leaves an earlier file as it was. A file that cannot be made raises
// CreateFileError with the full path and the system's reason; a failure after that raises
// WriteError. A target without any write permission counts as read-only and is left alone; a
// device or a pipe is written into directly.
void SaveFileSafely(const std::string& path, const std::string& bytes);

// The system's text for an error number (errno; on Windows, a system error code), as the file
// errors quote it: without trailing blanks, line breaks and periods.
std::string SystemReason(int errorNumber);

} // namespace altavan
