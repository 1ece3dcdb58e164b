#pragma once

// What the writers of every kind share: the temporary file beside the target.

#include "lab/io/recording/recording.h"

#include <string>

namespace altavan {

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
