#include "lab/io/recording/temporary_writer.h"

#include "lab/io/output_file.h"
#include "lab/io/system_reason.h"
#include "results/safe_save.h"

#include <cstdio>

namespace altavan {

TemporaryWriter::TemporaryWriter(const std::string& path, int width, int height, int bitDepth)
    : Path(path), Width(width), Height(height), BitDepth(bitDepth),
      Full(std::filesystem::absolute(std::filesystem::u8path(path)).u8string()), Target(SaveTarget(path)),
      Seen(Inspect(Target))
{
    const auto cannotCreate = [&](int reason) {
        return RecordingError("не удаётся создать файл «" + Full + "»: " + RussianSystemReason(reason));
    };
    if (Seen.Refusal != 0) {
        throw cannotCreate(Seen.Refusal);
    }
    if (Seen.Device) {
        throw RecordingError("не удаётся создать файл «" + Full +
                             "»: запись пишется только в обычный файл, не в устройство и не в канал");
    }
    do {
        Temp = TemporaryName(Target);
        // Read back too: libtiff reads what it wrote.
        File = CreateNew(Temp, true);
    } while (File == NoFile && AlreadyExists(LastError()));
    if (File == NoFile) {
        const int reason = LastError();
        Temp.clear();
        // A folder closed to new files may still hold a file the process may write.
        if (!Seen.Writable) {
            throw cannotCreate(reason);
        }
        File = OpenExisting(Target, true, true);
        if (File == NoFile) {
            throw cannotCreate(LastError());
        }
    } else if (Seen.Exists && !Seen.Linked && !KeepFound(File, Seen)) {
        const RecordingError failure = WriteFailure(LastError());
        Close(File);
        Remove(Temp);
        throw failure;
    }
}

TemporaryWriter::~TemporaryWriter()
{
    if (File != NoFile) {
        Close(File);
    }
    if (!Placed && !Temp.empty()) {
        Remove(Temp);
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

void TemporaryWriter::Finish()
{
    Complete();
    Place(nullptr);
}

void TemporaryWriter::FinishWith(OutputFile& companion)
{
    Complete();
    Place(&companion);
}

std::int64_t TemporaryWriter::ReadBytes(void* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t got = ReadAt(File, static_cast<char*>(data) + done, size - done, Position);
        if (got < 0) {
            SystemError = LastError();
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
        Position += static_cast<std::uint64_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

bool TemporaryWriter::WriteBytes(const void* data, std::size_t size)
{
    if (!WriteAt(File, data, size, Position)) {
        SystemError = LastError();
        return false;
    }
    Position += size;
    return true;
}

std::int64_t TemporaryWriter::SeekTo(std::int64_t offset, int whence)
{
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<std::int64_t>(Position);
    } else if (whence == SEEK_END) {
        base = Size();
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (base < 0 || base + offset < 0) {
        return -1;
    }
    Position = static_cast<std::uint64_t>(base + offset);
    return base + offset;
}

std::int64_t TemporaryWriter::Size()
{
    const std::int64_t size = FileSize(File);
    if (size < 0) {
        SystemError = LastError();
    }
    return size;
}

RecordingError TemporaryWriter::WriteFailure(int reason, const std::string& note) const
{
    return RecordingError("не удаётся записать файл «" + Full + "»: " + RussianSystemReason(reason) + note);
}

void TemporaryWriter::Place(OutputFile* companion)
{
    // The bytes reach the disk before the file takes the target's place.
    const FileHandle file = File;
    File = NoFile;
    if (!Flush(file)) {
        const RecordingError failure = WriteFailure(LastError());
        Close(file);
        throw failure;
    }
    if (!Close(file)) {
        throw WriteFailure(LastError());
    }
    bool inPlace = Temp.empty();
    // With a companion, the earlier recording trades names with the new one, so that it can be
    // put back.
    bool swapped = false;
    if (!inPlace) {
        // Where the system has no such exchange (Windows), the new one simply replaces it.
        if (companion != nullptr && Seen.Exists && !Seen.Linked) {
            swapped = Exchange(Temp, Target);
        }
        // Every name of a linked file sees the new bytes; a file that may be written but not
        // replaced, as another's file in a shared folder, gets them the same way.
        if (!swapped && (Seen.Linked || !Replace(Temp, Target))) {
            if (!Seen.Linked && !Seen.Writable) {
                throw WriteFailure(LastError());
            }
            inPlace = true;
            if (const int reason = CopyIntoTarget()) {
                throw WriteFailure(reason, "; файл записывался поверх прежнего и остался неполным");
            }
            Remove(Temp);
        }
        if (!swapped) {
            Temp.clear();
        }
    }
    Placed = true;
    try {
        if (companion != nullptr) {
            companion->Finish();
        }
    } catch (const OutputError& error) {
        // Both files or neither: the recording goes back to what it was where it can.
        std::string note;
        if (inPlace) {
            note = "; запись «" + Full + "» уже записана поверх прежней";
        } else if (!Seen.Exists) {
            Remove(Target);
            note = "; новая запись «" + Full + "» удалена";
        } else if (swapped && Replace(Temp, Target)) {
            Temp.clear();
            note = "; прежняя запись «" + Full + "» оставлена";
        } else if (swapped) {
            // Not removed: it is the only copy of the earlier recording.
            note = "; запись «" + Full + "» уже заменена новой, прежняя осталась в «" + Temp.u8string() + "»";
        } else {
            note = "; запись «" + Full + "» уже заменена новой";
        }
        throw OutputError(error.what() + note);
    }
    // The earlier recording, kept until here.
    if (!Temp.empty()) {
        Remove(Temp);
    }
}

int TemporaryWriter::CopyIntoTarget()
{
    const FileHandle from = OpenExisting(Temp, false, true);
    if (from == NoFile) {
        return LastError();
    }
    const FileHandle to = OpenExisting(Target, true);
    int reason = to == NoFile ? LastError() : 0;
    std::string piece(1 << 20, '\0');
    for (std::uint64_t at = 0; reason == 0;) {
        const std::int64_t got = ReadAt(from, piece.data(), piece.size(), at);
        if (got < 0 || (got > 0 && !WriteAt(to, piece.data(), static_cast<std::size_t>(got), at)) ||
            (got == 0 && !Flush(to))) {
            reason = LastError();
        }
        if (got <= 0) {
            break;
        }
        at += static_cast<std::uint64_t>(got);
    }
    if (to != NoFile && !Close(to) && reason == 0) {
        reason = LastError();
    }
    Close(from);
    return reason;
}

} // namespace altavan
