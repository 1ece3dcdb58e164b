#pragma once

// What the writers of every kind share: the file they write, made by the program's saving rules.

#include "lab/io/recording/recording.h"
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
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
    // Closes and removes the new file unless it took its place; the kind's own destructor runs
    // first, while the file is still open.
    ~TemporaryWriter() override;

    void Finish() override;
    void FinishWith(OutputFile& companion) override;

protected:
    // Writes what the kind still holds into the file.
    virtual void Complete() = 0;
    // Raises RecordingError for a frame of another size than the recording's.
    void CheckSize(const Frame& frame) const;

    // The file being written, as libtiff and FFmpeg use it through their callbacks: read and
    // written at a position of its own, so that neither ever opens a name. A failure gives -1
    // (false) and keeps the system's reason in SystemError.
    // Reads up to `size` bytes, fewer only at the end: the count read, or -1.
    std::int64_t ReadBytes(void* data, std::size_t size);
    // Writes all the bytes.
    bool WriteBytes(const void* data, std::size_t size);
    // Moves the position as fseek's `whence` says (SEEK_SET, SEEK_CUR, SEEK_END): the new
    // position, or -1.
    std::int64_t SeekTo(std::int64_t offset, int whence);
    // The file's size, or -1.
    std::int64_t Size();

    std::string Path;
    int Width;
    int Height;
    int BitDepth;
    // The system's reason (LastError()) for the last failed call on the file; 0 while none failed.
    int SystemError = 0;

private:
    // Puts the bytes on the disk and the finished file in the target's place, then finishes
    // `companion` (if any); when that fails, the earlier recording is put back. Raises
    // RecordingError, or the companion's OutputError with what became of the recording.
    void Place(OutputFile* companion);
    // Copies the finished new file into the target: 0, or the system's reason of the failure.
    int CopyIntoTarget();
    // The error of a failed write for the system's reason.
    RecordingError WriteFailure(int reason, const std::string& note = std::string()) const;

    std::string Full;
    std::filesystem::path Target;
    // The new file; empty when the bytes go into the target itself.
    std::filesystem::path Temp;
    Found Seen;
    // The file being written: the new file, or the target itself.
    FileHandle File = NoFile;
    std::uint64_t Position = 0;
    bool Placed = false;
};

} // namespace altavan
