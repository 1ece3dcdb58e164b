#pragma once

#include <string>

namespace altavan {

// What a file given to the lab holds.
enum class LabFileKind { Recording, Tracks, Table, Unknown };

// The kind of a file by its content, whatever its name: a recording (any file whose signature the
// recordings' registry knows: a TIFF stack, a video, a picture that may begin a numbered sequence;
// a folder of pictures), a tracks CSV in a layout the tracks reader knows, or a table the main
// program saved; Unknown for anything else, for a path that cannot be read and for what is no
// regular file or folder (a pipe, a device), which is never waited on.
LabFileKind RecogniseFile(const std::string& path);

// Why a file of the Unknown kind is not opened, in Russian, naming the file: that it is a pipe, a
// device or a socket, the system's reason when it cannot be read, otherwise the kinds it is not.
std::string UnknownFileMessage(const std::string& path);

} // namespace altavan
