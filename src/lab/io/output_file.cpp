#include "lab/io/output_file.h"

#include "lab/io/system_reason.h"
#include "platform/errors.h"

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

OutputFile::OutputFile(const std::string& name)
{
    Buffer.reserve(BufferSize + BufferSize / 4);
    if (name != "-") {
        try {
            Stream = std::make_unique<SaveStream>(name);
        } catch (const CreateFileError& error) {
            throw OutputError("не удаётся создать файл «" + error.FullPath + "»: " + RussianSystemReason(error.Reason));
        }
    }
    Open = true;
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
    if (!Stream) {
        if (std::fwrite(Buffer.data(), 1, Buffer.size(), stdout) != Buffer.size()) {
            throw StandardOutputError(errno);
        }
    } else if (!Stream->Write(Buffer)) {
        Open = false;
        throw Failure();
    }
    Buffer.clear();
}

void OutputFile::Finish()
{
    if (!Open) {
        return;
    }
    Drain();
    Open = false;
    if (!Stream) {
        if (std::fflush(stdout) != 0) {
            throw StandardOutputError(errno);
        }
        return;
    }
    if (!Stream->Finish()) {
        throw Failure();
    }
}

void OutputFile::Abandon()
{
    Open = false;
    Buffer.clear();
    if (Stream) {
        Stream->Abandon();
    }
}

OutputError OutputFile::Failure() const
{
    std::string message = "не удаётся записать файл «" + Stream->FullPath() + "»: " + RussianSystemReason(Stream->Reason());
    if (Stream->TargetCutShort()) {
        message += "; файл записывался поверх прежнего и остался неполным";
    }
    return OutputError(message);
}

} // namespace altavan
