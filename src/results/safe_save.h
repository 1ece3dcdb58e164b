#pragma once

#include <filesystem>
#include <string>

namespace altavan {

// Writes the bytes to the file at path, replacing any file there without a question. The bytes
// go to a new file in the same folder first, which then takes the target's place, so a write
// that fails midway leaves an earlier file as it was. A file that cannot be made raises
// CreateFileError with the full path and the system's reason; a failure after that raises
// WriteError. A target the process may not write, or one without any write permission at all,
// is refused and left alone; a replacement keeps the target's permissions, and its owner and
// group where the process may give them. A device, a pipe, a file with several names, and a
// writable file that no new file can replace are written into directly.
void SaveFileSafely(const std::string& path, const std::string& bytes);

// The absolute path that saving to `path` writes: a symbolic link is followed to its file, so
// that the link stays a link.
std::filesystem::path SaveTarget(const std::string& path);

// A name beside `target` for a new file that is to take its place, unique among processes and
// among the saves of one process.
std::filesystem::path TemporaryName(const std::filesystem::path& target);

// The system's text for an error number (errno; on Windows, a system error code), as the file
// errors quote it: without trailing blanks, line breaks and periods.
std::string SystemReason(int errorNumber);

} // namespace altavan
