#pragma once

#include "lab/engine/experiment.h"
#include "lab/engine/histogram.h"
#include "lab/engine/statistics.h"

#include <QString>

#include <vector>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace altavan {

// Empties a chart and gives it its title.
void ClearChart(QChart* chart, const QString& title);
// The mean squared displacement against the lag with the model's line (a thinned selection of
// lags for long runs); log–log axes leave out the lag 0.
void ShowMsd(QChart* chart, const std::vector<MsdPoint>& msd, bool logAxes);
// The step lengths' counts beside the model's expected counts, one category per length; too
// many lengths to draw leave the chart empty with a title that says so.
void ShowHistogram(QChart* chart, const std::vector<HistogramBar>& bars);
// The paths in pixels on the 300 x 300 field, y downwards as on the screen; with walls the
// field's edge is drawn and the axes are the field's.
void ShowPaths(QChart* chart, const std::vector<ParticlePath>& paths, bool walls);

} // namespace altavan
