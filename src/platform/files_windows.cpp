// The file operations on Windows.
#ifdef _WIN32

#include "platform/files.h"

#include <windows.h>

namespace altavan {

namespace {

HANDLE Native(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

FileHandle Handle(HANDLE handle)
{
    return reinterpret_cast<FileHandle>(handle);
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

} // namespace

int LastError()
{
    return static_cast<int>(::GetLastError());
}

bool AlreadyExists(int error)
{
    return error == ERROR_FILE_EXISTS;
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

// CREATE_NEW refuses a name that exists, a symbolic link to anywhere included.
FileHandle CreateNew(const std::filesystem::path& path, bool readBack)
{
    return Handle(::CreateFileW(path.c_str(), GENERIC_WRITE | (readBack ? GENERIC_READ : 0), 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle OpenExisting(const std::filesystem::path& path, bool empty, bool readBack)
{
    return Handle(::CreateFileW(path.c_str(), GENERIC_WRITE | (readBack ? GENERIC_READ : 0),
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, empty ? TRUNCATE_EXISTING : OPEN_EXISTING,
                                0, nullptr));
}

bool KeepFound(FileHandle file, const Found& found)
{
    FILE_BASIC_INFO info{};
    info.FileAttributes = found.Keep != 0 ? found.Keep : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(Native(file), FileBasicInfo, &info, sizeof info) != 0;
}

bool WriteAll(FileHandle file, const std::string& bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left < (1u << 30) ? static_cast<DWORD>(left) : (1u << 30);
        DWORD written = 0;
        if (!::WriteFile(Native(file), data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A synchronous handle reads and writes at the position its OVERLAPPED gives.
std::int64_t ReadAt(FileHandle file, void* data, std::size_t size, std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
    if (!::ReadFile(Native(file), data, chunk, &got, &at)) {
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
}

bool WriteAt(FileHandle file, const void* data, std::size_t size, std::uint64_t offset)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
        DWORD written = 0;
        if (!::WriteFile(Native(file), bytes, chunk, &written, &at) || written == 0) {
            return false;
        }
        bytes += written;
        offset += written;
        size -= written;
    }
    return true;
}

std::int64_t FileSize(FileHandle file)
{
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(Native(file), &size) ? size.QuadPart : -1;
}

bool Flush(FileHandle file)
{
    return ::FlushFileBuffers(Native(file)) != 0;
}

bool Close(FileHandle file)
{
    return ::CloseHandle(Native(file)) != 0;
}

bool Replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Windows trades no names in one step: the caller replaces the file instead.
bool Exchange(const std::filesystem::path&, const std::filesystem::path&)
{
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

void Remove(const std::filesystem::path& path)
{
    ::DeleteFileW(path.c_str());
}

// Reading.

OpenedInput OpenInput(const std::filesystem::path& path)
{
    OpenedInput input;
    // A pipe's name opens at once or fails (ERROR_PIPE_BUSY); a folder opens only with backup
    // semantics.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return input;
    }
    input.File = Handle(handle);
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle, &info)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(handle);
            ::SetLastError(error);
            input.File = NoFile;
            return input;
        }
        const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        input.Type = folder ? InputType::Folder : InputType::File;
        input.Size = folder ? 0 : (std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
        break;
    }
    case FILE_TYPE_CHAR:
        input.Type = InputType::Device;
        break;
    case FILE_TYPE_PIPE:
        input.Type = InputType::Pipe;
        break;
    default:
        input.Type = InputType::Other;
        break;
    }
    return input;
}

std::int64_t ReadAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t size)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
    DWORD read = 0;
    if (!::ReadFile(Native(file), buffer, chunk, &read, &at)) {
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return read;
}

bool Interrupted(int)
{
    return false;
}

} // namespace altavan

#endif
