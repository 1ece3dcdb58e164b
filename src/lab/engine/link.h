#pragma once

#include "lab/engine/locate.h"
#include "lab/engine/tracks.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace altavan {

// How beads found in successive frames are joined into tracks.
struct LinkSettings {
    // The largest move of a bead from one of its positions to the next, in pixels.
    double SearchRange = 5;
    // Frames a bead may go unseen and still continue its track.
    int Memory = 3;
    // The fewest positions of a track that is kept.
    int MinLength = 10;
};

// Beads too crowded within the search range to be linked; the message names the frame, in
// Russian.
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One position of a linked bead, in pixels.
struct LinkedPoint {
    int64_t Frame = 0;
    double X = 0;
    double Y = 0;
    double Mass = 0;
};

// One bead's positions in frame order.
struct LinkedTrack {
    int64_t Id = 0;
    std::vector<LinkedPoint> Points;
};

// Joins the beads of each frame to the tracks alive in the frames before. Where several tracks
// compete for several beads within reach of each other, the links taken are those with the
// smallest total of squared moves, a track left without a link counting as a move of the full
// search range; a bead left over starts a new track.
class Linker {
public:
    // Raises std::invalid_argument for a search range that is not positive, a negative memory or
    // a minimum length below 1.
    explicit Linker(const LinkSettings& settings);
    // The beads of `frame`; frames come in increasing order (std::invalid_argument otherwise).
    // Raises LinkError when over a thousand tracks and beads are tied together in one group.
    void Add(int64_t frame, const std::vector<Feature>& features);
    // The tracks of at least MinLength positions, numbered from 0 in order of their first frame.
    std::vector<LinkedTrack> Finish();

private:
    // A track that may still continue: its index among Open and its last position.
    struct Alive {
        std::size_t Track = 0;
        double X = 0;
        double Y = 0;
        int64_t LastFrame = 0;
    };

    // Ends the tracks unseen for longer than the memory, keeping those long enough.
    void Retire(int64_t frame);

    LinkSettings Settings;
    int64_t LastFrame = -1;
    bool Started = false;
    std::vector<Alive> Living;
    // Tracks by the order they began; a retired short one is left empty.
    std::vector<LinkedTrack> Open;
};

// The linked tracks in micrometres, for the estimators; ids become their numbers as text.
std::vector<Track> ToTracks(const std::vector<LinkedTrack>& linked, double pixelSizeUm);

} // namespace altavan
