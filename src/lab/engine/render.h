#pragma once

#include "lab/engine/frame.h"
#include "lab/engine/normal.h"

#include <cstdint>
#include <vector>

namespace altavan {

// The largest synthetic frame, in pixels: a few hundred megabytes of expected counts.
constexpr int64_t MaxFramePixels = int64_t(1) << 25;

// A synthetic recording: beads on a Brownian walk imaged as a camera on a microscope would.
// Lengths in pixels of the camera, times in seconds.
struct RenderSettings {
    int Beads = 20;
    int64_t Frames = 200;
    int Width = 256;
    int Height = 256;
    // The spot's Gaussian standard deviation, px.
    double SpotWidthPx = 1.5;
    // Photons a bead gives in one frame, the background's photons per pixel, and the camera's
    // read noise (Gaussian, standard deviation in counts); one count per photon.
    double Photons = 2000;
    double Background = 20;
    double ReadNoise = 2;
    // Dark beads: each takes its photons away from a background that must then be brighter than
    // the bead's middle (there is no light below none), as beads in a bright field do.
    bool Dark = false;
    // A light ring round each bead, as a bright field's beads out of focus show: its peak is
    // this share of the bead's middle's brightness (or depth); 0: none. Above 1 the ring
    // outshines the bead.
    double Halo = 0;
    // The stage's drift along x, px per frame.
    double DriftPxPerFrame = 0;
    // The diffusion coefficient in µm²/s, the pixel's size in µm, the frame interval and the
    // exposure within it (0: instantaneous frames; at most the interval).
    double DiffusionUm2PerS = 0.2;
    double PixelSizeUm = 0.2;
    double FrameIntervalS = 0.02;
    double ExposureS = 0;
    // 16: counts up to 65535; 8: up to 255 (more saturates).
    int BitDepth = 16;
    uint64_t Seed = 1;
};

// Where a bead truly was in a frame: the mean of its path over the exposure, px (pixel centres
// at whole numbers, x to the right, y down).
struct TruePosition {
    int64_t Frame = 0;
    int64_t Bead = 0;
    double X = 0;
    double Y = 0;
};

// Renders a recording frame by frame in bounded memory; the same settings give the same frames
// bit for bit.
class Renderer {
public:
    // Raises std::invalid_argument, in Russian, for settings it cannot render.
    explicit Renderer(const RenderSettings& settings);
    // The next frame and the beads' true positions in it; false after the last frame.
    bool Next(Frame& frame, std::vector<TruePosition>& truth);

private:
    struct Bead {
        double X = 0;
        double Y = 0;
        NormalDeviates Steps;
    };
    // Adds one bead's spot of `photons` expected photons centred at (x, y) to the expected image.
    void AddSpot(double x, double y, double photons);
    // Adds the light ring round a bead at (x, y) whose spot's middle has `peak` photons a pixel.
    void AddHalo(double x, double y, double peak);

    RenderSettings Settings;
    std::vector<Bead> Beads;
    // The sub-steps an exposure is sampled at, and the deviations per axis of the walk from one
    // exposure's last sample to the next one's first and between samples, px.
    int SubSteps = 1;
    double GapDeviation = 0;
    double SubStepDeviation = 0;
    int64_t FrameIndex = 0;
    std::vector<double> Expected;
    std::vector<double> SpotX;
    std::vector<double> SpotY;
};

// Draws a Poisson-distributed count of mean `mean` from `stream`.
int64_t PoissonCount(double mean, SeedStream& stream);

// The Cramér–Rao bound on a spot's position along one axis, px, for the settings' spot width,
// photons, background and read noise (the read noise's variance counted as background).
double LocalisationBoundPx(const RenderSettings& settings);

} // namespace altavan
