#pragma once

// The recordings' registry: one table of the kinds of recording the lab reads and writes, each
// known by its first bytes and by its extension, with the back-end that reads it and the one that
// writes it. RecordingReader::Open and RecordingWriter::Create choose from it, and so does the
// recognition of a file given alone (file_kind.h).

#include <cstdint>
#include <string>
#include <string_view>

namespace altavan {

// The bytes of a file's start that its signature is read from: an MPEG transport stream's shows
// only in its first three packets.
constexpr std::size_t RecordingSignatureBytes = 512;

// Whether a file's start (its first RecordingSignatureBytes bytes or all of a shorter file) and
// its size carry the signature of a recording the lab reads, whatever the file's name: any kind
// of the registry's table known by its signature (a TIFF stack, a video, a picture).
bool IsRecordingStart(std::string_view start, std::uintmax_t fileSize);

// Whether a folder holds pictures that RecordingReader::Open reads as its frames.
bool IsPictureFolder(const std::string& path);

// Whether writing `output` would write over the recording `path` or, for a folder, one of the
// pictures RecordingReader::Open reads from it as its frames (see WritesOver).
bool WritesOverRecording(const std::string& output, const std::string& path);

} // namespace altavan
