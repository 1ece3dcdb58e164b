#include "lab/jobs/experiment_job.h"

#include "lab/report/csv.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string>

namespace altavan {

ExperimentJob::ExperimentJob(const ExperimentSettings& settings, const RunFiles& files) : Engine(settings)
{
    Result.Settings = settings;
    if (!files.Trajectories.empty()) {
        Trajectories = std::make_unique<OutputFile>(files.Trajectories);
        Trajectories->Write(TrajectoryHeader());
    }
    if (!files.Msd.empty()) {
        Msd = std::make_unique<OutputFile>(files.Msd);
    }
    // When no thread starts, the files opened above are removed as the members go.
    Thread.emplace([this](JobControl&) { Work(); });
}

ExperimentJob::~ExperimentJob()
{
    Engine.Cancel();
    Wait();
}

void ExperimentJob::Wait()
{
    Thread->Wait();
}

void ExperimentJob::Cancel()
{
    Engine.Cancel();
}

bool ExperimentJob::Finished() const
{
    return Thread->Finished();
}

bool ExperimentJob::WaitFinished(std::chrono::milliseconds timeout)
{
    return Thread->WaitFinished(timeout);
}

int64_t ExperimentJob::MovesDone() const
{
    return Engine.MovesDone();
}

int64_t ExperimentJob::MovesTotal() const
{
    return Engine.MovesTotal();
}

const RunOutcome& ExperimentJob::Outcome() const
{
    return Result;
}

std::vector<int64_t> ExperimentJob::KeptFrames(int64_t moves)
{
    const int64_t frames = moves + 1;
    // The smallest stride whose frames 0, stride, … reach `moves` in MaxKeptFrames − 1 steps.
    const int64_t stride = (moves + MaxKeptFrames - 2) / (MaxKeptFrames - 1);
    std::vector<int64_t> kept;
    for (int64_t frame = 0; frame < frames; frame += stride > 1 ? stride : 1) {
        kept.push_back(frame);
    }
    if (kept.back() != moves) {
        kept.push_back(moves);
    }
    return kept;
}

void ExperimentJob::Work()
{
    const ExperimentSettings& settings = Result.Settings;
    const auto start = std::chrono::steady_clock::now();
    try {
        Statistics statistics(settings.Params, settings.Moves, settings.Model, settings.Walls);
        const std::vector<int64_t> frames = KeptFrames(settings.Moves);
        std::string rows;
        const auto sink = [&](const ParticlePath& path) {
            statistics.Add(path);
            if (path.Particle < KeptPaths) {
                if (path.FirstFrame == 0) {
                    Result.Paths.emplace_back();
                    Result.Paths.back().Particle = path.Particle;
                }
                // The kept frames among this piece's, its first frame only at the path's start.
                ParticlePath& kept = Result.Paths.back();
                const int64_t first = path.FirstFrame == 0 ? 0 : path.FirstFrame + 1;
                const int64_t last = path.FirstFrame + int64_t(path.Step.size());
                for (auto frame = std::lower_bound(frames.begin(), frames.end(), first);
                     frame != frames.end() && *frame <= last; ++frame) {
                    kept.X.push_back(path.X[size_t(*frame - path.FirstFrame)]);
                    kept.Y.push_back(path.Y[size_t(*frame - path.FirstFrame)]);
                }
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
    } catch (const std::bad_alloc&) {
        Result.Complete = false;
        Result.Failure = "out of memory";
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
}

} // namespace altavan
