#include "lab/formats/recording_analysis.h"

#include "lab/formats/csv.h"

#include <string>

namespace altavan {

std::optional<RecordingAnalysis> AnalyseRecordingFrames(RecordingReader& reader, const std::string& name,
                                                        const RecordingAnalysisSettings& settings,
                                                        const std::function<void(int64_t framesDone)>& progress,
                                                        const std::atomic<bool>& cancelled)
{
    RecordingAnalysis result;
    Linker linker(settings.Link);
    const bool complete = LocateFrames([&](Frame& frame) { return reader.Next(frame); }, settings.Locate,
                                       settings.Threads,
                                       [&](int64_t frame, std::vector<Feature>&& features) {
                                           result.Localisations += int64_t(features.size());
                                           linker.Add(frame, features);
                                           progress(++result.Frames);
                                       },
                                       cancelled);
    if (!complete || cancelled.load()) {
        return std::nullopt;
    }
    result.Linked = linker.Finish();
    try {
        result.Figures = AnalyseTracks(ToTracks(result.Linked, settings.PixelSizeUm), settings.Tracks);
    } catch (const std::invalid_argument&) {
        throw NoTracksError(name + ": найдено бусин " + std::to_string(result.Localisations) + " на " +
                            std::to_string(result.Frames) + " кадрах, но ни один трек не дал двух смещений подряд — D "
                            "не оценить (--diameter, --min-mass, --search-range)");
    }
    return result;
}

std::string TrajectoriesCsv(const std::vector<LinkedTrack>& tracks, double pixelSizeUm, double frameIntervalS)
{
    std::string out = "particle,frame,t_s,x_um,y_um,mass\n";
    for (const LinkedTrack& track : tracks) {
        for (const LinkedPoint& point : track.Points) {
            out += std::to_string(track.Id) + ',' + std::to_string(point.Frame) + ',';
            AppendNumber(out, double(point.Frame) * frameIntervalS);
            out += ',';
            AppendNumber(out, point.X * pixelSizeUm);
            out += ',';
            AppendNumber(out, point.Y * pixelSizeUm);
            out += ',';
            AppendNumber(out, point.Mass);
            out += '\n';
        }
    }
    return out;
}

} // namespace altavan
