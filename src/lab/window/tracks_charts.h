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

// The ensemble MSD at every lag on log–log axes beside a line of slope 1, 4D̂τ (pure diffusion
// without the localisation's offset); the exponent α fitted with the offset in the title.
void ShowTracksMsdLogLog(QChart* chart, const TrackFigures& figures);

// The histogram of the tracks' own D with the ensemble's D̂ marked, and the per-track test's p.
void ShowPerTrackDiffusion(QChart* chart, const TrackFigures& figures);

} // namespace altavan
