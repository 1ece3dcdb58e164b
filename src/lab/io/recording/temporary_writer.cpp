#include "lab/io/recording/temporary_writer.h"

#include "lab/io/output_file.h"
#include "lab/io/system_reason.h"
#include "results/safe_save.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace altavan {

namespace {

// Makes a file that must not exist yet, to write and read back (libtiff reads what it wrote).
FileHandle CreateNewToUpdate(const std::filesystem::path& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

} // namespace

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
        File = CreateNewToUpdate(Temp);
    } while (File == NoFile && AlreadyExists(LastError()));
    if (File == NoFile) {
        const int reason = LastError();
        Temp.clear();
        // A folder closed to new files may still hold a file the process may write.
        if (!Seen.Writable) {
            throw cannotCreate(reason);
        }
        File = ::open(Target.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
        if (File == NoFile) {
            throw cannotCreate(LastError());
        }
    } else if (Seen.Exists && !Seen.Linked && !KeepFound(File, Seen)) {
        const RecordingError failure = WriteFailure();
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

RecordingError TemporaryWriter::WriteFailure(const std::string& note) const
{
    return RecordingError("не удаётся записать файл «" + Full + "»: " + RussianSystemReason(LastError()) + note);
}

void TemporaryWriter::Place(OutputFile* companion)
{
    // The bytes reach the disk before the file takes the target's place.
    const FileHandle file = File;
    File = NoFile;
    if (!Flush(file)) {
        const RecordingError failure = WriteFailure();
        Close(file);
        throw failure;
    }
    if (!Close(file)) {
        throw WriteFailure();
    }
    bool inPlace = Temp.empty();
    // With a companion, the earlier recording trades names with the new one, so that it can be
    // put back.
    bool swapped = false;
    if (!inPlace) {
        if (companion != nullptr && Seen.Exists && !Seen.Linked) {
            swapped = ::renameat2(AT_FDCWD, Temp.c_str(), AT_FDCWD, Target.c_str(), RENAME_EXCHANGE) == 0;
        }
        // Every name of a linked file sees the new bytes; a file that may be written but not
        // replaced, as another's file in a shared folder, gets them the same way.
        if (!swapped && (Seen.Linked || !Replace(Temp, Target))) {
            const int reason = LastError();
            if (!Seen.Linked && !Seen.Writable) {
                throw RecordingError(Path + ": " + RussianSystemReason(reason));
            }
            inPlace = true;
            if (!CopyIntoTarget()) {
                throw WriteFailure("; файл записывался поверх прежнего и остался неполным");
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

bool TemporaryWriter::CopyIntoTarget()
{
    const int from = ::open(Temp.c_str(), O_RDONLY | O_CLOEXEC);
    const FileHandle to = from < 0 ? NoFile : OpenExisting(Target, true);
    bool copied = to != NoFile;
    std::string piece;
    while (copied) {
        piece.resize(1 << 20);
        const ssize_t got = ::read(from, piece.data(), piece.size());
        if (got <= 0) {
            copied = got == 0 && Flush(to);
            break;
        }
        piece.resize(static_cast<std::size_t>(got));
        copied = WriteAll(to, piece);
    }
    int reason = errno;
    if (to != NoFile && !Close(to) && copied) {
        copied = false;
        reason = errno;
    }
    if (from >= 0) {
        ::close(from);
    }
    errno = reason;
    return copied;
}

} // namespace altavan
