// Pictures decoded by FFmpeg's decoders, each file sent whole as one packet, and turned grey as
// the video reader turns them.

#include "lab/io/recording/picture_decoders.h"

#include "lab/io/recording/av_reason.h"
#include "lab/io/system_reason.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace altavan {

struct PictureDecoders::Kept {
    ~Kept()
    {
        sws_freeContext(Scaler);
        av_frame_free(&Decoded);
        av_packet_free(&Packet);
    }

    AVPacket* Packet = av_packet_alloc();
    AVFrame* Decoded = av_frame_alloc();
    SwsContext* Scaler = nullptr;
    std::vector<uint8_t> Converted;
};

PictureDecoders::PictureDecoders()
    : Decoders(std::make_unique<Kept>())
{
    if (Decoders->Packet == nullptr || Decoders->Decoded == nullptr) {
        throw RecordingError(RussianSystemReason(ENOMEM));
    }
}

PictureDecoders::~PictureDecoders() = default;

namespace {

// A picture decoded already: its one frame.
class DecodedPicture : public RecordingReader {
public:
    DecodedPicture(RecordingInfo info, Frame frame)
        : Information(std::move(info)), Picture(std::move(frame))
    {
    }

    const RecordingInfo& Info() const override { return Information; }

    bool Next(Frame& frame) override
    {
        if (Given) {
            return false;
        }
        Given = true;
        frame = std::move(Picture);
        frame.Index = 0;
        return true;
    }

private:
    RecordingInfo Information;
    Frame Picture;
    bool Given = false;
};

// Reads `file` whole and decodes it by a decoder of `codecId`.
std::unique_ptr<RecordingReader> DecodePicture(InputFile file, PictureDecoders& decoders, AVCodecID codecId)
{
    PictureDecoders::Kept& kept = decoders.State();
    const std::string& path = file.Name();
    const auto fail = [&](const std::string& reason) {
        if (file.StopAsked()) {
            throw RecordingStopped();
        }
        throw RecordingError(path + reason);
    };

    // A decoder of its own for each picture: FFmpeg's PNG decoder keeps the previous picture's
    // last row for the first row's filter, and the JPEG decoder a previous picture's tables, so
    // one kept across files would not give each picture as read alone. Opening one costs little;
    // probing the file as a video and decoding it twice, as opening it alone does, costs much.
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_decoder(codecId);
    if (codec == nullptr) {
        fail(std::string(": кодек «") + avcodec_get_name(codecId) + "» не поддерживается");
    }
    const std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> opened(
        avcodec_alloc_context3(codec), [](AVCodecContext* context) { avcodec_free_context(&context); });
    AVCodecContext* decoder = opened.get();
    if (decoder == nullptr) {
        fail(": " + RussianSystemReason(ENOMEM));
    }
    // One picture at a time: a decoder's threads would only wait for the next.
    decoder->thread_count = 1;
    if (const int status = avcodec_open2(decoder, codec, nullptr); status < 0) {
        fail(": изображение не декодируется: " + AvReason(status));
    }

    if (file.Size() > static_cast<std::uint64_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
        fail(PictureDamaged);
    }
    AVPacket* packet = kept.Packet;
    if (av_new_packet(packet, static_cast<int>(file.Size())) < 0) {
        fail(": " + RussianSystemReason(ENOMEM));
    }
    const int64_t read = file.ReadAt(0, packet->data, static_cast<std::size_t>(packet->size));
    if (read < 0) {
        av_packet_unref(packet);
        fail(": " + file.Reason());
    }
    packet->size = static_cast<int>(read);
    const int sent = avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    AVFrame* decoded = kept.Decoded;
    int received = sent < 0 ? sent : avcodec_receive_frame(decoder, decoded);
    if (received == AVERROR(EAGAIN)) {
        avcodec_send_packet(decoder, nullptr);
        received = avcodec_receive_frame(decoder, decoded);
    }
    // A picture the decoder had to patch up, or dropped without a word, is no measurement.
    if (received == 0 && ((decoded->flags & AV_FRAME_FLAG_CORRUPT) != 0 || decoded->decode_error_flags != 0)) {
        received = AVERROR_INVALIDDATA;
    }
    if (received == AVERROR_EOF || received == AVERROR(EAGAIN) || received == AVERROR_INVALIDDATA ||
        (received == 0 && (decoded->width <= 0 || decoded->height <= 0))) {
        av_frame_unref(decoded);
        fail(PictureDamaged);
    }
    if (received < 0) {
        fail(": изображение не декодируется: " + AvReason(received));
    }

    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(decoded->format));
    RecordingInfo info;
    info.Kind = "изображения";
    info.Width = decoded->width;
    info.Height = decoded->height;
    info.BitDepth = pixels != nullptr && pixels->comp[0].depth > 8 ? 16 : 8;
    info.Frames = 1;
    Frame frame;
    const bool grey = DecodedToGrey(*decoded, info.BitDepth, decoders.Channel, kept.Scaler, kept.Converted, frame);
    const std::string format = pixels != nullptr ? pixels->name : "?";
    av_frame_unref(decoded);
    if (!grey) {
        fail(": формат кадра «" + format + "» не переводится в серый");
    }
    return std::make_unique<DecodedPicture>(std::move(info), std::move(frame));
}

} // namespace

std::unique_ptr<RecordingReader> OpenPngPicture(InputFile file, PictureDecoders& decoders)
{
    return DecodePicture(std::move(file), decoders, AV_CODEC_ID_PNG);
}

std::unique_ptr<RecordingReader> OpenJpegPicture(InputFile file, PictureDecoders& decoders)
{
    return DecodePicture(std::move(file), decoders, AV_CODEC_ID_MJPEG);
}

std::unique_ptr<RecordingReader> OpenBmpPicture(InputFile file, PictureDecoders& decoders)
{
    return DecodePicture(std::move(file), decoders, AV_CODEC_ID_BMP);
}

} // namespace altavan
