#pragma once

// Pictures of a folder or a numbered sequence decoded by FFmpeg's decoders: each file's bytes go
// to its format's decoder as one packet, without the probing of the file as a video and the
// decoding of it twice that opening it alone costs.

#include "lab/io/input_file.h"
#include "lab/io/recording/recording.h"

#include <memory>

namespace altavan {

// What the decoding of a sequence's pictures keeps from one file to the next (the packet, the
// decoded picture, the conversion to grey); used by one thread at a time.
class PictureDecoders {
public:
    PictureDecoders();
    ~PictureDecoders();
    PictureDecoders(const PictureDecoders&) = delete;
    PictureDecoders& operator=(const PictureDecoders&) = delete;

    struct Kept;
    Kept& State() { return *Decoders; }

    // The channel colour pictures' grey is taken from.
    ColourChannel Channel = ColourChannel::Luma;

private:
    std::unique_ptr<Kept> Decoders;
};

// One PNG, JPEG or BMP picture read from `file` and decoded with what `decoders` keeps, as a
// recording of one frame: the same frame, depth and messages as OpenVideoFile gives for it.
// Raises RecordingError and RecordingStopped.
std::unique_ptr<RecordingReader> OpenPngPicture(InputFile file, PictureDecoders& decoders);
std::unique_ptr<RecordingReader> OpenJpegPicture(InputFile file, PictureDecoders& decoders);
std::unique_ptr<RecordingReader> OpenBmpPicture(InputFile file, PictureDecoders& decoders);

} // namespace altavan
