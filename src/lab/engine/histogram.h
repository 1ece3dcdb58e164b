#pragma once

#include "lab/engine/statistics.h"
#include "sim/model.h"

#include <cstdint>
#include <vector>

namespace altavan {

// One bar of the step-length histogram.
struct HistogramBar {
    // The length in µm, as the program's table shows it (cut to hundredths); for a bin of
    // continuous lengths its middle.
    double LengthUm = 0;
    // The bin's bounds in µm; both are LengthUm for one of the program's whole-pixel lengths.
    // The Brownian model's last bin has no upper bound: HighUm is where its bar is drawn to.
    double LowUm = 0;
    double HighUm = 0;
    int64_t Observed = 0;
    // The model's expectation: an equal share of the counts for each of its lengths (or bins), 0
    // otherwise.
    double Expected = 0;
};

// The histogram of an experiment's step lengths, by increasing length: from its counts in pixels
// in the program's model, from its bins of equal probability in the Brownian one.
std::vector<HistogramBar> ExperimentHistogram(const Summary& summary, const Parameters& params);
// The histogram of a saved table's lengths in µm against the model's lengths at the parameters.
std::vector<HistogramBar> TableHistogram(const std::vector<double>& stepsUm, const Parameters& params);

} // namespace altavan
