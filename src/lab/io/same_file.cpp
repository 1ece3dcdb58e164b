#include "lab/io/same_file.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace altavan {

namespace {

namespace fs = std::filesystem;

// Where a name leads: an existing file (links followed), or for a file not yet made its folder
// and its own name there.
struct Place {
    fs::path Path;
    std::string Name;
    bool Exists = false;
};

std::optional<Place> Locate(const std::string& name)
{
    if (name.empty() || name == "-") {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path given = fs::u8path(name);
    if (fs::exists(given, error)) {
        return Place{given, {}, true};
    }
    // Not there yet: follow the links that lead to where it will be made (a loop stops), then
    // name it in its folder.
    fs::path path = fs::absolute(given, error).lexically_normal();
    for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++links) {
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            break;
        }
        path = (path.parent_path() / target).lexically_normal();
    }
    if (!path.has_filename() || !fs::exists(path.parent_path(), error)) {
        return std::nullopt;
    }
    return Place{path.parent_path(), path.filename().u8string(), false};
}

// Whether two existing paths are one file or folder: the same device and file number (inode),
// whichever names and links lead there.
bool SameObject(const fs::path& first, const fs::path& second)
{
    std::error_code error;
    return fs::equivalent(first, second, error) && !error;
}

} // namespace

bool WritesOver(const std::string& output, const std::string& other)
{
    const std::optional<Place> written = Locate(output);
    const std::optional<Place> read = Locate(other);
    if (!written || !read || written->Exists != read->Exists) {
        return false;
    }
    return written->Name == read->Name && SameObject(written->Path, read->Path);
}

} // namespace altavan
