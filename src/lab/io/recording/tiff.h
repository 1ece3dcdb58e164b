#pragma once

// The TIFF back-end: stacks read with libtiff page by page, and written.

#include "lab/io/input_file.h"
#include "lab/io/recording/recording.h"

#include <cstdint>
#include <memory>
#include <string>

namespace altavan {

// The TIFF stack in `file`, read through it and stopped as it says; raises RecordingError and
// RecordingStopped.
std::unique_ptr<RecordingReader> OpenTiffFile(InputFile file);

// A TIFF stack held in memory (as the fuzz target gives it); `maxPageBytes` bounds one page's
// decoded size. Raises RecordingError.
std::unique_ptr<RecordingReader> OpenTiffBytes(std::string bytes, const std::string& name,
                                               int64_t maxPageBytes);

// A TIFF stack written to `path`.
std::unique_ptr<RecordingWriter> CreateTiffWriter(const std::string& path, int width, int height, int bitDepth,
                                                  double pixelSizeUm, double frameIntervalS);

} // namespace altavan
