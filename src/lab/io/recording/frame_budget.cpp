#include "lab/io/recording/frame_budget.h"

#include "lab/io/recording/recording.h"

namespace altavan {

namespace {

static_assert(FrameMemoryBudget % (int64_t(1) << 30) == 0, "the refusal gives the budget in whole GiB");

// Pixels in millions with one decimal after a comma: "89,5".
std::string Megapixels(double pixels)
{
    const int64_t tenths = static_cast<int64_t>(pixels / 1e5 + 0.5);
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

} // namespace

void CheckFrameMemory(const std::string& name, int64_t width, int64_t height, double readingBytes,
                      const LocateSettings& settings)
{
    if (ThreadsWithinBudget(width, height, readingBytes, settings, 1) > 0) {
        return;
    }
    // The frame's bytes per pixel in all, and the frame of as many bytes per pixel that fits.
    const double pixels = double(width) * double(height);
    const double perPixel = (readingBytes + LocatingThreadBytes(width, height, settings)) / pixels;
    throw RecordingError(name + ": кадр " + std::to_string(width) + "×" + std::to_string(height) + " (" +
                         Megapixels(pixels) + " Мпикс) не помещается в " + std::to_string(FrameMemoryBudget >> 30) +
                         " ГиБ памяти, отведённой на чтение и поиск бусин: наибольший кадр такой записи — " +
                         Megapixels(double(FrameMemoryBudget) / perPixel) + " Мпикс");
}

int64_t MostFramePixels(double readingBytesPerPixel)
{
    // A large square frame's locating, of which the band of rows is a negligible part.
    constexpr int64_t side = int64_t(1) << 14;
    const double locating = LocatingThreadBytes(side, side, LocateSettings{}) / double(side * side);
    return static_cast<int64_t>(double(FrameMemoryBudget) / (readingBytesPerPixel + locating));
}

} // namespace altavan
