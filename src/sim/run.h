#pragma once

#include "platform/random.h"
#include "results/value_lines.h"
#include "sim/fields.h"
#include "sim/model.h"
#include "sim/walk.h"

#include <cstdint>
#include <string>

namespace altavan {

// The texts of the five parameter boxes, Edit1 to Edit5.
struct BoxTexts {
    std::string Temperature;
    std::string ParticleRadius;
    std::string Viscosity;
    std::string Interval;
    std::string Scale;
};

// The boxes' texts when a window opens; also the lab's defaults.
inline const BoxTexts DefaultBoxTexts{"500", "0,35", "1e-3", "5", "5"};

// What the checks of a press of the start/stop button answer.
enum class Warning {
    // The press goes on.
    None,
    // A box of Edit1 to Edit4 is empty.
    EmptyBox,
    // Edit2, Edit3 or Edit4 holds exactly "0".
    ZeroValue,
};

// One simulation run without a window: the parameters, the particle's walk, the two fields, the
// value lines, the running flag, the move counter and the random generator. The window pauses,
// dispatches its events and shows; the order of the model's steps lives here. Errors are the
// platform's exceptions and leave everything as it was at that moment.
class Run {
public:
    // Which warning, if any, the box texts give any press of the start/stop button.
    static Warning Check(const BoxTexts& texts);

    // Whether a run is in progress (false at first).
    bool IsRunning() const { return Running; }
    // Sets or clears the running flag; the handlers that stop a run clear it.
    void SetRunning(bool running);

    // The start up to the start pause: Begin, ReadParameters, PlaceParticle.
    void Start(const BoxTexts& texts, const std::string& separator);
    // The start's first steps: empties the value lines, then sets Running.
    void Begin();
    // Converts the texts into the parameters in the order Edit1, Edit4, Edit2, Edit3, Edit5, each
    // stored at once, then MoveCount := 1; raises the conversion error of the first failing text.
    void ReadParameters(const BoxTexts& texts, const std::string& separator);
    // With the parameters read: computes the model quantities, draws the fresh picture and the
    // particle at the centre and begins the trajectory there.
    void PlaceParticle();
    // After the start pause: the first move draws a new direction into slot 1.
    void BeginMoves();
    // One move with everything drawn; a new direction records its value line.
    void Iterate(const std::string& separator);
    // Stores the step length of a new direction and appends its value line at the run's scale.
    void RecordValue(double stepLength, const std::string& separator);
    // Empties the value lines, as every start does.
    void ResetValueLines();

    // The parameters read at the last start.
    const Parameters& Params() const { return RunParameters; }
    // The move counter: 1 once the parameters are read, one more per move.
    int32_t MoveCount() const { return Moves; }
    // The slot that takes the next step length.
    int32_t DisplacementIndex() const { return Lines.DisplacementIndex(); }
    // The step lengths and value lines of the current run.
    const ValueLines& Values() const { return Lines; }
    // The particle's state in the current run.
    const Walk& Particle() const { return ParticleWalk; }
    // The pixel buffers of the particle and trajectory fields with their drawing state.
    Fields& Drawing() { return FieldBuffers; }
    const Fields& Drawing() const { return FieldBuffers; }
    // Where the run's re-seeds come from (tests give known seeds).
    RandomGenerator& Generator() { return Seeds; }

private:
    Parameters RunParameters;
    Walk ParticleWalk;
    Fields FieldBuffers;
    ValueLines Lines;
    RandomGenerator Seeds;
    bool Running = false;
    int32_t Moves = 0;
};

} // namespace altavan
