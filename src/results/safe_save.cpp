#include "results/safe_save.h"

#include "platform/errors.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace altavan {

namespace {

// The creation error for a path and an error number.
CreateFileError CannotCreate(const std::string& fullPath, int errorNumber)
{
    return CreateFileError("Cannot create file \"" + fullPath + "\". " + SystemReason(errorNumber));
}

// Closes a descriptor and removes the half-made file behind it.
void Discard(int fd, const std::string& tempPath)
{
    if (fd >= 0) {
        ::close(fd);
    }
    ::unlink(tempPath.c_str());
}

// A name for the new file beside the target that no other save uses at the same time.
std::string TempName(const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path name =
        "." + target.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    return (target.parent_path() / name).string();
}

// Writes all the bytes; false when the system refuses part of them.
bool WriteAll(int fd, const std::string& bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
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

// Writes straight into a device or a pipe: there is no file to keep, and putting a new file in
// its place would remove the device.
void WriteInPlace(const std::filesystem::path& target, const std::string& fullPath, const std::string& bytes)
{
    // A pipe without a reader refuses at once instead of blocking the program.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw CannotCreate(fullPath, errno);
    }
    const bool written = ::fcntl(fd, F_SETFL, 0) == 0 && WriteAll(fd, bytes);
    if (::close(fd) != 0 || !written) {
        throw WriteError();
    }
}

} // namespace

std::string SystemReason(int errorNumber)
{
    std::string reason = std::strerror(errorNumber);
    while (!reason.empty() &&
           (reason.back() == ' ' || reason.back() == '\r' || reason.back() == '\n' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

void SaveFileSafely(const std::string& path, const std::string& bytes)
{
    std::filesystem::path target = std::filesystem::absolute(path);
    const std::string fullPath = target.string();

    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // Replace the file a link points to, not the link itself.
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::canonical(target, error);
        if (!error) {
            target = resolved;
        }
    }
    mode_t mode = 0666;
    bool exists = false;
    if (::stat(target.c_str(), &info) == 0) {
        exists = true;
        if (S_ISDIR(info.st_mode)) {
            throw CannotCreate(fullPath, EISDIR);
        }
        // The super-user could write anyway; a file nobody may write stays as it is.
        if ((info.st_mode & 0222) == 0) {
            throw CannotCreate(fullPath, EACCES);
        }
        mode = info.st_mode & 07777;
        if (!S_ISREG(info.st_mode)) {
            WriteInPlace(target, fullPath, bytes);
            return;
        }
    }

    std::string tempPath;
    int fd = -1;
    do {
        tempPath = TempName(target);
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0) {
        throw CannotCreate(fullPath, errno);
    }
    if (exists && ::fchmod(fd, mode) != 0) {
        Discard(fd, tempPath);
        throw WriteError();
    }

    if (!WriteAll(fd, bytes)) {
        Discard(fd, tempPath);
        throw WriteError();
    }
    if (::fsync(fd) != 0) {
        Discard(fd, tempPath);
        throw WriteError();
    }
    if (::close(fd) != 0) {
        Discard(-1, tempPath);
        throw WriteError();
    }
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        Discard(-1, tempPath);
        throw WriteError();
    }
}

} // namespace altavan
