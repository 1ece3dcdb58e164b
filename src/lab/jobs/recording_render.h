#pragma once

#include "lab/engine/render.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace altavan {

// The sample depth a synthetic recording is written at, by the path's extension: 16 for a TIFF
// stack (.tif, .tiff), 8 for a lossless video (.mkv, .avi); raises std::invalid_argument, in
// Russian, for another.
int RenderBitDepth(const std::string& path);

// The file of the beads' true positions beside the recording `path`.
std::string TruthFileName(const std::string& path);

// Renders `settings` into the recording `path` at the depth its extension gives (whatever
// settings.BitDepth says) and the beads' true positions into TruthFileName(path); the two files
// take their places together when both are complete, and a failure keeps the earlier ones
// (unless one had to be written into, as in a folder closed to new files). `progress` hears the
// count of frames written after each one. False, leaving no new file behind and the earlier ones
// as they were (with the same exception), once `cancelled` is set. Raises std::invalid_argument
// for a path or settings it cannot render, RecordingError or OutputError for a file it cannot
// write.
bool RenderRecordingFile(const RenderSettings& settings, const std::string& path,
                         const std::function<void(int64_t framesDone)>& progress, const std::atomic<bool>& cancelled);

// What was written, in Russian: the files, the frame's size and depth, the true D and the
// calibration, and the seed that makes the same recording again.
std::string RenderedSummary(const RenderSettings& settings, const std::string& path);

} // namespace altavan
