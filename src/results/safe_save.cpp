#include "results/safe_save.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

namespace altavan {

namespace {

// The creation error for a path and an error number.
CreateFileError CannotCreate(const std::string& fullPath, int errorNumber)
{
    return CreateFileError("Cannot create file \"" + fullPath + "\". " + SystemReason(errorNumber), fullPath,
                           errorNumber);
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
    // The process's number and a count alone would let another user guess the name and put a
    // file or a link there first; 64 random bits make it unknown until the file exists.
    static std::atomic<unsigned> counter{0};
    static std::mutex guard;
    static std::random_device randomness;
    std::uint64_t random = 0;
    {
        const std::lock_guard<std::mutex> lock(guard);
        random = (std::uint64_t{randomness()} << 32) ^ randomness();
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
    std::filesystem::path name = target.parent_path() / ".";
    name += target.filename();
    name += "." + std::to_string(ProcessId()) + "." + std::to_string(counter++) + "." + hex + ".tmp";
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

SaveStream::SaveStream(const std::string& path)
    : Full(std::filesystem::absolute(std::filesystem::u8path(path)).u8string()), Target(SaveTarget(path)),
      Seen(Inspect(Target))
{
    if (Seen.Refusal != 0) {
        throw CannotCreate(Full, Seen.Refusal);
    }
    if (!Seen.Device) {
        do {
            Temp = TemporaryName(Target);
            File = CreateNew(Temp);
        } while (File == NoFile && AlreadyExists(LastError()));
        if (File == NoFile) {
            Temp.clear();
            // A folder closed to new files may still hold a file the process may write.
            if (!Seen.Writable) {
                throw CannotCreate(Full, LastError());
            }
        }
    }
    if (File == NoFile) {
        // A device or a pipe, which a new file would remove, or a file emptied to be written.
        File = OpenExisting(Target, !Seen.Device);
        if (File == NoFile) {
            throw CannotCreate(Full, LastError());
        }
        IntoTarget = true;
    }
    Open = true;
    if (!Temp.empty() && Seen.Exists && !Seen.Linked && !KeepFound(File, Seen)) {
        Failed();
    }
}

SaveStream::~SaveStream()
{
    Abandon();
}

bool SaveStream::Failed()
{
    Error = LastError();
    Abandon();
    return false;
}

bool SaveStream::Write(const std::string& bytes)
{
    return Open && (WriteAll(File, bytes) || Failed());
}

bool SaveStream::Finish()
{
    if (!Open) {
        return false;
    }
    // The bytes reach the disk before the new file takes the target's place.
    if (!(Seen.Device && IntoTarget) && !Flush(File)) {
        return Failed();
    }
    const FileHandle file = File;
    File = NoFile;
    if (!Close(file)) {
        return Failed();
    }
    // Every name of a linked file sees the new bytes; a file that may be written but not
    // replaced, as another's file in a shared folder, gets them the same way.
    if (!Temp.empty() && (Seen.Linked || !Replace(Temp, Target))) {
        if (!Seen.Linked && !Seen.Writable) {
            return Failed();
        }
        if (!CopyIntoTarget()) {
            return Failed();
        }
        Remove(Temp);
    }
    Open = false;
    return true;
}

bool SaveStream::CopyIntoTarget()
{
    std::ifstream from(Temp, std::ios::binary);
    IntoTarget = true;
    File = OpenExisting(Target, true);
    if (!from || File == NoFile) {
        return false;
    }
    std::string piece(1 << 20, '\0');
    while (from) {
        from.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const std::size_t got = static_cast<std::size_t>(from.gcount());
        if (got > 0 && !WriteAll(File, got == piece.size() ? piece : piece.substr(0, got))) {
            return false;
        }
    }
    if (from.bad() || !Flush(File)) {
        return false;
    }
    const FileHandle file = File;
    File = NoFile;
    return Close(file);
}

void SaveStream::Abandon()
{
    if (!Open) {
        return;
    }
    Open = false;
    if (File != NoFile) {
        const int error = Error;
        Close(File);
        File = NoFile;
        Error = error;
    }
    if (!Temp.empty()) {
        Remove(Temp);
    }
}

void SaveFileSafely(const std::string& path, const std::string& bytes)
{
    SaveStream stream(path);
    if (!stream.Write(bytes) || !stream.Finish()) {
        throw WriteError();
    }
}

} // namespace altavan
