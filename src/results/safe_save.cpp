#include "results/safe_save.h"

#include "platform/errors.h"

#include <atomic>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace altavan {

namespace {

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

// Each system gives the same file operations. Inspect tells what is at the target's place;
// CreateNew makes a file that must not exist yet; OpenExisting opens a file, a device or a pipe
// for writing, emptying a file when asked; KeepFound gives a new file what it takes over of the
// target; Flush puts the written bytes on the disk; Replace puts one file in another's place.
// After an operation that reports false or NoFile, LastError() holds the system's reason.
#ifdef _WIN32

using FileHandle = HANDLE;
const FileHandle NoFile = INVALID_HANDLE_VALUE;

int LastError()
{
    return static_cast<int>(::GetLastError());
}

bool AlreadyExists(int error)
{
    return error == ERROR_FILE_EXISTS;
}

// UTF-8 of a UTF-16 text.
std::string Utf8(const wchar_t* text, int length)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size : 0, '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    }
    return result;
}

// The system's message for an error code, in the user's language.
std::string SystemText(int errorNumber)
{
    wchar_t* message = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(errorNumber), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    const std::string text = length > 0 ? Utf8(message, static_cast<int>(length)) : std::string();
    ::LocalFree(message);
    return text;
}

unsigned long ProcessId()
{
    return ::GetCurrentProcessId();
}

// A folder, or a file with the read-only attribute, is refused as the system would refuse
// creating a file over it. A name like NUL or COM1 opens a device, whatever the folder.
Found Inspect(const std::filesystem::path& target)
{
    Found found;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return found;
    }
    found.Exists = true;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        found.Refusal = ERROR_ACCESS_DENIED;
        return found;
    }
    found.Keep = attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    const HANDLE probe = ::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        found.Device = ::GetFileType(probe) != FILE_TYPE_DISK;
        ::CloseHandle(probe);
    }
    return found;
}

FileHandle CreateNew(const std::filesystem::path& path)
{
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

FileHandle OpenExisting(const std::filesystem::path& path, bool empty)
{
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         empty ? TRUNCATE_EXISTING : OPEN_EXISTING, 0, nullptr);
}

bool KeepFound(FileHandle file, const Found& found)
{
    FILE_BASIC_INFO info{};
    info.FileAttributes = found.Keep != 0 ? found.Keep : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info) != 0;
}

bool WriteAll(FileHandle file, const std::string& bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left < (1u << 30) ? static_cast<DWORD>(left) : (1u << 30);
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool Flush(FileHandle file)
{
    return ::FlushFileBuffers(file) != 0;
}

bool Close(FileHandle file)
{
    return ::CloseHandle(file) != 0;
}

bool Replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void Remove(const std::filesystem::path& path)
{
    ::DeleteFileW(path.c_str());
}

#else

using FileHandle = int;
const FileHandle NoFile = -1;

int LastError()
{
    return errno;
}

bool AlreadyExists(int error)
{
    return error == EEXIST;
}

std::string SystemText(int errorNumber)
{
    return std::strerror(errorNumber);
}

unsigned long ProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

Found Inspect(const std::filesystem::path& target)
{
    Found found;
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        return found;
    }
    found.Exists = true;
    if (S_ISDIR(info.st_mode)) {
        found.Refusal = EISDIR;
    } else if ((info.st_mode & 0222) == 0) {
        // The super-user could write anyway; a file nobody may write stays as it is.
        found.Refusal = EACCES;
    } else if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        // Replacing needs only the folder's permission; the file's own (ACLs and read-only
        // mounts included, as the system judges them) must allow writing it as well.
        found.Refusal = errno;
    }
    found.Device = !S_ISREG(info.st_mode);
    found.Linked = !found.Device && info.st_nlink > 1;
    found.Writable = found.Refusal == 0;
    found.Keep = info.st_mode & 07777;
    found.Owner = info.st_uid;
    found.Group = info.st_gid;
    return found;
}

