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
    // The error that refuses replacing it (a folder, a read-only file); 0 when there is none.
    int Refusal = 0;
    // The permissions (POSIX) or attributes (Windows) that the new file takes over.
    unsigned long Keep = 0;
};

// Each system gives the same file operations. Inspect tells what is at the target's place;
// CreateNew makes a file that must not exist yet; OpenExisting opens a device or a pipe for
// writing; KeepFound gives a new file the target's permissions or attributes; Flush puts the
// written bytes on the disk; Replace puts one file in another's place. After an operation that
// reports false or NoFile, LastError() holds the system's reason.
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

FileHandle OpenExisting(const std::filesystem::path& path)
{
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
}

bool KeepFound(FileHandle file, unsigned long keep)
{
    FILE_BASIC_INFO info{};
    info.FileAttributes = keep != 0 ? keep : FILE_ATTRIBUTE_NORMAL;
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
    }
    found.Device = !S_ISREG(info.st_mode);
    found.Keep = info.st_mode & 07777;
    return found;
}

FileHandle CreateNew(const std::filesystem::path& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

FileHandle OpenExisting(const std::filesystem::path& path)
{
    // A pipe without a reader refuses at once instead of blocking the program; once open, the
    // writes may block again.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::fcntl(fd, F_SETFL, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return NoFile;
    }
    return fd;
}

bool KeepFound(FileHandle file, unsigned long keep)
{
    return ::fchmod(file, static_cast<mode_t>(keep)) == 0;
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

// Writes straight into a device or a pipe: there is no file to keep, and putting a new file in
// its place would remove the device.
void WriteInPlace(const std::filesystem::path& target, const std::string& fullPath, const std::string& bytes)
{
    const FileHandle file = OpenExisting(target);
    if (file == NoFile) {
        throw CannotCreate(fullPath, LastError());
    }
    const bool written = WriteAll(file, bytes);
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
    if (found.Device) {
        WriteInPlace(target, fullPath, bytes);
        return;
    }

    std::filesystem::path tempPath;
    FileHandle file = NoFile;
    do {
        tempPath = TempName(target);
        file = CreateNew(tempPath);
    } while (file == NoFile && AlreadyExists(LastError()));
    if (file == NoFile) {
        throw CannotCreate(fullPath, LastError());
    }
    // The bytes reach the disk before the new file takes the target's place.
    const bool written = (!found.Exists || KeepFound(file, found.Keep)) && WriteAll(file, bytes) && Flush(file);
    if (!Close(file) || !written || !Replace(tempPath, target)) {
        Remove(tempPath);
        throw WriteError();
    }
}

} // namespace altavan
