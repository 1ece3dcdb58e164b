#pragma once

#include "lab/engine/experiment.h"
#include "lab/engine/histogram.h"
#include "lab/engine/statistics.h"

#include <QString>

#include <cstdint>
#include <vector>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace altavan {

// The moves the paths chart draws when none are asked for: few enough to follow each path.
constexpr int64_t DefaultShownMoves = 20;

// How the paths chart draws the kept paths.
struct PathsDrawing {
    // The field's walls, drawn as its edge.
    bool Walls = true;
    // The length of a pixel at the experiment's scale.
    double MicrometresPerPixel = 0;
    // The moves of each path in the experiment, and how many of the first ones are drawn.
    int64_t Moves = 0;
    int64_t ShownMoves = DefaultShownMoves;
};

// Empties a chart and gives it its title.
void ClearChart(QChart* chart, const QString& title);
// The mean squared displacement against the lag beside the model's line (a thinned selection of
// lags for long runs), both within the axes; with walls the plateau of positions spread evenly
// over the reachable square, and the lags the slope's estimate used marked. Log–log axes leave
// out the lag 0 and span whole decades, so that each axis has labels.
void ShowMsd(QChart* chart, const Summary& figures, bool logAxes);
// The step lengths' counts beside the model's expected counts, one category per length (a bin
// of continuous lengths is labelled by its range), whole numbers on the count axis; too many
// lengths to draw leave the chart empty with a title that says so.
void ShowHistogram(QChart* chart, const std::vector<HistogramBar>& bars);
// The first moves of the paths in µm on the 300 x 300 field, y downwards as on the screen; with
// walls the field's edge is drawn and the axes are the field's.
void ShowPaths(QChart* chart, const std::vector<ParticlePath>& paths, const PathsDrawing& drawing);

} // namespace altavan
