#include "lab/io/same_file.h"

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace altavan {

namespace {

namespace fs = std::filesystem;

// What a name leads to: an existing file's device and inode, or for a file not yet made, its
// folder's device and inode and its own name there.
struct Identity {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Name;

    bool operator==(const Identity& other) const
    {
        return Device == other.Device && Inode == other.Inode && Name == other.Name;
    }
};

std::optional<Identity> StatIdentity(const fs::path& path, std::string name = {})
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return Identity{status.st_dev, status.st_ino, std::move(name)};
}

std::optional<Identity> Identify(const std::string& name)
{
    if (name.empty() || name == "-") {
        return std::nullopt;
    }
    if (std::optional<Identity> existing = StatIdentity(fs::u8path(name))) {
        return existing;
    }
    // Not there yet: follow the links that lead to where it will be made (a loop stops), then
    // name it in its folder.
    std::error_code error;
    fs::path path = fs::absolute(fs::u8path(name), error).lexically_normal();
    for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++links) {
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            break;
        }
        path = (path.parent_path() / target).lexically_normal();
    }
    if (!path.has_filename()) {
        return std::nullopt;
    }
    return StatIdentity(path.parent_path(), path.filename().u8string());
}

} // namespace

bool WritesOver(const std::string& output, const std::string& other)
{
    const std::optional<Identity> written = Identify(output);
    return written && written == Identify(other);
}

} // namespace altavan
