#pragma once

#include "platform/files.h"

#include <filesystem>
#include <string>

namespace altavan {

// A file being saved by the rules of SaveFileSafely, its bytes given in pieces. Its bytes go to a
// new file beside the target, which takes the target's place when finished (a file with several
// names gets them copied into it); a device or a pipe is written into directly, and so is a
// writable file beside which no new file can be made.
class SaveStream {
public:
    // Opens what the bytes go to; raises CreateFileError with the full path and the system's
    // reason.
    explicit SaveStream(const std::string& path);
    // Abandons a stream not finished.
    ~SaveStream();
    SaveStream(const SaveStream&) = delete;
    SaveStream& operator=(const SaveStream&) = delete;

    // Appends bytes; false when the system refuses them (Reason() says why).
    bool Write(const std::string& bytes);
    // Puts the bytes on the disk and in the target's place; false when that fails (Reason()
    // says why), leaving the earlier file unless the bytes went into it (TargetCutShort()).
    bool Finish();
    // Drops the bytes: a new file is removed; bytes written into the target stay.
    void Abandon();
    // Whether bytes went into the target's own file, so that a failure has left it cut short.
    bool TargetCutShort() const { return IntoTarget && !Seen.Device; }
    // The system's error number of the last failure.
    int Reason() const { return Error; }
    // The absolute path given, as messages name it.
    const std::string& FullPath() const { return Full; }

private:
    // Records the system's last error and gives false.
    bool Failed();
    // Copies the finished new file into the target; false when that fails.
    bool CopyIntoTarget();

    std::string Full;
    std::filesystem::path Target;
    std::filesystem::path Temp;
    Found Seen;
    FileHandle File = NoFile;
    bool IntoTarget = false;
    bool Open = false;
    int Error = 0;
};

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
// among the saves of one process, and not to be guessed by another process.
std::filesystem::path TemporaryName(const std::filesystem::path& target);

// The system's text for an error number (errno; on Windows, a system error code), as the file
// errors quote it: without trailing blanks, line breaks and periods.
std::string SystemReason(int errorNumber);

} // namespace altavan
