#pragma once

// The FFmpeg back-end: videos and single pictures read with FFmpeg's libraries, FFV1 videos
// written.

#include "lab/io/input_file.h"
#include "lab/io/recording/recording.h"

#include <memory>
#include <string>

namespace altavan {

// A video, or a single picture, that FFmpeg's libraries decode from `file`, read through it and
// stopped as it says; raises RecordingError and RecordingStopped.
std::unique_ptr<RecordingReader> OpenVideoFile(InputFile file);

// An FFV1 video written to `path` in the container `format` ("matroska" or "avi").
std::unique_ptr<RecordingWriter> CreateVideoWriter(const std::string& path, const char* format, int width,
                                                   int height, int bitDepth, double frameIntervalS);

} // namespace altavan
