// FFmpeg's failures worded in Russian, and decoded pictures turned grey.

#include "lab/io/recording/av_reason.h"

#include "lab/io/system_reason.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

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

namespace {

// Whether pixels of `format` have colours (more than a grey and an alpha).
bool IsColour(AVPixelFormat format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor != nullptr && descriptor->nb_components > 2;
}

} // namespace

bool DecodedToGrey(const AVFrame& decoded, int bitDepth, ColourChannel channel, SwsContext*& scaler,
                   std::vector<uint8_t>& converted, Frame& frame)
{
    const bool deep = bitDepth > 8;
    const auto format = static_cast<AVPixelFormat>(decoded.format);
    const bool oneChannel = channel != ColourChannel::Luma && IsColour(format);
    // One channel is taken from RGB of the frame's depth; luma is FFmpeg's own grey.
    const AVPixelFormat target = oneChannel ? (deep ? AV_PIX_FMT_RGB48 : AV_PIX_FMT_RGB24)
                                            : (deep ? AV_PIX_FMT_GRAY16 : AV_PIX_FMT_GRAY8);
    const int samples = oneChannel ? 3 : 1;
    const int width = decoded.width;
    const int height = decoded.height;
    const uint8_t* data = decoded.data[0];
    int stride = decoded.linesize[0];
    if (format != target) {
        scaler = sws_getCachedContext(scaler, width, height, format, width, height, target, SWS_POINT, nullptr, nullptr,
                                      nullptr);
        if (scaler == nullptr) {
            return false;
        }
        // Rows padded to whole vectors: libswscale writes its vectors whole, past a row's end.
        stride = (width * samples * (deep ? 2 : 1) + 63) / 64 * 64;
        converted.resize(static_cast<std::size_t>(stride) * height);
        uint8_t* planes[4] = {converted.data(), nullptr, nullptr, nullptr};
        int strides[4] = {stride, 0, 0, 0};
        sws_scale(scaler, decoded.data, decoded.linesize, 0, height, planes, strides);
        data = converted.data();
    }
    const std::size_t first = channel == ColourChannel::Green ? 1 : channel == ColourChannel::Blue ? 2 : 0;
    const std::size_t offset = oneChannel ? first : 0;
    frame.Width = width;
    frame.Height = height;
    frame.BitDepth = bitDepth;
    frame.Pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        uint16_t* out = frame.Pixels.data() + static_cast<std::size_t>(y) * width;
        if (!oneChannel && deep) {
            std::memcpy(out, row, static_cast<std::size_t>(width) * 2);
        } else if (!oneChannel) {
            std::copy(row, row + width, out);
        } else {
            for (int x = 0; x < width; ++x) {
                const std::size_t at = static_cast<std::size_t>(x) * 3 + offset;
                if (deep) {
                    std::memcpy(&out[x], row + at * 2, 2);
                } else {
                    out[x] = row[at];
                }
            }
        }
    }
    return true;
}

} // namespace altavan
