#pragma once

// The recording readers and writers of each kind, which RecordingReader::Open and
// RecordingWriter::Create choose between.

#include "lab/io/recording/recording.h"

#include <string>
#include <string_view>

namespace altavan {

// Whether the bytes open a TIFF file (classic or BigTIFF, either byte order).
bool IsTiffStart(std::string_view bytes);
// The TIFF stack at `path`; raises RecordingError.
std::unique_ptr<RecordingReader> OpenTiffFile(const std::string& path);
// A TIFF stack written to `path`.
std::unique_ptr<RecordingWriter> CreateTiffWriter(const std::string& path, int width, int height, int bitDepth,
                                                  double pixelSizeUm, double frameIntervalS);

// A video, or a single picture, that FFmpeg's libraries decode; raises RecordingError.
std::unique_ptr<RecordingReader> OpenVideoFile(const std::string& path);
// An FFV1 video written to `path` in the container `format` ("matroska" or "avi").
std::unique_ptr<RecordingWriter> CreateVideoWriter(const std::string& path, const char* format, int width,
                                                   int height, int bitDepth, double frameIntervalS);

// A writer that fills a temporary file beside its target, which takes the target's place when
// finished and is removed otherwise.
class TemporaryWriter : public RecordingWriter {
public:
    TemporaryWriter(const std::string& path, int width, int height, int bitDepth);
    // Removes the temporary file unless it took its place; the kind's own destructor, which runs
    // first, has closed it.
    ~TemporaryWriter() override;

protected:
    // Raises RecordingError for a frame of another size than the recording's.
    void CheckSize(const Frame& frame) const;
    // Puts the finished temporary file in the target's place; raises RecordingError.
    void PutInPlace();

    std::string Path;
    std::string Temporary;
    int Width;
    int Height;
    int BitDepth;

private:
    bool Placed = false;
};

} // namespace altavan
