#pragma once

#include <string>

namespace altavan {

// Whether writing the output `output` would write over the file `other` (an input, or another
// output): the same file by device and inode, whatever the names and links that lead to it (a
// hard link too); for an output not yet made, the same folder (by its identity) and name once its
// links are followed. Standard output ("-"), an empty name and a name that leads nowhere that
// can be known are no file.
bool WritesOver(const std::string& output, const std::string& other);

} // namespace altavan
