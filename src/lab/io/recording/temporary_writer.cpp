#include "lab/io/recording/temporary_writer.h"

#include "lab/io/system_reason.h"
#include "results/safe_save.h"

#include <filesystem>

namespace altavan {

TemporaryWriter::TemporaryWriter(const std::string& path, int width, int height, int bitDepth)
    : Path(path), Temporary(TemporaryName(SaveTarget(path)).u8string()), Width(width), Height(height),
      BitDepth(bitDepth)
{
}

TemporaryWriter::~TemporaryWriter()
{
    if (!Placed) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::u8path(Temporary), ignored);
    }
}

void TemporaryWriter::CheckSize(const Frame& frame) const
{
    if (frame.Width != Width || frame.Height != Height ||
        frame.Pixels.size() != std::size_t{static_cast<std::size_t>(Width)} * Height) {
        throw RecordingError(Path + ": кадр " + std::to_string(frame.Width) + "×" + std::to_string(frame.Height) +
                             " в записи " + std::to_string(Width) + "×" + std::to_string(Height));
    }
}

void TemporaryWriter::PutInPlace()
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::u8path(Temporary), SaveTarget(Path), error);
    if (error) {
        throw RecordingError(Path + ": " + RussianSystemReason(error.value()));
    }
    Placed = true;
}

} // namespace altavan
