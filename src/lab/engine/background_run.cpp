#include "lab/engine/background_run.h"

#include "lab/formats/csv.h"
#include "results/value_text.h"

#include <chrono>
#include <cmath>
#include <map>
#include <string>

namespace altavan {

namespace {

// A length in µm as the table's value text gives it, for the bars.
double TableValue(int64_t pixels, int32_t scale)
{
    return std::stod(ValueText(static_cast<double>(pixels), scale, "."));
}

// A µm value as a whole number of hundredths, the table's resolution.
int64_t Hundredths(double um)
{
    return std::llround(um * 100);
}

// The bars of counts keyed by hundredths of a µm, with the model's lengths expected in equal shares.
std::vector<HistogramBar> Bars(const std::map<int64_t, int64_t>& observed, int64_t count, const Parameters& params)
{
    std::map<int64_t, HistogramBar> bars;
    for (const auto& [key, times] : observed) {
        bars[key].Observed = times;
    }
    const StepRange range = StepLengthRange(params);
    for (int64_t i = 0; i < range.Span; ++i) {
        HistogramBar& bar = bars[Hundredths(TableValue(range.Low + i, params.Scale))];
        bar.Expected += static_cast<double>(count) / static_cast<double>(range.Span);
    }
    std::vector<HistogramBar> out;
    for (auto& [key, bar] : bars) {
        bar.LengthUm = static_cast<double>(key) / 100;
        out.push_back(bar);
    }
    return out;
}

} // namespace

BackgroundRun::BackgroundRun(const ExperimentSettings& settings, const RunFiles& files) : Engine(settings)
{
    Result.Settings = settings;
    if (!files.Trajectories.empty()) {
        Trajectories = std::make_unique<OutputFile>(files.Trajectories);
        Trajectories->Write(TrajectoryHeader());
    }
    if (!files.Msd.empty()) {
        Msd = std::make_unique<OutputFile>(files.Msd);
    }
    Thread = std::thread([this] { Work(); });
}

BackgroundRun::~BackgroundRun()
{
    Engine.Cancel();
    Wait();
}

void BackgroundRun::Wait()
{
    if (Thread.joinable()) {
        Thread.join();
    }
}

void BackgroundRun::Cancel()
{
    Engine.Cancel();
}

bool BackgroundRun::Finished() const
{
    return Done.load();
}

int64_t BackgroundRun::MovesDone() const
{
    return Engine.MovesDone();
}

int64_t BackgroundRun::MovesTotal() const
{
    return Engine.MovesTotal();
}

const RunOutcome& BackgroundRun::Outcome() const
{
    return Result;
}

std::vector<int64_t> BackgroundRun::KeptFrames(int64_t moves)
{
    const int64_t frames = moves + 1;
    const int64_t stride = (frames + MaxKeptFrames - 2) / (MaxKeptFrames - 1);
    std::vector<int64_t> kept;
    for (int64_t frame = 0; frame < frames; frame += stride > 1 ? stride : 1) {
        kept.push_back(frame);
    }
    if (kept.back() != moves) {
        kept.push_back(moves);
    }
    return kept;
}

void BackgroundRun::Work()
{
    const ExperimentSettings& settings = Result.Settings;
    const auto start = std::chrono::steady_clock::now();
    try {
        Statistics statistics(settings.Params, settings.Moves);
        const std::vector<int64_t> frames = KeptFrames(settings.Moves);
        std::string rows;
        const auto sink = [&](const ParticlePath& path) {
            statistics.Add(path);
            if (path.Particle < KeptPaths) {
                ParticlePath kept;
                kept.Particle = path.Particle;
                for (const int64_t frame : frames) {
                    kept.X.push_back(path.X[size_t(frame)]);
                    kept.Y.push_back(path.Y[size_t(frame)]);
                }
                Result.Paths.push_back(std::move(kept));
            }
            if (Trajectories && Result.Failure.empty()) {
                rows.clear();
                AppendTrajectoryRows(rows, path, settings.Params);
                try {
                    Trajectories->Write(rows);
                } catch (const OutputError& error) {
                    Result.Failure = error.what();
                    Engine.Cancel();
                }
            }
        };
        Result.Complete = Engine.Run(sink) && Result.Failure.empty();
        if (Result.Complete) {
            Result.Figures = statistics.Result();
            if (Msd) {
                Msd->Write(MsdCsv(Result.Figures.Msd));
            }
            if (Trajectories) {
                Trajectories->Finish();
            }
            if (Msd) {
                Msd->Finish();
            }
        }
    } catch (const std::exception& error) {
        Result.Complete = false;
        Result.Failure = error.what();
    }
    if (!Result.Complete) {
        // An unfinished output leaves no file.
        if (Trajectories) {
            Trajectories->Abandon();
        }
        if (Msd) {
            Msd->Abandon();
        }
    }
    Result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Done.store(true);
}

std::vector<HistogramBar> ExperimentHistogram(const Summary& summary, const Parameters& params)
{
    std::map<int64_t, int64_t> observed;
    for (const auto& [pixels, times] : summary.StepCounts) {
        observed[Hundredths(TableValue(pixels, params.Scale))] += times;
    }
    return Bars(observed, summary.Count, params);
}

std::vector<HistogramBar> TableHistogram(const std::vector<double>& stepsUm, const Parameters& params)
{
    std::map<int64_t, int64_t> observed;
    for (const double um : stepsUm) {
        ++observed[Hundredths(um)];
    }
    return Bars(observed, static_cast<int64_t>(stepsUm.size()), params);
}

} // namespace altavan
