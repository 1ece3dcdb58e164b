#include "lab/io/input_file.h"

#include "lab/io/system_reason.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace altavan {

namespace {

// The most one system call reads, so that a stop is seen between pieces of a long read.
constexpr std::size_t Piece = std::size_t{8} << 20;

// Why an input of this type is not read.
std::string Refusal(InputType type)
{
    switch (type) {
    case InputType::Pipe:
        return "это канал (FIFO), а не файл";
    case InputType::Device:
        return "это устройство, а не файл";
    case InputType::Socket:
        return "это сокет, а не файл";
    case InputType::Folder:
        return "это папка, а не файл";
    default:
        return "это не обычный файл";
    }
}

} // namespace

InputFile::InputFile(const std::string& path, bool folders) : Path(path), Handle(NoFile)
{
    const OpenedInput input = OpenInput(std::filesystem::u8path(path));
    if (input.File == NoFile) {
        const int error = LastError();
        throw InputError(path + ": " + (input.Type == InputType::Socket ? Refusal(input.Type) : RussianSystemReason(error)));
    }
    Handle = input.File;
    if (input.Type != InputType::File && !(folders && input.Type == InputType::Folder)) {
        Close();
        throw InputError(path + ": " + Refusal(input.Type));
    }
    Folder = input.Type == InputType::Folder;
    Bytes = input.Size;
}

InputFile::~InputFile()
{
    Close();
}

InputFile::InputFile(InputFile&& other) noexcept
    : Path(std::move(other.Path)), Handle(std::exchange(other.Handle, NoFile)), Folder(other.Folder),
      Bytes(other.Bytes), Position(other.Position), Stop(other.Stop), Failure(other.Failure)
{
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    if (this != &other) {
        Close();
        Path = std::move(other.Path);
        Handle = std::exchange(other.Handle, NoFile);
        Folder = other.Folder;
        Bytes = other.Bytes;
        Position = other.Position;
        Stop = other.Stop;
        Failure = other.Failure;
    }
    return *this;
}

void InputFile::Close()
{
    if (Handle != NoFile) {
        altavan::Close(Handle);
        Handle = NoFile;
    }
}

std::int64_t InputFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        if (StopAsked()) {
            Failure = 0;
            return -1;
        }
        const std::int64_t read = altavan::ReadAt(Handle, offset + done, bytes + done, std::min(size - done, Piece));
        if (read == 0) {
            break;
        }
        if (read < 0) {
            const int error = LastError();
            // A signal broke the wait: read on unless it asked to stop.
            if (Interrupted(error)) {
                continue;
            }
            Failure = error;
            return -1;
        }
        done += static_cast<std::size_t>(read);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t InputFile::Read(void* buffer, std::size_t size)
{
    const std::int64_t read = ReadAt(Position, buffer, size);
    if (read > 0) {
        Position += static_cast<std::uint64_t>(read);
    }
    return read;
}

std::int64_t InputFile::Seek(std::int64_t offset, int whence)
{
    const std::uint64_t base = whence == SEEK_CUR ? Position : whence == SEEK_END ? Bytes : 0;
    if (offset < 0 && static_cast<std::uint64_t>(-(offset + 1)) >= base) {
        return -1;
    }
    Position = base + static_cast<std::uint64_t>(offset);
    return static_cast<std::int64_t>(Position);
}

std::string InputFile::Reason() const
{
    return Failure != 0 ? RussianSystemReason(Failure) : "чтение прервано";
}

std::string InputFile::ReadAll(std::size_t limit)
{
    // A file's size is known, but it may grow while it is read.
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(Bytes, limit)) + 1, '\0');
    std::size_t had = 0;
    while (true) {
        const std::int64_t read = ReadAt(had, bytes.data() + had, bytes.size() - had);
        if (read < 0) {
            throw InputError(Path + ": " + Reason());
        }
        had += static_cast<std::size_t>(read);
        if (had < bytes.size() || had > limit) {
            break;
        }
        bytes.resize(std::min(bytes.size() + Piece, limit + 1));
    }
    bytes.resize(had);
    return bytes;
}

} // namespace altavan
