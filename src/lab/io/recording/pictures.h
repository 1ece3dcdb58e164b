#pragma once

// The pictures' back-end: a folder of pictures, or a numbered sequence of them, read as one
// recording, one file after another.

#include "lab/io/recording/picture_decoders.h"
#include "lab/io/recording/recording.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace altavan {

// Which files are pictures and how one is read: given by the registry, which knows the formats,
// so that this back-end names none.
struct PictureFormats {
    // Whether a file's name is a picture's.
    std::function<bool(const std::filesystem::path&)> IsPictureName;
    // The reader of one picture file that stops on `stop` (may be null), by the decoders `kept`
    // across the files of a sequence where its format has them (may be null: none); raises
    // RecordingError and RecordingStopped.
    std::function<std::unique_ptr<RecordingReader>(const std::filesystem::path&, const std::atomic<bool>* stop,
                                                   PictureDecoders* kept)>
        Open;
};

// The picture files of a folder in natural order ("img2" before "img10"); raises RecordingError
// naming `name` when the folder cannot be listed.
std::vector<std::filesystem::path> PicturesInFolder(const std::filesystem::path& folder, const std::string& name,
                                                    const PictureFormats& formats);

// The pictures of the folder `path` as the frames of one recording, each read until `stop` (may
// be null) is set; raises RecordingError, also for a folder without pictures, and
// RecordingStopped.
std::unique_ptr<RecordingReader> OpenPictureFolder(const std::string& path, const PictureFormats& formats,
                                                   const std::atomic<bool>* stop);

// The picture `file` already opened as `reader` alone, or the sequence it begins when other files
// of its folder are numbered after it ("cell_0013.tif" after "cell_0012.tif"); the others are
// read until `stop` (may be null) is set.
std::unique_ptr<RecordingReader> PictureOrSequence(const std::filesystem::path& file,
                                                   std::unique_ptr<RecordingReader> reader,
                                                   const PictureFormats& formats, const std::atomic<bool>* stop);

} // namespace altavan
