#pragma once

// Synthetic tracks of beads with a known truth: planar Brownian motion walked in fine sub-steps,
// each frame the mean position over the exposure (motion blur), Gaussian localisation noise, a
// drift common to every bead, tracks of unequal lengths starting at different frames, and frames
// missed at random (gaps); and beads stuck to the glass among them.

#include "lab/engine/tracks.h"
#include "lab/jobs/recording_analysis.h"

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

struct SyntheticTracks {
    // D in µm²/s, Δt and t_E in s, σ in µm.
    double Diffusion = 0.25;
    double FrameInterval = 0.1;
    double Exposure = 0.1;
    double LocalisationError = 0.05;
    // The drift's mean per frame and the spread of its random part, in µm (common to all beads).
    double DriftX = 0;
    double DriftY = 0;
    double DriftSpread = 0;
    int Tracks = 30;
    int ShortestTrack = 40;
    int LongestTrack = 160;
    // First frames drawn from 0 .. StartSpread.
    int StartSpread = 100;
    // Chance that a frame is missed.
    double GapChance = 0;
    // Sub-steps per frame interval.
    int SubSteps = 40;
};

// The tracks of one seeded set; positions in µm.
inline std::vector<altavan::Track> MakeTracks(const SyntheticTracks& s, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0, 1);
    std::uniform_int_distribution<int> length(s.ShortestTrack, s.LongestTrack);
    std::uniform_int_distribution<int> start(0, s.StartSpread);
    std::uniform_real_distribution<double> uniform(0, 1);
    const int frames = s.StartSpread + s.LongestTrack + 1;
    // The drift's position at each frame.
    std::vector<double> driftX(frames), driftY(frames);
    for (int f = 1; f < frames; ++f) {
        driftX[f] = driftX[f - 1] + s.DriftX + s.DriftSpread * normal(random);
        driftY[f] = driftY[f - 1] + s.DriftY + s.DriftSpread * normal(random);
    }
    const double h = s.FrameInterval / s.SubSteps;
    const int exposed = static_cast<int>(std::lround(s.Exposure / h));
    const double spread = std::sqrt(2 * s.Diffusion * h);
    std::vector<altavan::Track> tracks;
    for (int t = 0; t < s.Tracks; ++t) {
        altavan::Track track;
        track.Id = std::to_string(t + 1);
        const int first = start(random);
        const int count = length(random);
        double x = 100 * uniform(random);
        double y = 100 * uniform(random);
        for (int f = first; f < first + count; ++f) {
            // The mean over the exposure at the frame's start (trapezoid over the sub-steps).
            double sumX = exposed > 0 ? x / 2 : x;
            double sumY = exposed > 0 ? y / 2 : y;
            for (int k = 1; k <= s.SubSteps; ++k) {
                x += spread * normal(random);
                y += spread * normal(random);
                if (k <= exposed) {
                    sumX += k == exposed ? x / 2 : x;
                    sumY += k == exposed ? y / 2 : y;
                }
            }
            const double seenX = exposed > 0 ? sumX / exposed : sumX;
            const double seenY = exposed > 0 ? sumY / exposed : sumY;
            const double noiseX = s.LocalisationError * normal(random);
            const double noiseY = s.LocalisationError * normal(random);
            if (f > first && uniform(random) < s.GapChance) {
                continue;
            }
            track.Points.push_back({f, seenX + noiseX + driftX[f], seenY + noiseY + driftY[f]});
        }
        tracks.push_back(track);
    }
    return tracks;
}

// The tracks with every `every`-th one (from the first) made a bead stuck to the glass: its first
// position kept, seen with Gaussian noise of `noise` µm per axis.
inline std::vector<altavan::Track> WithStuckBeads(std::vector<altavan::Track> tracks, double noise, std::size_t every,
                                                  uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0, noise);
    for (std::size_t t = 0; t < tracks.size(); t += every) {
        const altavan::TrackPoint first = tracks[t].Points.front();
        for (altavan::TrackPoint& point : tracks[t].Points) {
            point.XUm = first.XUm + normal(random);
            point.YUm = first.YUm + normal(random);
        }
    }
    return tracks;
}

// Beads too fast for their linking: each track jumps between two beads' positions frame by frame.
inline std::vector<altavan::Track> FalselyLinked(int tracks, int frames, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0, 0.05);
    std::vector<altavan::Track> out;
    for (int t = 0; t < tracks; ++t) {
        altavan::Track track;
        track.Id = std::to_string(t + 1);
        for (int f = 0; f < frames; ++f) {
            const double jump = f % 2 == 0 ? 0 : 3;
            track.Points.push_back({f, 10.0 * t + jump + normal(random), normal(random)});
        }
        out.push_back(track);
    }
    return out;
}

// A few beads' tracks as the lab writes a recording's (particle, frame, t_s, x_um, y_um, mass),
// frames 0.1 s apart.
inline std::string RecordedTracksCsv(uint64_t seed)
{
    SyntheticTracks small;
    small.Tracks = 5;
    small.ShortestTrack = 30;
    small.LongestTrack = 40;
    const double pixelSizeUm = 0.2;
    std::vector<altavan::LinkedTrack> linked;
    for (const altavan::Track& track : MakeTracks(small, seed)) {
        altavan::LinkedTrack& bead = linked.emplace_back();
        bead.Id = static_cast<int64_t>(linked.size());
        for (const altavan::TrackPoint& point : track.Points) {
            bead.Points.push_back({point.Frame, point.XUm / pixelSizeUm, point.YUm / pixelSizeUm, 1000});
        }
    }
    return altavan::TrajectoriesCsv(linked, pixelSizeUm, small.FrameInterval);
}

// Tracks in the Python library's layout (x, y, frame, particle), positions in pixels of
// `pixelSizeUm` to ten significant digits, whatever the process's locale.
inline std::string PixelTracksCsv(const std::vector<altavan::Track>& tracks, double pixelSizeUm)
{
    std::string text = "x,y,frame,particle\n";
    char number[32];
    const auto append = [&](double value) {
        text.append(number, std::to_chars(number, number + sizeof number, value, std::chars_format::general, 10).ptr);
        text += ',';
    };
    for (const altavan::Track& track : tracks) {
        for (const altavan::TrackPoint& p : track.Points) {
            append(p.XUm / pixelSizeUm);
            append(p.YUm / pixelSizeUm);
            text += std::to_string(p.Frame) + ',' + track.Id + '\n';
        }
    }
    return text;
}
