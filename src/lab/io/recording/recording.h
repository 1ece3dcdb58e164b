#pragma once

#include "lab/engine/frame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace altavan {

// What a recording says about itself before its frames are read.
struct RecordingInfo {
    // "TIFF", "изображения" (a folder or numbered sequence of pictures) or "видео".
    std::string Kind;
    int Width = 0;
    int Height = 0;
    // 8 or 16: the range of the frames' samples.
    int BitDepth = 8;
    // -1 where the file does not say.
    int64_t Frames = -1;
    std::optional<double> PixelSizeUm;
    std::optional<double> FrameIntervalS;
    // A video's frame rate, which may be only the rate it is meant to be played at.
    bool IntervalIsPlaybackRate = false;
    // The bytes the reader holds to give a frame, the frame included: its share of the memory
    // budget (frame_budget.h).
    int64_t ReadingBytes = 0;
};

// A recording that cannot be read or written; the message names the file and says why, in
// Russian.
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The frames of a recording one at a time, so that memory does not grow with their number;
// colour frames come as grey. Each back-end (tiff.h, video.h, pictures.h) reads one family of
// files through this interface; the registry (registry.h) chooses between them.
class RecordingReader {
public:
    // Opens a TIFF stack, a folder of pictures, the first of a numbered sequence of pictures or
    // a video (AVI, MP4, MOV, MKV), chosen by the registry; raises RecordingError.
    static std::unique_ptr<RecordingReader> Open(const std::string& path);
    virtual ~RecordingReader() = default;
    // The recording's size, depth, length and calibration.
    virtual const RecordingInfo& Info() const = 0;
    // Reads the next frame into `frame`; false at the end; raises RecordingError.
    virtual bool Next(Frame& frame) = 0;
};

// A recording written frame by frame under a temporary name that takes its place at Finish, so
// that an interrupted or failed write leaves no half file.
class RecordingWriter {
public:
    // Chosen by the registry from the extension: .tif/.tiff a TIFF stack (8 or 16 bit) with the
    // pixel size and frame interval in its ImageJ description; .mkv/.avi a lossless FFV1 video (8
    // or 16 bit). Samples above the depth's maximum saturate, as a camera's do. Raises
    // RecordingError.
    static std::unique_ptr<RecordingWriter> Create(const std::string& path, int width, int height, int bitDepth,
                                                   double pixelSizeUm, double frameIntervalS);
    // Removes the temporary file of a recording not finished.
    virtual ~RecordingWriter() = default;
    // Appends a frame of the writer's size; raises RecordingError.
    virtual void Add(const Frame& frame) = 0;
    // Completes the file and puts it in its place; raises RecordingError.
    virtual void Finish() = 0;
};

} // namespace altavan
