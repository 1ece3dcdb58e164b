#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace altavan {

// The step lengths of the current run and their value lines, one per new direction.
// There is no cap: a run of any length keeps every value and every line.
class ValueLines {
public:
    // Empties the value lines at a run's start; the stored step lengths stay until overwritten.
    void Reset();
    // Makes slot 1 the next slot to be written (after the run's start pause).
    void ResetIndex();
    // Stores the step length in the next slot, appends its line and moves on to the next slot.
    // A floating-point error from the conversion leaves the slot written but the lines and the
    // index unchanged.
    void Record(double stepLength, int32_t scale, const std::string& separator);

    // All value lines so far, each ending in a carriage return.
    const std::string& Text() const { return Lines; }
    // How many value lines there are.
    std::size_t LineCount() const { return Count; }
    // Raised by every Reset, so an observer can tell a new run's lines from appended ones.
    uint64_t Generation() const { return ResetCount; }
    // The step length held in a slot, numbered from 1.
    double Displacement(int32_t slot) const;
    // The slot that takes the next value.
    int32_t DisplacementIndex() const { return NextSlot; }

private:
    std::vector<double> Displacements;
    int32_t NextSlot = 1;
    std::string Lines;
    std::size_t Count = 0;
    uint64_t ResetCount = 0;
};

} // namespace altavan
