#include "lab/jobs/recording_analysis.h"

#include "lab/io/recording/frame_budget.h"
#include "lab/report/csv.h"

#include <algorithm>
#include <deque>
#include <string>

namespace altavan {

namespace {

// The automatic floor is chosen from at most this many first frames and, for large frames, from
// fewer, holding no more than about this many pixels: thousands of noise peaks.
constexpr int64_t AutoMinMassFrames = 10;
constexpr int64_t AutoMinMassPixels = int64_t(1) << 22;

// The contrast read from the first frames, or ContrastUndecided naming the recording where they
// show beads of no clear contrast.
ContrastReading ReadContrast(const std::vector<Frame>& first, const LocateSettings& locate, const std::string& name,
                             const std::atomic<bool>& cancelled)
{
    const ContrastReading reading = ContrastOf(first, locate, &cancelled);
    // Frames without a peak or a pit beyond their noise have no beads to mistake either way: they
    // are located as they are, and what is not there is said so later.
    if (!reading.Decided && reading.Extremes > 0 && !cancelled.load()) {
        throw ContrastUndecided(name + ": контраст не определить, укажите " + Naming(Setting::Contrast) +
                                " bright|dark (" + ContrastWhy(reading) + ")");
    }
    return reading;
}

// The beads of a frame at `minMass` and above, in their order.
std::vector<Feature> AtLeast(const std::vector<Feature>& features, double minMass)
{
    std::vector<Feature> out;
    for (const Feature& feature : features) {
        if (feature.Mass >= minMass) {
            out.push_back(feature);
        }
    }
    return out;
}

// D again with the minimum mass and the minimum track length each halved and doubled, on the beads
// already located (down to half the floor) and linked with the range the analysis used: the lowest
// and highest D of those and the analysis's own into the figures' diagnostics. A choice that gives
// no estimate is passed over. False when `cancelled` became true.
bool AddChoicesSpread(RecordingAnalysis& result, const std::vector<FrameFeatures>& widely,
                      const RecordingAnalysisSettings& settings, double minMass, const std::atomic<bool>& cancelled)
{
    TrackSettings tracks = settings.Tracks;
    tracks.Diagnose = false;
    tracks.Replicates = 1;
    LinkSettings link = settings.Link;
    link.SearchRange = result.Range.RangePx > 0 ? result.Range.RangePx : link.SearchRange;
    const int length = link.MinLength;
    struct Choice {
        double MinMass;
        int MinLength;
    };
    std::vector<Choice> choices;
    if (minMass > 0) {
        choices.push_back({minMass / 2, length});
        choices.push_back({minMass * 2, length});
    }
    choices.push_back({minMass, std::max(1, length / 2)});
    choices.push_back({minMass, length * 2});
    double low = result.Figures.Diffusion.Value, high = low;
    for (const Choice& choice : choices) {
        if (cancelled.load()) {
            return false;
        }
        std::vector<FrameFeatures> frames;
        frames.reserve(widely.size());
        for (const FrameFeatures& frame : widely) {
            frames.push_back({frame.Frame, AtLeast(frame.Features, choice.MinMass)});
        }
        link.MinLength = choice.MinLength;
        try {
            const double d =
                AnalyseTracks(ToTracks(LinkFrames(frames, link), settings.PixelSizeUm), tracks).Diffusion.Value;
            low = std::min(low, d);
            high = std::max(high, d);
        } catch (const std::invalid_argument&) {
        } catch (const LinkError&) {
        }
    }
    result.Figures.Diagnostics.ChoicesLow = low;
    result.Figures.Diagnostics.ChoicesHigh = high;
    return true;
}

} // namespace

RecordingAnalysisSettings AnalysisSettingsOf(const LocatingSetup& locating, const TrackSetup& setup, int threads)
{
    RecordingAnalysisSettings settings;
    settings.Locate = locating.Locate;
    settings.Link = locating.Link;
    settings.AutoMinMass = locating.AutoMinMass;
    settings.Part = locating.Part;
    settings.AutoSearchRange = locating.AutoSearchRange;
    settings.Contrast = locating.Contrast;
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
    const RecordingPart& part = settings.Part;
    // As many threads as the memory budget holds beside the reading for frames of this size;
    // a frame too large for one is refused before any is read.
    const RecordingInfo& info = reader.Info();
    const int threads =
        ThreadsWithinBudget(info.Width, info.Height, double(info.ReadingBytes), locate, settings.Threads);
    if (threads == 0) {
        CheckFrameMemory(name, info.Width, info.Height, double(info.ReadingBytes), locate);
    }
    CheckRecordingPart(part, info.Width, info.Height, info.Frames > 0 ? info.Frames : -1);
    // The frames passed, by the reader's numbers, which count the frames it left out too.
    int64_t passed = 0;
    bool ended = false;
    // Dark beads are located as bright ones in the frames turned over; known once the first
    // frames are read where it is read from them.
    bool dark = settings.Contrast == BeadContrast::Dark;
    // The next frame of the part, cut to its region; the frames before the part are only read,
    // since a reader goes forward alone.
    const auto read = [&](Frame& frame) {
        while (!ended && !(part.LastFrame && passed > *part.LastFrame)) {
            if (!reader.Next(frame)) {
                ended = true;
                break;
            }
            passed = frame.Index + 1;
            if (frame.Index >= part.FirstFrame) {
                if (part.Region) {
                    frame = FramePart(frame, *part.Region);
                }
                if (dark) {
                    Invert(frame);
                }
                return true;
            }
            progress(passed);
            if (cancelled.load()) {
                break;
            }
        }
        return false;
    };
    // The frames the floor is chosen from are kept and located first: the file is read once.
    std::vector<Frame> first;
    try {
        if (settings.AutoMinMass || !settings.Contrast) {
            int64_t pixels = 0;
            while (int64_t(first.size()) < AutoMinMassFrames && pixels < AutoMinMassPixels) {
                Frame frame;
                if (!read(frame)) {
                    break;
                }
                pixels += int64_t(frame.Pixels.size());
                first.push_back(std::move(frame));
            }
            if (cancelled.load()) {
                return std::nullopt;
            }
        }
        if (!settings.Contrast) {
            result.ContrastRead = ReadContrast(first, locate, name, cancelled);
            dark = result.ContrastRead->Contrast == BeadContrast::Dark;
            if (dark) {
                for (Frame& frame : first) {
                    Invert(frame);
                }
            }
        }
        if (settings.AutoMinMass) {
            locate.MinMass = AutoMinMass(first, locate, &cancelled);
        }
        if (cancelled.load()) {
            return std::nullopt;
        }
    } catch (const RecordingStopped&) {
        return std::nullopt;
    }
    result.MinMass = locate.MinMass;
    result.Contrast = dark ? BeadContrast::Dark : BeadContrast::Bright;
    std::size_t replayed = 0;
    // The numbers of the frames read and not yet located, in order: after a frame left out the
    // beads are linked across the gap in time, not as if the next frame followed at once.
    std::deque<int64_t> numbers;
    const auto next = [&](Frame& frame) {
        if (replayed < first.size()) {
            frame = std::move(first[replayed++]);
        } else if (!read(frame)) {
            return false;
        }
        numbers.push_back(frame.Index);
        return true;
    };
    const int64_t offsetX = part.Region ? part.Region->X : 0;
    const int64_t offsetY = part.Region ? part.Region->Y : 0;
    // Checked before the frames are read, as the linker would check them.
    Linker{settings.Link};
    // Located down to half the floor, for the analysis choices' re-estimates: the beads at the
    // floor and above are the same as located at the floor (a dimmer bead never hides a brighter).
    LocateSettings wide = locate;
    wide.MinMass = locate.MinMass / 2;
    std::vector<FrameFeatures> widely;
    std::vector<FrameFeatures> located;
    NeighbourDistances neighbours;
    try {
        const bool complete = LocateFrames(next, wide, threads,
                                           [&](int64_t, std::vector<Feature>&& all) {
                                               for (Feature& feature : all) {
                                                   feature.X += double(offsetX);
                                                   feature.Y += double(offsetY);
                                               }
                                               std::vector<Feature> features = AtLeast(all, locate.MinMass);
                                               widely.push_back({numbers.front(), std::move(all)});
                                               result.Localisations += int64_t(features.size());
                                               const int64_t number = numbers.front();
                                               numbers.pop_front();
                                               neighbours.Add(features);
                                               located.push_back({number, std::move(features)});
                                               ++result.Frames;
                                               progress(number + 1);
                                           },
                                           cancelled);
        if (!complete || cancelled.load()) {
            return std::nullopt;
        }
        if (ended && (part.LastFrame || part.FirstFrame > 0)) {
            // Raises where the recording, which may not have said its length, turned out shorter
            // than the part.
            CheckRecordingPart(part, info.Width, info.Height, passed);
        }
        const double spacing = neighbours.Median();
        if (settings.AutoSearchRange) {
            std::optional<std::vector<LinkedTrack>> linked =
                LinkAutoRange(located, settings.Link, spacing, result.Range, cancelled);
            if (!linked) {
                return std::nullopt;
            }
            result.Linked = std::move(*linked);
        } else {
            result.Linked = LinkFrames(located, settings.Link);
            result.Range = FitLinkedSteps(result.Linked, settings.Link.SearchRange);
            result.Range.MedianNeighbourPx = spacing;
        }
    } catch (const LinkError& error) {
        throw LinkError(name + ": " + error.what());
    } catch (const RecordingStopped&) {
        return std::nullopt;
    }
    result.FramesDeclared = reader.Info().Frames;
    result.Gaps = reader.Gaps();
    if (result.Frames == 0) {
        const std::string gaps = RecordingGapsText(result.Gaps, result.FramesDeclared, 0);
        throw RecordingError(name + (gaps.empty() ? ": в записи нет ни одного кадра"
                                                  : ": в записи нет ни одного целого кадра (" + gaps + ")"));
    }
    try {
        result.Figures = AnalyseTracks(ToTracks(result.Linked, settings.PixelSizeUm), settings.Tracks);
        if (!AddChoicesSpread(result, widely, settings, locate.MinMass, cancelled)) {
            return std::nullopt;
        }
        // The choices' spread is the budget's share of the analysis.
        result.Figures.Budget.Analysis = ChoicesHalfWidth(result.Figures);
    } catch (const std::invalid_argument&) {
        throw NoTracksError(name + ": найдено бусин " + std::to_string(result.Localisations) + " на " +
                            std::to_string(result.Frames) + " кадрах, но ни один трек не дал двух смещений подряд — D "
                            "не оценить (" +
                            SettingsText::Naming({Setting::Diameter, Setting::MinMass, Setting::SearchRange}) + ")");
    }
    return result;
}

Frame FramePart(const Frame& frame, const PixelRegion& region)
{
    CheckRecordingPart({0, std::nullopt, region}, frame.Width, frame.Height, -1);
    Frame part;
    part.Index = frame.Index;
    part.Width = int(region.Width);
    part.Height = int(region.Height);
    part.BitDepth = frame.BitDepth;
    part.Pixels.resize(std::size_t(region.Width) * std::size_t(region.Height));
    for (int64_t y = 0; y < region.Height; ++y) {
        const auto from = frame.Pixels.begin() + std::ptrdiff_t((region.Y + y) * frame.Width + region.X);
        std::copy(from, from + std::ptrdiff_t(region.Width), part.Pixels.begin() + std::ptrdiff_t(y * region.Width));
    }
    return part;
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
    source.FramesDeclared = analysis.FramesDeclared;
    source.Gaps = analysis.Gaps;
    source.Part = settings.Part;
    source.Range = analysis.Range;
    source.Contrast = analysis.Contrast;
    source.ContrastRead = analysis.ContrastRead;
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
