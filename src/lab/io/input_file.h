#pragma once

// The one way the lab opens what it reads: a path opened once, without waiting, and refused
// unless it is a regular file (or a folder where one is meant), since a pipe or a device may keep
// the program waiting for bytes no one sends, or never end. Every reader reads through the
// descriptor opened here and never opens the name again.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace altavan {

// An input that is refused or cannot be read; the message names it and says why, in Russian.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file open for reading, at a position of its own.
class InputFile {
public:
    // Opens `path` (UTF-8): a regular file, or also a folder when `folders`. Raises InputError
    // naming it, for a pipe, a device, a socket and a folder not meant as for a failed open.
    explicit InputFile(const std::string& path, bool folders = false);
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The path it was opened by, for messages.
    const std::string& Name() const { return Path; }
    bool IsFolder() const { return Folder; }
    // The file's size when it was opened.
    std::uint64_t Size() const { return Bytes; }

    // From now on the reads look at `stop` (null: none): between pieces of a long read and when
    // a signal breaks a wait; once it is set they fail, and StopAsked() tells that from a fault.
    void StopOn(const std::atomic<bool>* stop) { Stop = stop; }
    bool StopAsked() const { return Stop != nullptr && Stop->load(); }

    // Reads up to `size` bytes from `offset`: all of them unless the file ends first; -1 on a
    // failure or a stop.
    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size);
    // Reads at the position and moves it on; as ReadAt.
    std::int64_t Read(void* buffer, std::size_t size);
    // Moves the position (whence: SEEK_SET, SEEK_CUR or SEEK_END); the new one, or -1 for one
    // before the start.
    std::int64_t Seek(std::int64_t offset, int whence);
    // The system's number for the last failed read (0 after a stop).
    int Error() const { return Failure; }
    // The last failed read's reason in Russian, for a message that names the file.
    std::string Reason() const;

    // The file from its start, up to `limit` bytes and one more where it is longer, so that the
    // caller can tell; raises InputError naming the file (for a stop too: see StopAsked).
    std::string ReadAll(std::size_t limit);

private:
    void Close();

    std::string Path;
    std::intptr_t Handle;
    bool Folder = false;
    std::uint64_t Bytes = 0;
    std::uint64_t Position = 0;
    const std::atomic<bool>* Stop = nullptr;
    int Failure = 0;
};

// Opens `path` as InputFile does, raising the reader's own `Error` with the same message.
template <typename Error>
InputFile OpenInputAs(const std::string& path, bool folders = false)
{
    try {
        return InputFile(path, folders);
    } catch (const InputError& error) {
        throw Error(error.what());
    }
}

} // namespace altavan
