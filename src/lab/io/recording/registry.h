#pragma once

// The recordings' registry: one table of the kinds of recording the lab reads and writes, each
// known by its first bytes and by its extension, with the back-end that reads it and the one that
// writes it. RecordingReader::Open and RecordingWriter::Create choose from it, and so does the
// recognition of a file given alone (file_kind.h).

#include <cstdint>
#include <string>
#include <string_view>

namespace altavan {

// The bytes of a file's start that its signature is read from.
constexpr std::size_t RecordingSignatureBytes = 16;

// Whether a file's start (its first RecordingSignatureBytes bytes or all of a shorter file) and
// its size carry the signature of a recording the lab reads, whatever the file's name: a TIFF
// stack, an AVI or Matroska video, or an MP4 or QuickTime file whose first atom fits the file.
bool IsRecordingStart(std::string_view start, std::uintmax_t fileSize);

// Whether a folder holds pictures that RecordingReader::Open reads as its frames.
bool IsPictureFolder(const std::string& path);

// Whether writing `output` would write over the recording `path` or, for a folder, one of the
// pictures RecordingReader::Open reads from it as its frames (see WritesOver).
bool WritesOverRecording(const std::string& output, const std::string& path);

} // namespace altavan
