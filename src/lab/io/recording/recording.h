#pragma once

#include "lab/engine/contrast.h"
#include "lab/engine/frame.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace altavan {

class OutputFile;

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

// What a reader left out instead of giving it as a frame: a recording cut short (copied or written
// only in part) or frames that could not be decoded whole. A frame never comes half read.
struct RecordingGaps {
    // Whether the file ends before the end it declares; a frame the end cuts through is left out
    // with the rest.
    bool Cut = false;
    // Frames inside the file that could not be decoded whole, left out; the frames after them
    // keep their numbers.
    int64_t Skipped = 0;

    bool Any() const { return Cut || Skipped > 0; }
};

// A recording that cannot be read or written; the message names the file and says why, in
// Russian.
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reading a recording stopped on request (the flag given to RecordingReader::Open): the work
// that read it ends as cancelled, with nothing to show.
class RecordingStopped : public std::exception {
public:
    // The exception's text, for a log.
    const char* what() const noexcept override { return "recording reading stopped"; }
};

// The frames of a recording one at a time, so that memory does not grow with their number;
// colour frames come as grey. Each back-end (tiff.h, video.h, pictures.h) reads one family of
// files through this interface; the registry (registry.h) chooses between them.
class RecordingReader {
public:
    // Opens a TIFF stack, a folder of pictures, the first of a numbered sequence of pictures or
    // a video (AVI, MP4, MOV, MKV), chosen by the registry; raises RecordingError, also for a
    // pipe or a device. Once `stop` (if given) is set, the opening and every Next raise
    // RecordingStopped, in the middle of a frame too. Colour frames' grey is `channel`.
    static std::unique_ptr<RecordingReader> Open(const std::string& path, const std::atomic<bool>* stop = nullptr,
                                                 ColourChannel channel = ColourChannel::Luma);
    virtual ~RecordingReader() = default;
    // The recording's size, depth, length and calibration.
    virtual const RecordingInfo& Info() const = 0;
    // Reads the next frame into `frame`; false at the end; raises RecordingError, and
    // RecordingStopped once the flag given to Open is set.
    virtual bool Next(Frame& frame) = 0;
    // What was left out so far; all of it once Next has returned false.
    virtual RecordingGaps Gaps() const { return {}; }
    // Takes colour frames' grey from `channel` from the next frame on; grey frames stay as they
    // are. A reader that reads other readers passes it on.
    virtual void UseChannel(ColourChannel channel) { Channel = channel; }

protected:
    ColourChannel Channel = ColourChannel::Luma;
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
    // Completes the file and puts it and `companion` in their places together: the recording
    // first, then the companion is finished; when that fails, the earlier recording is put back
    // (a new one removed) where the system allows, and the companion's OutputError says what
    // became of the recording. Raises RecordingError or OutputError.
    virtual void FinishWith(OutputFile& companion) = 0;
};

} // namespace altavan
