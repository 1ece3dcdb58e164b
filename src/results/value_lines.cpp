#include "results/value_lines.h"

#include "results/value_text.h"

#include <stdexcept>

namespace altavan {

void ValueLines::Reset()
{
    Lines.clear();
    Count = 0;
    ++ResetCount;
}

void ValueLines::ResetIndex()
{
    NextSlot = 1;
}

void ValueLines::Record(double stepLength, int32_t scale, const std::string& separator)
{
    const std::size_t slot = static_cast<std::size_t>(NextSlot);
    if (Displacements.size() < slot) {
        Displacements.resize(slot);
    }
    Displacements[slot - 1] = stepLength;
    // The slot is written before the conversion, which may raise; the line and the index
    // move on only once it has succeeded.
    Lines += ValueLine(Displacements[slot - 1], scale, separator);
    ++Count;
    ++NextSlot;
}

double ValueLines::Displacement(int32_t slot) const
{
    if (slot < 1 || static_cast<std::size_t>(slot) > Displacements.size()) {
        throw std::out_of_range("no such displacement slot");
    }
    return Displacements[static_cast<std::size_t>(slot) - 1];
}

} // namespace altavan