FileHandle CreateNew(const std::filesystem::path& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

FileHandle OpenExisting(const std::filesystem::path& path, bool empty)
{
    // A pipe without a reader refuses at once instead of blocking the program; once open, the
    // writes may block again.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | (empty ? O_TRUNC : 0));
    if (fd >= 0 && ::fcntl(fd, F_SETFL, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return NoFile;
    }
    return fd;
}

bool KeepFound(FileHandle file, const Found& found)
{
    // Only a privileged process may give a file away; the group alone may still be one of ours.
    // Owner and group go first, since changing them clears the set-id permissions.
    if (::fchown(file, static_cast<uid_t>(found.Owner), static_cast<gid_t>(found.Group)) != 0) {
        (void)::fchown(file, static_cast<uid_t>(-1), static_cast<gid_t>(found.Group));
    }
    return ::fchmod(file, static_cast<mode_t>(found.Keep)) == 0;
}

bool WriteAll(FileHandle file, const std::string& bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool Flush(FileHandle file)
{
    return ::fsync(file) == 0;
}

bool Close(FileHandle file)
{
    return ::close(file) == 0;
}

bool Replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void Remove(const std::filesystem::path& path)
{
    ::unlink(path.c_str());
}

#endif

// The creation error for a path and an error number.
CreateFileError CannotCreate(const std::string& fullPath, int errorNumber)
{
    return CreateFileError("Cannot create file \"" + fullPath + "\". " + SystemReason(errorNumber));
}

// A name for the new file beside the target that no other save uses at the same time.
std::filesystem::path TempName(const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter{0};
    std::filesystem::path name = target.parent_path() / ".";
    name += target.filename();
    name += "." + std::to_string(ProcessId()) + "." + std::to_string(counter++) + ".tmp";
    return name;
}

// Writes straight into what is at the target's place: a device or a pipe, which a new file
// would remove, or a file that cannot be replaced but may be written, which is emptied first.
void WriteInPlace(const std::filesystem::path& target, const std::string& fullPath, const std::string& bytes,
                  const Found& found)
{
    const FileHandle file = OpenExisting(target, !found.Device);
    if (file == NoFile) {
        throw CannotCreate(fullPath, LastError());
    }
    const bool written = WriteAll(file, bytes) && (found.Device || Flush(file));
    if (!Close(file) || !written) {
        throw WriteError();
    }
}

} // namespace

std::string SystemReason(int errorNumber)
{
    std::string reason = SystemText(errorNumber);
    while (!reason.empty() &&
           (reason.back() == ' ' || reason.back() == '\r' || reason.back() == '\n' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

void SaveFileSafely(const std::string& path, const std::string& bytes)
{
    std::filesystem::path target = std::filesystem::absolute(std::filesystem::u8path(path));
    const std::string fullPath = target.u8string();

    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
        // Replace the file a link points to, not the link itself.
        const std::filesystem::path resolved = std::filesystem::canonical(target, error);
        if (!error) {
            target = resolved;
        }
    }
    const Found found = Inspect(target);
    if (found.Refusal != 0) {
        throw CannotCreate(fullPath, found.Refusal);
    }
    if (found.Device || found.Linked) {
        WriteInPlace(target, fullPath, bytes, found);
        return;
    }

    std::filesystem::path tempPath;
    FileHandle file = NoFile;
    do {
        tempPath = TempName(target);
        file = CreateNew(tempPath);
    } while (file == NoFile && AlreadyExists(LastError()));
    if (file == NoFile) {
        // A folder closed to new files may still hold a file the process may write.
        if (found.Writable) {
            WriteInPlace(target, fullPath, bytes, found);
            return;
        }
        throw CannotCreate(fullPath, LastError());
    }
    // The bytes reach the disk before the new file takes the target's place.
    const bool written = (!found.Exists || KeepFound(file, found)) && WriteAll(file, bytes) && Flush(file);
    const bool closed = Close(file);
    if (closed && written && Replace(tempPath, target)) {
        return;
    }
    Remove(tempPath);
    // A file that may be written but not replaced, as another's file in a shared folder.
    if (closed && written && found.Writable) {
        WriteInPlace(target, fullPath, bytes, found);
        return;
    }
    throw WriteError();
}

} // namespace altavan
