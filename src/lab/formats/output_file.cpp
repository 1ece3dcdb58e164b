#include "lab/formats/output_file.h"

#include "lab/formats/system_reason.h"
#include "results/safe_save.h"

#include <cerrno>
#include <cstdio>

namespace altavan {

namespace {

// Bytes gathered before each write to the system.
constexpr std::size_t BufferSize = 1 << 20;

// The error of a failed write to standard output; a reader that went away (`| head`) is named.
OutputError StandardOutputError(int reason)
{
    if (reason == EPIPE) {
        return OutputError("стандартный вывод закрыт: программа, читавшая его, завершилась раньше");
    }
    return OutputError("не удаётся записать в стандартный вывод: " + RussianSystemReason(reason));
}

} // namespace

OutputFile::OutputFile(const std::string& name) : Name(name)
{
    Buffer.reserve(BufferSize + BufferSize / 4);
    if (name == "-") {
        ToStandardOutput = true;
        Open = true;
        return;
    }
    Target = SaveTarget(name);
    const Found found = Inspect(Target);
    if (found.Refusal != 0) {
        throw OutputError("не удаётся создать файл «" + Target.u8string() + "»: " + RussianSystemReason(found.Refusal));
    }
    if (found.Device) {
        // A new file in a device's place would remove the device.
        File = OpenExisting(Target, false);
    } else {
        do {
            Temp = TemporaryName(Target);
            File = CreateNew(Temp);
        } while (File == NoFile && AlreadyExists(LastError()));
        if (File != NoFile && found.Exists && !KeepFound(File, found)) {
            const int reason = LastError();
            Close(File);
            Remove(Temp);
            throw OutputError("не удаётся создать файл «" + Target.u8string() + "»: " + RussianSystemReason(reason));
        }
    }
    if (File == NoFile) {
        throw Failure("не удаётся создать файл «" + Target.u8string() + "»");
    }
    Open = true;
}

OutputFile::~OutputFile()
{
    Abandon();
}

void OutputFile::Write(std::string_view bytes)
{
    Buffer.append(bytes);
    if (Buffer.size() >= BufferSize) {
        Drain();
    }
}

void OutputFile::Drain()
{
    if (Buffer.empty()) {
        return;
    }
    if (ToStandardOutput) {
        if (std::fwrite(Buffer.data(), 1, Buffer.size(), stdout) != Buffer.size()) {
            throw StandardOutputError(errno);
        }
    } else if (!WriteAll(File, Buffer)) {
        const OutputError error = Failure("не удаётся записать файл «" + Target.u8string() + "»");
        Abandon();
        throw error;
    }
    Buffer.clear();
}

void OutputFile::Finish()
{
    if (!Open) {
        return;
    }
    Drain();
    if (ToStandardOutput) {
        Open = false;
        if (std::fflush(stdout) != 0) {
            throw StandardOutputError(errno);
        }
        return;
    }
    const bool device = Temp.empty();
    if (!device && !Flush(File)) {
        const OutputError error = Failure("не удаётся записать файл «" + Target.u8string() + "»");
        Abandon();
        throw error;
    }
    const FileHandle file = File;
    File = NoFile;
    if (!Close(file)) {
        const OutputError error = Failure("не удаётся записать файл «" + Target.u8string() + "»");
        Abandon();
        throw error;
    }
    if (!device && !Replace(Temp, Target)) {
        const OutputError error = Failure("не удаётся создать файл «" + Target.u8string() + "»");
        Abandon();
        throw error;
    }
    Open = false;
}

void OutputFile::Abandon()
{
    if (!Open) {
        return;
    }
    Open = false;
    Buffer.clear();
    if (File != NoFile) {
        Close(File);
        File = NoFile;
    }
    if (!Temp.empty()) {
        Remove(Temp);
    }
}

OutputError OutputFile::Failure(const std::string& what) const
{
    return OutputError(what + ": " + RussianSystemReason(LastError()));
}

} // namespace altavan
