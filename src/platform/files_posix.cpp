// The file operations on POSIX systems.
#ifndef _WIN32

#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace altavan {

namespace {

int Fd(FileHandle file)
{
    return static_cast<int>(file);
}

} // namespace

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
        // A link to nothing or a loop of links is refused: a new file would replace the link.
        const int error = errno;
        if (::lstat(target.c_str(), &info) == 0) {
            found.Refusal = error;
        }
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

FileHandle CreateNew(const std::filesystem::path& path, bool readBack)
{
    // O_EXCL refuses a name that exists, a symbolic link to anywhere included.
    return ::open(path.c_str(), (readBack ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

FileHandle OpenExisting(const std::filesystem::path& path, bool empty, bool readBack)
{
    // A pipe without a reader refuses at once instead of blocking the program; once open, the
    // writes may block again.
    const int fd = ::open(path.c_str(),
                          (readBack ? O_RDWR : O_WRONLY) | O_NONBLOCK | O_CLOEXEC | (empty ? O_TRUNC : 0));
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
    if (::fchown(Fd(file), static_cast<uid_t>(found.Owner), static_cast<gid_t>(found.Group)) != 0) {
        (void)::fchown(Fd(file), static_cast<uid_t>(-1), static_cast<gid_t>(found.Group));
    }
    return ::fchmod(Fd(file), static_cast<mode_t>(found.Keep)) == 0;
}

bool WriteAll(FileHandle file, const std::string& bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(Fd(file), data, left);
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

std::int64_t ReadAt(FileHandle file, void* data, std::size_t size, std::uint64_t offset)
{
    while (true) {
        const ssize_t got = ::pread(Fd(file), data, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

bool WriteAt(FileHandle file, const void* data, std::size_t size, std::uint64_t offset)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(Fd(file), bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::int64_t FileSize(FileHandle file)
{
    struct stat info {};
    return ::fstat(Fd(file), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

bool Flush(FileHandle file)
{
    return ::fsync(Fd(file)) == 0;
}

bool Close(FileHandle file)
{
    return ::close(Fd(file)) == 0;
}

bool Replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool Exchange(const std::filesystem::path& first, const std::filesystem::path& second)
{
#ifdef RENAME_EXCHANGE
    // Linux; a file system without the exchange says EINVAL.
    return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
#else
    (void)first;
    (void)second;
    errno = ENOTSUP;
    return false;
#endif
}

void Remove(const std::filesystem::path& path)
{
    ::unlink(path.c_str());
}

// Reading.

OpenedInput OpenInput(const std::filesystem::path& path)
{
    OpenedInput input;
    // Without O_NONBLOCK, opening a pipe waits for a writer; O_NOCTTY keeps a terminal from
    // becoming the process's own.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) {
        // A socket is never opened as a file (ENXIO); the system still says what it is.
        const int error = errno;
        if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            input.Type = InputType::Socket;
        }
        errno = error;
        return input;
    }
    if (::fstat(fd, &info) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return input;
    }
    input.File = fd;
    input.Type = S_ISREG(info.st_mode)    ? InputType::File
                 : S_ISDIR(info.st_mode)  ? InputType::Folder
                 : S_ISFIFO(info.st_mode) ? InputType::Pipe
                 : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? InputType::Device
                 : S_ISSOCK(info.st_mode) ? InputType::Socket
                                          : InputType::Other;
    input.Size = input.Type == InputType::File ? static_cast<std::uint64_t>(info.st_size) : 0;
    return input;
}

std::int64_t ReadAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t size)
{
    return ::pread(Fd(file), buffer, size, static_cast<off_t>(offset));
}

bool Interrupted(int error)
{
    return error == EINTR;
}

} // namespace altavan

#endif
