#include "results/safe_save.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <atomic>
#include <filesystem>
#include <string>

namespace altavan {

namespace {

// The creation error for a path and an error number.
CreateFileError CannotCreate(const std::string& fullPath, int errorNumber)
{
    return CreateFileError("Cannot create file \"" + fullPath + "\". " + SystemReason(errorNumber));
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

std::filesystem::path SaveTarget(const std::string& path)
{
    const std::filesystem::path target = std::filesystem::absolute(std::filesystem::u8path(path));
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
        // Replace the file a link points to, not the link itself.
        const std::filesystem::path resolved = std::filesystem::canonical(target, error);
        if (!error) {
            return resolved;
        }
    }
    return target;
}

std::filesystem::path TemporaryName(const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter{0};
    std::filesystem::path name = target.parent_path() / ".";
    name += target.filename();
    name += "." + std::to_string(ProcessId()) + "." + std::to_string(counter++) + ".tmp";
    return name;
}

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
    const std::string fullPath = std::filesystem::absolute(std::filesystem::u8path(path)).u8string();
    const std::filesystem::path target = SaveTarget(path);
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
        tempPath = TemporaryName(target);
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
