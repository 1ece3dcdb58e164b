#pragma once

#include "lab/engine/experiment.h"
#include "lab/engine/statistics.h"
#include "sim/model.h"

#include <cstdint>
#include <string>

namespace altavan {

// What was analysed, for the summary: an experiment or a saved table.
struct ReportSource {
    Parameters Params;
    // A saved table's file name; empty for an experiment.
    std::string Table;
    int64_t Particles = 0;
    int64_t Moves = 0;
    uint64_t Seed = 0;
    bool Walls = true;
    // The Brownian walk's camera: localisation error (µm) and exposure (s); 0 for none.
    double LocalisationErrorUm = 0;
    double ExposureSeconds = 0;
    // Wall-clock time of the experiment in seconds.
    double Seconds = 0;
};

// The source of an experiment's figures: its settings and how long it took.
ReportSource ExperimentSource(const ExperimentSettings& settings, double seconds);

// The summary in Russian, with units and a comma as the decimal mark, as the program writes.
std::string SummaryText(const Summary& summary, const ReportSource& source);

// The same figures as one JSON object, numbers in full precision (NaN as null), the walk model
// named.
std::string SummaryJson(const Summary& summary, const ReportSource& source);

// The model's bias beyond which its rounding of the steps to whole pixels, not the physics,
// decides the estimates: 10 %.
constexpr double RoundingBiasLimit = 0.10;
// Particles below which the interval of D̂ from the MSD's slope covers D less often than it
// states: the slopes of single particles are skewed (some 92 % of intervals cover at 20 particles).
constexpr int64_t SlopeIntervalParticles = 100;
// The bias of the model's k against k = 1.38e-23 J/K, as a fraction (+0.5 for 50 % too high).
double ModelBias(const Summary& summary);
// Whether that bias exceeds RoundingBiasLimit either way.
bool RoundingDominates(const Summary& summary);

// The verdict on the χ² test of the step-length counts against the model's equal shares.
std::string ChiSquareVerdict(double p);

} // namespace altavan
