/*
 * Runs one simulation without a window. Check screens the box texts before anything changes. Start
 * chains Begin, ReadParameters and PlaceParticle; the window calls these three one by one so it
 * can show the counter and pause between them. BeginMoves readies the first move, and each Iterate
 * passes the walk the fields, the generator and the move counter, sending the step length of every
 * new direction into the value lines.
 */
#include "sim/run.h"

#include "platform/convert.h"

namespace altavan {

Warning Run::Check(const BoxTexts& texts)
{
    // Edit5 is not checked: an empty scale fails in its conversion, and a scale of 0 in the
    // first move.
    if (texts.Temperature.empty() || texts.ParticleRadius.empty() || texts.Viscosity.empty() ||
        texts.Interval.empty())
        return Warning::EmptyBox;
    // Only the one-character "0": other ways of writing zero get through to the model.
    if (texts.ParticleRadius == "0" || texts.Viscosity == "0" || texts.Interval == "0")
        return Warning::ZeroValue;
    return Warning::None;
}

void Run::SetRunning(bool running)
{
    Running = running;
}

void Run::Start(const BoxTexts& texts, const std::string& separator)
{
    Begin();
    // Begin has already set Running, so a conversion failure here leaves the flag set for the
    // caller to clear.
    ReadParameters(texts, separator);
    PlaceParticle();
}

void Run::Begin()
{
    ResetValueLines();
    Running = true;
}

void Run::PlaceParticle()
{
    ParticleWalk.Start(RunParameters, FieldBuffers);
    ParticleWalk.StartTrajectory(FieldBuffers);
}

void Run::ReadParameters(const BoxTexts& texts, const std::string& separator)
{
    // Each field is stored as soon as its text converts, so a failing text leaves the earlier
    // fields changed and Moves untouched.
    RunParameters.Temperature = StrToInt(texts.Temperature);
    RunParameters.Interval = StrToInt(texts.Interval);
    RunParameters.ParticleRadius = StrToFloat(texts.ParticleRadius, separator);
    RunParameters.Viscosity = StrToFloat(texts.Viscosity, separator);
    RunParameters.Scale = StrToInt(texts.Scale);
    Moves = 1;
}

void Run::BeginMoves()
{
    ParticleWalk.ClearBounce();
    Lines.ResetIndex();
}

void Run::Iterate(const std::string& separator)
{
    // The lambda holds separator by reference; Step calls it only before it returns, while the
    // argument is still alive.
    ParticleWalk.Step(FieldBuffers, Seeds, Moves,
                      [this, &separator](double stepLength) { RecordValue(stepLength, separator); });
}

void Run::RecordValue(double stepLength, const std::string& separator)
{
    Lines.Record(stepLength, RunParameters.Scale, separator);
}

void Run::ResetValueLines()
{
    Lines.Reset();
}

} // namespace altavan
