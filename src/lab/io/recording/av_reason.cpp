// FFmpeg's failures worded in Russian.

#include "lab/io/recording/av_reason.h"

#include "lab/io/system_reason.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

namespace altavan {

std::string AvReason(int code)
{
    switch (code) {
    case AVERROR_INVALIDDATA:
        return "данные повреждены или не того формата";
    case AVERROR_EOF:
        return "файл кончается раньше, чем должен";
    case AVERROR_PATCHWELCOME:
        return "эта разновидность формата библиотекой FFmpeg не поддерживается";
    case AVERROR_DECODER_NOT_FOUND:
        return "нет декодера для этого кодека";
    case AVERROR_ENCODER_NOT_FOUND:
        return "нет кодировщика для этого кодека";
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
        return "формат файла не поддерживается";
    case AVERROR_STREAM_NOT_FOUND:
        return "в файле нет нужного потока";
    case AVERROR_BUG:
    case AVERROR_BUG2:
        return "внутренняя ошибка библиотеки FFmpeg";
    case AVERROR(ENOMEM):
        return "не хватает памяти";
    case AVERROR(EINVAL):
        return "недопустимые параметры видео";
    case AVERROR(ENOSYS):
        return "операция не поддерживается";
    // The system's errors that RussianSystemReason words.
    case AVERROR(ENOENT):
    case AVERROR(EACCES):
    case AVERROR(EPERM):
    case AVERROR(EISDIR):
    case AVERROR(ENOSPC):
    case AVERROR(EROFS):
    case AVERROR(EFBIG):
    case AVERROR(EIO):
    case AVERROR(EMFILE):
    case AVERROR(ENFILE):
        return RussianSystemReason(AVUNERROR(code));
    default:
        return "ошибка библиотеки FFmpeg: код " + std::to_string(code);
    }
}

} // namespace altavan
