#pragma once

// What the writers of every kind share: the file they write, made by the program's saving rules.

#include "lab/io/recording/recording.h"
#include "platform/files.h"

#include <filesystem>
#include <string>

namespace altavan {

// A writer that fills a new file beside its target, made under an unpredictable name that must
// not exist yet, which takes the target's place when finished and is removed otherwise. The
// target is judged as every output of the program judges it (SaveStream): a folder, a link to
// nothing, a file the process may not write are refused; a replacement keeps the target's
// permissions and owner; a file with several names gets the bytes copied into it, and so does a
// writable file beside which no new file can be made (or it is written into directly). A device
// or a pipe is refused, since a recording is written with seeks back into it.
class TemporaryWriter : public RecordingWriter {
public:
    // Opens the file to write; raises RecordingError with the messages of the other outputs.
    TemporaryWriter(const std::string& path, int width, int height, int bitDepth);
    // Closes and removes the new file unless it took its place; the kind's own destructor, which
    // runs first, has let go of it.
    ~TemporaryWriter() override;

    void Finish() override;
    void FinishWith(OutputFile& companion) override;

protected:
    // Writes what the kind still holds and lets go of the file (closing its own copy of File).
    virtual void Complete() = 0;
    // Raises RecordingError for a frame of another size than the recording's.
    void CheckSize(const Frame& frame) const;

    std::string Path;
    // The descriptor of the file being written: the new file, or the target itself. The kinds
    // write through their own duplicates of it.
    FileHandle File = NoFile;
    int Width;
    int Height;
    int BitDepth;

private:
    // Puts the bytes on the disk and the finished file in the target's place, then finishes
    // `companion` (if any); when that fails, the earlier recording is put back. Raises
    // RecordingError, or the companion's OutputError with what became of the recording.
    void Place(OutputFile* companion);
    // Copies the finished new file into the target; false when that fails (errno says why).
    bool CopyIntoTarget();
    // The error of a failed write, with the system's last reason.
    RecordingError WriteFailure(const std::string& note = std::string()) const;

    std::string Full;
    std::filesystem::path Target;
    // The new file; empty when the bytes go into the target itself.
    std::filesystem::path Temp;
    Found Seen;
    bool Placed = false;
};

} // namespace altavan
