#pragma once

// Pictures and videos of other programs' formats, encoded by FFmpeg's own encoders: grey
// gradients that differ from picture to picture and from frame to frame.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <fstream>
#include <string>

// Encodes `frames` gradients of 64 × 48 with the encoder `codec` in `pixels` (a grey or a YUV
// format, the grey in its first plane) and hands each packet to `put`; false on any failure.
template <class Put>
bool EncodeGradients(AVCodecID codec, AVPixelFormat pixels, int frames, int value, AVFormatContext* container, Put put)
{
    const AVCodec* encoder = avcodec_find_encoder(codec);
    AVCodecContext* context = encoder != nullptr ? avcodec_alloc_context3(encoder) : nullptr;
    if (context == nullptr) {
        return false;
    }
    context->width = 64;
    context->height = 48;
    context->pix_fmt = pixels;
    context->time_base = {1, 25};
    context->framerate = {25, 1};
    if (container != nullptr && (container->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool done = avcodec_open2(context, encoder, nullptr) >= 0;
    if (done && container != nullptr) {
        AVStream* stream = avformat_new_stream(container, nullptr);
        done = stream != nullptr && avcodec_parameters_from_context(stream->codecpar, context) >= 0;
        if (done) {
            stream->time_base = context->time_base;
            done = avformat_write_header(container, nullptr) >= 0;
        }
    }
    picture->format = pixels;
    picture->width = 64;
    picture->height = 48;
    done = done && av_frame_get_buffer(picture, 0) >= 0;
    const auto drain = [&] {
        while (done && avcodec_receive_packet(context, packet) == 0) {
            done = put(*context, *packet);
            av_packet_unref(packet);
        }
    };
    for (int i = 0; done && i < frames; ++i) {
        done = av_frame_make_writable(picture) >= 0;
        for (int plane = 0; done && plane < 3 && picture->data[plane] != nullptr; ++plane) {
            const bool luma = plane == 0;
            const int rows = luma ? 48 : 24;
            const int columns = luma ? 64 : 32;
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < columns; ++x) {
                    picture->data[plane][y * picture->linesize[plane] + x] =
                        static_cast<uint8_t>(luma ? 16 + (x + y + value + 4 * i) % 200 : 128);
                }
            }
        }
        picture->pts = i;
        done = done && avcodec_send_frame(context, picture) >= 0;
        drain();
    }
    if (done) {
        avcodec_send_frame(context, nullptr);
        drain();
    }
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&context);
    return done;
}

// One picture file: PNG (AV_CODEC_ID_PNG), JPEG (AV_CODEC_ID_MJPEG) or BMP (AV_CODEC_ID_BMP).
inline bool EncodePicture(const std::string& path, AVCodecID codec, int value)
{
    const AVPixelFormat pixels = codec == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_GRAY8;
    std::ofstream out(path, std::ios::binary);
    return EncodeGradients(codec, pixels, 1, value, nullptr, [&](AVCodecContext&, AVPacket& packet) {
               out.write(reinterpret_cast<const char*>(packet.data), packet.size);
               return bool(out);
           }) &&
           bool(out.flush());
}

// An MPEG-1 video of `frames` frames at 25 frames/s in the container `muxer` ("mpeg": a program
// stream, as .mpg files are).
inline bool EncodeMpegVideo(const std::string& path, const char* muxer, int frames)
{
    AVFormatContext* container = nullptr;
    if (avformat_alloc_output_context2(&container, nullptr, muxer, path.c_str()) < 0) {
        return false;
    }
    bool done = avio_open(&container->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    done = done && EncodeGradients(AV_CODEC_ID_MPEG1VIDEO, AV_PIX_FMT_YUV420P, frames, 0, container,
                                   [&](AVCodecContext& context, AVPacket& packet) {
                                       av_packet_rescale_ts(&packet, context.time_base, container->streams[0]->time_base);
                                       packet.stream_index = 0;
                                       return av_interleaved_write_frame(container, &packet) >= 0;
                                   });
    done = done && av_write_trailer(container) >= 0;
    avio_closep(&container->pb);
    avformat_free_context(container);
    return done;
}
