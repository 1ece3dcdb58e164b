#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace altavan {

// The file operations that saving needs, one implementation per operating system
// (files_posix.cpp, files_windows.cpp). After an operation that reports false or NoFile,
// LastError() holds the system's reason.

// What is at the target's place before saving.
struct Found {
    bool Exists = false;
    // A device or a pipe: written into, since a new file in its place would remove it.
    bool Device = false;
    // A file with several names: written into, so that every name sees the new content.
    bool Linked = false;
    // The process may write the file itself, which serves when no new file can take its place.
    bool Writable = false;
    // The error that refuses replacing it (a folder, a file the process may not write); 0 when
    // there is none.
    int Refusal = 0;
    // The permissions (POSIX) or attributes (Windows) that the new file takes over.
    unsigned long Keep = 0;
    // The owner and group (POSIX) that the new file takes over where the process may give them.
    unsigned long Owner = 0;
    unsigned long Group = 0;
};

// A file open for writing: a descriptor (POSIX) or a handle (Windows).
using FileHandle = std::intptr_t;
// No file: what a failed open gives (-1 on both systems).
constexpr FileHandle NoFile = -1;

// The system's number for the last failure (errno; on Windows, GetLastError()).
int LastError();
// Whether an error number says that a file of that name exists already.
bool AlreadyExists(int error);
// The system's text for an error number, in the user's language.
std::string SystemText(int errorNumber);
// The process's number, which makes names of new files unique among processes.
unsigned long ProcessId();
// What is at the target's place, and whether the system refuses replacing it.
Found Inspect(const std::filesystem::path& target);
// Makes a file that must not exist yet, for writing, and for reading back when asked.
FileHandle CreateNew(const std::filesystem::path& path, bool readBack = false);
// Opens an existing file, device or pipe for writing (and reading back when asked), emptying a
// file when asked.
FileHandle OpenExisting(const std::filesystem::path& path, bool empty, bool readBack = false);
// Gives a new file what it takes over of the target it replaces.
bool KeepFound(FileHandle file, const Found& found);
// Writes all the bytes.
bool WriteAll(FileHandle file, const std::string& bytes);
// Reads up to `size` bytes at `offset`: the count read, 0 at the end, -1 on failure.
std::int64_t ReadAt(FileHandle file, void* data, std::size_t size, std::uint64_t offset);
// Writes all `size` bytes at `offset`, the file growing as needed.
bool WriteAt(FileHandle file, const void* data, std::size_t size, std::uint64_t offset);
// The file's size in bytes, or -1.
std::int64_t FileSize(FileHandle file);
// Puts the written bytes on the disk.
bool Flush(FileHandle file);
// Closes the file.
bool Close(FileHandle file);
// Puts one file in another's place.
bool Replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Trades the names of two files in one step; false where the system cannot.
bool Exchange(const std::filesystem::path& first, const std::filesystem::path& second);
// Removes a file, quietly.
void Remove(const std::filesystem::path& path);

// Reading. An input is opened without waiting (a pipe without a writer, a device), so that the
// lab can see what it is and refuse what is not a file before it reads a byte.

// What an opened input is.
enum class InputType { File, Folder, Pipe, Device, Socket, Other };

// An input opened for reading: its handle (NoFile when it did not open: the reason in
// LastError()), what it is (also where it did not open but the system said: a socket), and a
// file's size.
struct OpenedInput {
    FileHandle File = NoFile;
    InputType Type = InputType::Other;
    std::uint64_t Size = 0;
};

// Opens a file, folder, pipe or device for reading, not inherited by the programs the process
// starts; once open, its reads wait as usual.
OpenedInput OpenInput(const std::filesystem::path& path);
// Reads up to `size` bytes from `offset` of an input OpenInput opened, not moving any position
// of the file: the count read (fewer only at the end or after a signal), 0 at the end, -1 on a
// failure (the reason in LastError()).
std::int64_t ReadAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t size);
// Whether an error number says a signal broke a wait (EINTR; never on Windows).
bool Interrupted(int error);

} // namespace altavan
