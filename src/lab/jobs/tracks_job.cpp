#include "lab/jobs/tracks_job.h"

#include <stdexcept>

namespace altavan {

NoDisplacementsError::NoDisplacementsError(const std::string& path, const TracksWarnings& warnings)
    : TracksError(path + ": ни в одном треке нет двух смещений подряд между соседними кадрами — D не оценить"),
      Warnings(warnings)
{
}

TracksAnalysis RunTracksJob(const TracksRequest& request, JobControl& control)
{
    // A pipe or a device may keep the read waiting for ever.
    TracksFile file = control.BlockingRead([&] { return ReadTracksFile(request.Path); });
    control.StopIfCancelled();
    const TrackSetup setup = ReadTrackTexts(request.Texts, file.InMicrometres, file.FrameIntervalS);
    if (!file.InMicrometres) {
        ScaleTracks(file.Tracks, setup.PixelSizeUm);
    }
    TracksAnalysis analysis;
    analysis.Source = SourceOf(request.Path, file, setup);
    analysis.Warnings.Settings = setup.Warnings;
    analysis.Warnings.ProgramModel = file.ProgramModel;
    control.StopIfCancelled();
    try {
        analysis.Figures = AnalyseTracks(file.Tracks, setup.Settings);
    } catch (const std::invalid_argument&) {
        throw NoDisplacementsError(request.Path, analysis.Warnings);
    }
    return analysis;
}

} // namespace altavan
