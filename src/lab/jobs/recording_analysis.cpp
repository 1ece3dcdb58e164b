#include "lab/jobs/recording_analysis.h"

#include "lab/io/recording/frame_budget.h"
#include "lab/report/csv.h"

#include <string>

namespace altavan {

namespace {

// The automatic floor is chosen from at most this many first frames and, for large frames, from
// fewer, holding no more than about this many pixels: thousands of noise peaks.
constexpr int64_t AutoMinMassFrames = 10;
constexpr int64_t AutoMinMassPixels = int64_t(1) << 22;

} // namespace

RecordingAnalysisSettings AnalysisSettingsOf(const LocatingSetup& locating, const TrackSetup& setup, int threads)
{
    RecordingAnalysisSettings settings;
    settings.Locate = locating.Locate;
    settings.Link = locating.Link;
    settings.AutoMinMass = locating.AutoMinMass;
    settings.Tracks = setup.Settings;
    settings.PixelSizeUm = setup.PixelSizeUm;
    settings.Threads = threads;
    return settings;
}

std::optional<RecordingAnalysis> AnalyseRecordingFrames(RecordingReader& reader, const std::string& name,
                                                        const RecordingAnalysisSettings& settings,
                                                        const std::function<void(int64_t framesDone)>& progress,
                                                        const std::atomic<bool>& cancelled)
{
    RecordingAnalysis result;
    LocateSettings locate = settings.Locate;
    // As many threads as the memory budget holds beside the reading for frames of this size;
    // a frame too large for one is refused before any is read.
    const RecordingInfo& info = reader.Info();
    const int threads =
        ThreadsWithinBudget(info.Width, info.Height, double(info.ReadingBytes), locate, settings.Threads);
    if (threads == 0) {
        CheckFrameMemory(name, info.Width, info.Height, double(info.ReadingBytes), locate);
    }
    // The frames the floor is chosen from are kept and located first: the file is read once.
    std::vector<Frame> first;
    bool ended = false;
    if (settings.AutoMinMass) {
        int64_t pixels = 0;
        while (int64_t(first.size()) < AutoMinMassFrames && pixels < AutoMinMassPixels) {
            Frame frame;
            if (!reader.Next(frame)) {
                ended = true;
                break;
            }
            pixels += int64_t(frame.Pixels.size());
            first.push_back(std::move(frame));
        }
        locate.MinMass = AutoMinMass(first, locate);
    }
    result.MinMass = locate.MinMass;
    std::size_t replayed = 0;
    const auto next = [&](Frame& frame) {
        if (replayed < first.size()) {
            frame = std::move(first[replayed++]);
            return true;
        }
        return !ended && reader.Next(frame);
    };
    Linker linker(settings.Link);
    try {
        const bool complete = LocateFrames(next, locate, threads,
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
    } catch (const LinkError& error) {
        throw LinkError(name + ": " + error.what());
    }
    try {
        result.Figures = AnalyseTracks(ToTracks(result.Linked, settings.PixelSizeUm), settings.Tracks);
    } catch (const std::invalid_argument&) {
        throw NoTracksError(name + ": найдено бусин " + std::to_string(result.Localisations) + " на " +
                            std::to_string(result.Frames) + " кадрах, но ни один трек не дал двух смещений подряд — D "
                            "не оценить (" +
                            SettingsText::Naming({Setting::Diameter, Setting::MinMass, Setting::SearchRange}) + ")");
    }
    return result;
}

TracksSource RecordingSource(const std::string& path, const std::string& kind, const TrackSetup& setup,
                             const RecordingAnalysis& analysis, const RecordingAnalysisSettings& settings)
{
    TracksSource source = SourceOf(path, TracksFile{}, setup);
    source.FromRecording = true;
    source.RecordingKind = kind;
    source.Frames = analysis.Frames;
    source.Localisations = analysis.Localisations;
    source.MinMass = analysis.MinMass;
    source.MinMassAuto = settings.AutoMinMass;
    return source;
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
