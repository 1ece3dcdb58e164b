#pragma once

// A synthetic recording written to a file as the renderer draws it, with its truth.

#include "lab/engine/render.h"
#include "lab/io/recording/recording.h"

#include <QString>

#include <vector>

// Renders `settings` into the recording `path` (its kind by the extension, its depth the
// settings') and gives the beads' true positions frame by frame.
inline std::vector<std::vector<altavan::TruePosition>> WriteRendered(const altavan::RenderSettings& settings,
                                                                     const QString& path)
{
    altavan::Renderer renderer(settings);
    auto writer = altavan::RecordingWriter::Create(path.toStdString(), settings.Width, settings.Height,
                                                   settings.BitDepth, settings.PixelSizeUm, settings.FrameIntervalS);
    std::vector<std::vector<altavan::TruePosition>> truth;
    altavan::Frame frame;
    std::vector<altavan::TruePosition> positions;
    while (renderer.Next(frame, positions)) {
        writer->Add(frame);
        truth.push_back(positions);
    }
    writer->Finish();
    return truth;
}
