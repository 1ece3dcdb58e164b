#pragma once

// A recording's frames read whole, and the message of a reader's error, for the readers' tests.

#include "lab/io/recording/recording.h"

#include <QString>

#include <functional>
#include <vector>

// Every frame of a recording.
inline std::vector<altavan::Frame> ReadAll(altavan::RecordingReader& reader)
{
    std::vector<altavan::Frame> frames;
    altavan::Frame frame;
    while (reader.Next(frame)) {
        frames.push_back(frame);
    }
    return frames;
}

// The message of the RecordingError that `action` raises, empty when it raises none.
inline QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const altavan::RecordingError& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}
