#include "lab/jobs/recording_render.h"

#include "lab/report/csv.h"
#include "lab/report/figures_text.h"
#include "lab/io/output_file.h"
#include "lab/io/recording/recording.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <vector>

namespace altavan {

namespace {

// Whether `path` ends in `suffix`, whatever the letters' case.
bool EndsWith(const std::string& path, const std::string& suffix)
{
    if (path.size() < suffix.size()) {
        return false;
    }
    return std::equal(suffix.begin(), suffix.end(), path.end() - std::ptrdiff_t(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// The rows of the truth's CSV for one frame's beads.
void AppendTruthRows(std::string& rows, const std::vector<TruePosition>& truth, const RenderSettings& settings)
{
    for (const TruePosition& bead : truth) {
        rows += std::to_string(bead.Bead) + ',' + std::to_string(bead.Frame) + ',';
        AppendNumber(rows, double(bead.Frame) * settings.FrameIntervalS);
        for (const double value : {bead.X * settings.PixelSizeUm, bead.Y * settings.PixelSizeUm, bead.X, bead.Y}) {
            rows += ',';
            AppendNumber(rows, value);
        }
        rows += '\n';
    }
}

} // namespace

int RenderBitDepth(const std::string& path)
{
    if (EndsWith(path, ".mkv") || EndsWith(path, ".avi")) {
        return 8;
    }
    if (EndsWith(path, ".tif") || EndsWith(path, ".tiff")) {
        return 16;
    }
    throw std::invalid_argument("«" + path + "» — запись делается в .tif, .tiff, .mkv или .avi");
}

std::string TruthFileName(const std::string& path)
{
    return path + ".truth.csv";
}

bool RenderRecordingFile(const RenderSettings& settings, const std::string& path,
                         const std::function<void(int64_t framesDone)>& progress, const std::atomic<bool>& cancelled)
{
    RenderSettings depth = settings;
    depth.BitDepth = RenderBitDepth(path);
    Renderer renderer(depth);
    OutputFile truthFile(TruthFileName(path));
    std::unique_ptr<RecordingWriter> writer = RecordingWriter::Create(path, depth.Width, depth.Height, depth.BitDepth,
                                                                      depth.PixelSizeUm, depth.FrameIntervalS);
    truthFile.Write("particle,frame,t_s,x_um,y_um,x_px,y_px\n");
    Frame frame;
    std::vector<TruePosition> truth;
    std::string rows;
    while (renderer.Next(frame, truth)) {
        if (cancelled.load()) {
            // The writer and the truth's file, never finished, leave nothing behind.
            truthFile.Abandon();
            return false;
        }
        writer->Add(frame);
        rows.clear();
        AppendTruthRows(rows, truth, depth);
        truthFile.Write(rows);
        progress(frame.Index + 1);
    }
    // The recording and its truth take their places together, or the earlier ones stay.
    writer->FinishWith(truthFile);
    return true;
}

std::string RenderedSummary(const RenderSettings& settings, const std::string& path)
{
    return "Записано: " + path + " (" + std::to_string(settings.Width) + " x " + std::to_string(settings.Height) +
           ", кадров " + std::to_string(settings.Frames) + ", бусин " + std::to_string(settings.Beads) +
           (settings.Dark ? " тёмных" : "") +
           (settings.Halo > 0 ? " с ореолом " + Number(settings.Halo, 4) : std::string()) + ", " +
           std::to_string(RenderBitDepth(path)) + " бит), истинные положения: " + TruthFileName(path) + "\nD = " +
           Number(settings.DiffusionUm2PerS, 4) + " мкм²/с, размер пикселя " + Number(settings.PixelSizeUm, 6) +
           " мкм, интервал " + Number(settings.FrameIntervalS, 6) + " с, зерно " + std::to_string(settings.Seed) +
           "\n";
}

} // namespace altavan
