#pragma once

#include "lab/engine/tracks.h"

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace altavan {

// The ensemble MSD of tracks at its first lags with the fitted line 4Dτ + 4σ² − 8RDΔt and the
// band of the fit's 95 % interval of D.
void ShowTracksMsd(QChart* chart, const TrackFigures& figures);

// The histogram of the displacements' x and y components against the Gaussian the estimate
// predicts, of variance 2DΔt + 2σ² − 4RDΔt.
void ShowDisplacements(QChart* chart, const TrackFigures& figures);

} // namespace altavan
