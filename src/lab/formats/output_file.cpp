#include "lab/formats/output_file.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstdio>

namespace altavan {

namespace {

// Bytes gathered before each write to the system.
constexpr std::size_t BufferSize = 1 << 20;

} // namespace

OutputFile::OutputFile(const std::string& name)
{
    Buffer.reserve(BufferSize + BufferSize / 4);
    if (name != "-") {
        try {
            Stream = std::make_unique<SaveStream>(name);
        } catch (const CreateFileError& error) {
            throw OutputError(error.what());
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
            throw OutputError("Cannot write to standard output. " + SystemReason(errno));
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
            throw OutputError("Cannot write to standard output. " + SystemReason(errno));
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
    std::string message = "Cannot write file \"" + Stream->FullPath() + "\". " + SystemReason(Stream->Reason());
    if (Stream->TargetCutShort()) {
        message += ". Файл записывался поверх прежнего и остался неполным";
    }
    return OutputError(message);
}

} // namespace altavan
