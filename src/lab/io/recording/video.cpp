// Videos and single pictures with FFmpeg's libraries: decoded frame by frame and turned grey by
// libswscale; written as lossless FFV1.

#include "lab/io/recording/video.h"

#include "lab/io/input_file.h"
#include "lab/io/recording/av_reason.h"
#include "lab/io/recording/frame_budget.h"
#include "lab/io/recording/temporary_writer.h"
#include "lab/io/system_reason.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace altavan {

namespace {

// The end of the file that its container declares at its start: RIFF's size for AVI, the
// Segment's for Matroska and WebM; -1 where it declares none or an unknown one.
int64_t DeclaredEnd(const unsigned char* bytes, int64_t count)
{
    if (count >= 12 && std::memcmp(bytes, "RIFF", 4) == 0) {
        return 8 + (int64_t{bytes[4]} | int64_t{bytes[5]} << 8 | int64_t{bytes[6]} << 16 | int64_t{bytes[7]} << 24);
    }
    // EBML's elements: an ID, then a size of 1 to 8 bytes whose first byte's leading zeros give
    // its length; all bits set is a size not known (a file written as a stream).
    int64_t at = 4;
    const auto size = [&]() -> int64_t {
        if (at >= count || bytes[at] == 0) {
            return -1;
        }
        int length = 1;
        while ((bytes[at] & (0x80 >> (length - 1))) == 0) {
            ++length;
        }
        if (at + length > count) {
            return -1;
        }
        uint64_t value = bytes[at] & (0xFF >> length);
        bool unknown = value == (0xFFu >> length);
        for (int i = 1; i < length; ++i) {
            value = value << 8 | bytes[at + i];
            unknown = unknown && bytes[at + i] == 0xFF;
        }
        at += length;
        return unknown || value > (uint64_t{1} << 56) ? -1 : static_cast<int64_t>(value);
    };
    if (count < 4 || std::memcmp(bytes, "\x1A\x45\xDF\xA3", 4) != 0) {
        return -1;
    }
    const int64_t header = size();
    if (header < 0 || (at += header) + 4 > count || std::memcmp(bytes + at, "\x18\x53\x80\x67", 4) != 0) {
        return -1;
    }
    at += 4;
    const int64_t segment = size();
    return segment < 0 ? -1 : at + segment;
}

// The pictures FFmpeg reads one per file, which the readers treat as pictures, not videos.
bool IsPictureFormat(const AVInputFormat* format)
{
    const std::string name = format->name;
    return name == "image2" || name.find("_pipe") != std::string::npos;
}

// A file opened by us and handed to FFmpeg to read, so that FFmpeg never parses a name: a file
// called "pipe:0.png" or "concat:a|b" is that file, not a protocol.
class OwnFile {
public:
    // Reads `file`, which the registry opened; raises RecordingError naming it.
    explicit OwnFile(InputFile file)
        : Source(std::move(file))
    {
        constexpr int BufferBytes = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(BufferBytes));
        if (buffer != nullptr) {
            Context = avio_alloc_context(buffer, BufferBytes, 0, this, &OwnFile::Read, nullptr, &OwnFile::Seek);
        }
        if (Context == nullptr) {
            av_free(buffer);
            throw RecordingError(Source.Name() + ": " + RussianSystemReason(ENOMEM));
        }
    }
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    // The format's context that used this file must be freed first.
    ~OwnFile()
    {
        av_freep(&Context->buffer);
        avio_context_free(&Context);
    }

    // Whether the file being read was asked to stop.
    bool StopAsked() const { return Source.StopAsked(); }

    AVIOContext* Context = nullptr;

private:
    static int Read(void* opaque, uint8_t* buffer, int size)
    {
        InputFile& source = static_cast<OwnFile*>(opaque)->Source;
        const int64_t read = source.Read(buffer, static_cast<std::size_t>(size));
        return read > 0 ? static_cast<int>(read)
               : read == 0 ? AVERROR_EOF
               : source.StopAsked() ? AVERROR_EXIT
                                    : AVERROR(source.Error());
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        InputFile& source = static_cast<OwnFile*>(opaque)->Source;
        if ((whence & AVSEEK_SIZE) != 0) {
            return static_cast<int64_t>(source.Size());
        }
        const int64_t position = source.Seek(offset, whence & ~AVSEEK_FORCE);
        return position < 0 ? AVERROR(EINVAL) : position;
    }

    InputFile Source;
};

// The least that reading a frame holds, in bytes per pixel: the frame and one byte a pixel decoded.
constexpr double LeastReadingPerPixel = sizeof(uint16_t) + 1;

class VideoReader : public RecordingReader {
public:
    explicit VideoReader(const std::string& path)
        : Path(path)
    {
    }

    // Opens the decoder of `file`; the destructor frees what was opened when this raises.
    void Open(InputFile file)
    {
        const std::string& path = Path;
        av_log_set_level(AV_LOG_QUIET);
        // No single allocation of FFmpeg's beyond the budget, whatever a file's header declares
        // (a container's tables sized by a count it gives).
        av_max_alloc(static_cast<std::size_t>(FrameMemoryBudget));
        Input = std::make_unique<OwnFile>(std::move(file));
        Format = avformat_alloc_context();
        if (Format == nullptr) {
            Fail(path + ": " + RussianSystemReason(ENOMEM));
        }
        Format->pb = Input->Context;
        // A stop breaks FFmpeg's own loops over the file as well as the reads.
        Format->interrupt_callback.callback = [](void* input) { return static_cast<OwnFile*>(input)->StopAsked() ? 1 : 0; };
        Format->interrupt_callback.opaque = Input.get();
        // Nothing else is opened either: no file a playlist or a list of files names.
        Format->io_open = [](AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
            return AVERROR(EPERM);
        };
        // The name is FFmpeg's hint of the format by its extension only.
        if (const int status = avformat_open_input(&Format, path.c_str(), nullptr, nullptr); status < 0) {
            Fail(path + ": не открывается как видео или изображение: " + AvReason(status));
        }
        // A text or other file that FFmpeg takes for animated text art is no recording.
        if (std::string(Format->iformat->name) == "tty") {
            Fail(path + ": не видео и не изображение");
        }
        Picture = IsPictureFormat(Format->iformat);
        FindStreamInfo();
        Stream = av_find_best_stream(Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (Stream < 0) {
            Fail(path + ": в файле нет видео");
        }
        const AVStream* stream = Format->streams[Stream];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (codec == nullptr) {
            Fail(path + ": кодек «" + avcodec_get_name(stream->codecpar->codec_id) +
                                 "» не поддерживается");
        }
        Decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(Decoder, stream->codecpar);
        Decoder->thread_count = 0;
        Decoder->max_pixels = MostFramePixels(LeastReadingPerPixel);
        // Decoding threads that each hold a picture of their own (FFmpeg starts one more than the
        // cores, at most 16) only where the budget has room for them; else threads within a picture.
        const int frameThreads =
            (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) != 0 ? std::min(av_cpu_count() + 1, 16) : 0;
        if (Decoder->width > 0 && Decoder->height > 0 &&
            ThreadsWithinBudget(Decoder->width, Decoder->height, ReadingBytes(Decoder->pix_fmt, frameThreads), {},
                                1) == 0) {
            Decoder->thread_type = FF_THREAD_SLICE;
        }
        if (const int status = avcodec_open2(Decoder, codec, nullptr); status < 0) {
            Fail(path + ": видео не декодируется: " + AvReason(status));
        }
        Picture = IsPictureFormat(Format->iformat);
        // FFmpeg learns the size by decoding the start: none means the start does not decode.
        if (Decoder->width <= 0 || Decoder->height <= 0) {
            Fail(path + (Picture ? PictureDamaged : ": видео повреждено — его первый кадр не декодируется"));
        }
        const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(Decoder->pix_fmt);
        const bool deep = pixels != nullptr && pixels->comp[0].depth > 8;
        Information.ReadingBytes = static_cast<int64_t>(ReadingBytes(
            Decoder->pix_fmt, (Decoder->active_thread_type & FF_THREAD_FRAME) != 0 ? Decoder->thread_count : 0));
        CheckFrameMemory(path, Decoder->width, Decoder->height, double(Information.ReadingBytes));
        Information.Kind = Picture ? "изображения" : "видео";
        Information.Width = Decoder->width;
        Information.Height = Decoder->height;
        Information.BitDepth = deep ? 16 : 8;
        // The container's nominal rate, unless it is only a fine time base beside a much lower
        // average (a variable rate); the average counts one frame's duration too few in a short
        // video with delayed frames.
        AVRational rate = stream->r_frame_rate;
        const AVRational average = stream->avg_frame_rate;
        const bool nominal = rate.num > 0 && rate.den > 0;
        if (!nominal || (average.num > 0 && average.den > 0 && av_q2d(rate) > 2 * av_q2d(average))) {
            rate = average;
        }
        if (!Picture && rate.num > 0 && rate.den > 0) {
            Information.FrameIntervalS = av_q2d(av_inv_q(rate));
            Information.IntervalIsPlaybackRate = true;
        }
        Information.Frames = Picture ? 1 : FrameCount(*stream, rate);
        Packet = av_packet_alloc();
        Decoded = av_frame_alloc();
    }

    // Reads the streams' first packets for what the container does not say. A stream that
    // declares frames too large for the budget is refused before any is decoded, and no decoder
    // opened meanwhile allocates a picture larger than the budget could ever hold.
    void FindStreamInfo()
    {
        for (unsigned i = 0; i < Format->nb_streams; ++i) {
            const AVStream* stream = Format->streams[i];
            const AVCodecParameters* declared = stream->codecpar;
            if (declared->codec_type == AVMEDIA_TYPE_VIDEO &&
                (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 && declared->width > 0 &&
                declared->height > 0) {
                CheckFrameMemory(Path, declared->width, declared->height,
                                 double(declared->width) * declared->height * LeastReadingPerPixel);
            }
        }
        std::vector<AVDictionary*> options(Format->nb_streams, nullptr);
        for (AVDictionary*& option : options) {
            av_dict_set_int(&option, "max_pixels", MostFramePixels(LeastReadingPerPixel), 0);
        }
        const int status = avformat_find_stream_info(Format, options.empty() ? nullptr : options.data());
        for (AVDictionary*& option : options) {
            av_dict_free(&option);
        }
        if (status < 0) {
            Fail(Path + ": не удалось прочитать видео: " + AvReason(status));
        }
    }

    // The bytes reading holds for frames of the stream's size decoded as `format` on
    // `frameThreads` threads of pictures of their own: pictures' worth for the one given, the one
    // being decoded, the decoder's spare one and the packet, one per thread, and the references
    // (none in a picture; FFV1 keeps the last one; codecs predicting from other frames up to 16,
    // and the frames held back for reordering); then the conversion to grey and the frame.
    double ReadingBytes(AVPixelFormat format, int frameThreads) const
    {
        const double pixels = double(Decoder->width) * Decoder->height;
        const int picture = av_image_get_buffer_size(format, Decoder->width, Decoder->height, 1);
        // A format not known yet: as many bytes as four samples of 16 bits.
        const double decoded = picture > 0 ? picture : pixels * 8;
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(Decoder->codec_id);
        const bool intra = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
        const int references = intra || Picture                       ? 0
                               : Decoder->codec_id == AV_CODEC_ID_FFV1 ? 1
                                                                       : 16 + std::max(0, Decoder->has_b_frames);
        const int pictures = 4 + frameThreads + references;
        const bool grey = format == AV_PIX_FMT_GRAY8 || format == AV_PIX_FMT_GRAY16;
        return decoded * pictures + (grey ? 0 : pixels * sizeof(uint16_t)) + pixels * sizeof(uint16_t);
    }

    // The frames the stream counts, or else as many as its duration holds at `rate`, as
    // Matroska gives no count; -1 where neither is known or the duration is only a guess from
    // the bit rate.
    int64_t FrameCount(const AVStream& stream, AVRational rate) const
    {
        if (stream.nb_frames > 0) {
            return stream.nb_frames;
        }
        if (rate.num <= 0 || rate.den <= 0 || Format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
            return -1;
        }
        double seconds = 0;
        if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
            seconds = double(stream.duration) * av_q2d(stream.time_base);
        } else if (Format->duration != AV_NOPTS_VALUE && Format->duration > 0) {
            seconds = double(Format->duration) / AV_TIME_BASE;
        }
        const double frames = std::round(seconds * av_q2d(rate));
        return frames >= 1 && frames < 1e12 ? static_cast<int64_t>(frames) : -1;
    }

    ~VideoReader() override
    {
        sws_freeContext(Scaler);
        av_frame_free(&Decoded);
        av_packet_free(&Packet);
        avcodec_free_context(&Decoder);
        avformat_close_input(&Format);
        Input.reset();
    }

    const RecordingInfo& Info() const override { return Information; }

    RecordingGaps Gaps() const override { return Left; }

    bool Next(Frame& frame) override
    {
        if (Input->StopAsked()) {
            throw RecordingStopped();
        }
        while (true) {
            const int received = avcodec_receive_frame(Decoder, Decoded);
            if (received == 0) {
                // A frame the decoder had to patch up is no measurement.
                const bool whole = (Decoded->flags & AV_FRAME_FLAG_CORRUPT) == 0 && Decoded->decode_error_flags == 0;
                if (whole) {
                    ToGrey(frame);
                }
                av_frame_unref(Decoded);
                if (!whole) {
                    Undecoded(AVERROR_INVALIDDATA);
                    continue;
                }
                frame.Index = Read++;
                return true;
            }
            if (received == AVERROR_EOF || (received == AVERROR(EAGAIN) && Drained)) {
                // A decoder may drop a picture it cannot decode without a word.
                if (Picture && Read == 0) {
                    Fail(Path + PictureDamaged);
                }
                CheckEnd();
                return false;
            }
            if (received != AVERROR(EAGAIN)) {
                Undecoded(received);
                continue;
            }
            Feed();
        }
    }

private:
    // Raises RecordingError with `message`, or RecordingStopped where a stop made the call fail.
    [[noreturn]] void Fail(const std::string& message) const
    {
        if (Input != nullptr && Input->StopAsked()) {
            throw RecordingStopped();
        }
        throw RecordingError(message);
    }

    // Gives the decoder the stream's next packet, or the end. A packet read short (the file ends
    // inside it) or damaged is not decoded but counted as a frame left out.
    void Feed()
    {
        while (true) {
            const int status = av_read_frame(Format, Packet);
            // A stop fails the read as the file's end would: it is no cut.
            if (status < 0 && Input->StopAsked()) {
                throw RecordingStopped();
            }
            // A demuxer that stumbles at the file's end has met a file cut short.
            if (status == AVERROR_EOF || (status < 0 && avio_feof(Format->pb))) {
                Left.Cut = Left.Cut || status != AVERROR_EOF;
                avcodec_send_packet(Decoder, nullptr);
                Drained = true;
                return;
            }
            if (status < 0) {
                Fail(Path + ": файл не читается после кадра " + std::to_string(Read) + ": " +
                                     AvReason(status));
            }
            const bool ours = Packet->stream_index == Stream;
            const bool damaged = ours && (Packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            const int sent = ours && !damaged ? avcodec_send_packet(Decoder, Packet) : 0;
            av_packet_unref(Packet);
            // Read short: the file ends inside this frame.
            if (damaged && avio_feof(Format->pb) && !Picture) {
                Left.Cut = true;
                ++Read;
                return;
            }
            if (damaged) {
                Undecoded(AVERROR_INVALIDDATA);
                return;
            }
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                Undecoded(sent);
            }
            if (ours) {
                return;
            }
        }
    }

    // A frame that did not decode: damaged data in a video leaves it out, counted, and the
    // frames after it keep their numbers; a damaged picture, or any other failure, is an error.
    void Undecoded(int status)
    {
        if (status == AVERROR_INVALIDDATA && Picture) {
            Fail(Path + PictureDamaged);
        }
        if (status != AVERROR_INVALIDDATA) {
            Fail(Path + (Picture ? ": изображение" : ": кадр " + std::to_string(Read + 1)) +
                                 " не декодируется: " + AvReason(status));
        }
        ++Left.Skipped;
        ++Read;
    }

    // At the stream's end: whether the container declares more of the file than there is, as a
    // copy cut short does (its last frames lost whole, without a damaged one).
    void CheckEnd()
    {
        if (Ended) {
            return;
        }
        Ended = true;
        AVIOContext* file = Format->pb;
        const int64_t size = avio_size(file);
        unsigned char start[64];
        if (size <= 0 || avio_seek(file, 0, SEEK_SET) != 0) {
            return;
        }
        const int count = avio_read(file, start, sizeof start);
        if (count > 0 && DeclaredEnd(start, count) > size) {
            Left.Cut = true;
        }
    }

    // The decoded picture as grey samples: copied where it is grey already, else converted.
    void ToGrey(Frame& frame)
    {
        if (Decoded->width != Information.Width || Decoded->height != Information.Height) {
            Fail(Path + ": кадр " + std::to_string(Read + 1) + " другого размера, чем первый");
        }
        if (!DecodedToGrey(*Decoded, Information.BitDepth, Channel, Scaler, Converted, frame)) {
            Fail(Path + ": формат кадра «" + std::string(av_get_pix_fmt_name(static_cast<AVPixelFormat>(Decoded->format))) +
                 "» не переводится в серый");
        }
    }

    std::string Path;
    std::unique_ptr<OwnFile> Input;
    AVFormatContext* Format = nullptr;
    AVCodecContext* Decoder = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Decoded = nullptr;
    SwsContext* Scaler = nullptr;
    int Stream = -1;
    bool Picture = false;
    bool Drained = false;
    bool Ended = false;
    // Frames given or left out so far: the next frame's number.
    int64_t Read = 0;
    RecordingGaps Left;
    std::vector<uint8_t> Converted;
    RecordingInfo Information;
};

class VideoWriter : public TemporaryWriter {
public:
    VideoWriter(const std::string& path, int width, int height, int bitDepth)
        : TemporaryWriter(path, width, height, bitDepth)
    {
    }

    // Opens the encoder over the file being written; the destructor frees what was opened when
    // this raises.
    void Open(const char* container, double frameIntervalS)
    {
        av_log_set_level(AV_LOG_QUIET);
        Check(avformat_alloc_output_context2(&Format, nullptr, container, Path.c_str()));
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
        if (codec == nullptr) {
            throw RecordingError(Path + ": в FFmpeg нет кодека FFV1");
        }
        AVStream* stream = avformat_new_stream(Format, nullptr);
        Encoder = avcodec_alloc_context3(codec);
        if (stream == nullptr || Encoder == nullptr) {
            throw RecordingError(Path + ": " + RussianSystemReason(ENOMEM));
        }
        const AVRational rate = av_d2q(1 / frameIntervalS, 1000000);
        Encoder->width = Width;
        Encoder->height = Height;
        Encoder->pix_fmt = BitDepth == 8 ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_GRAY16LE;
        Encoder->time_base = av_inv_q(rate);
        Encoder->framerate = rate;
        // Version 3 with slices encodes on several threads and checks every slice by a CRC.
        Encoder->level = 3;
        Encoder->thread_count = 0;
        if ((Format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            Encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        Check(avcodec_open2(Encoder, codec, nullptr));
        Check(avcodec_parameters_from_context(stream->codecpar, Encoder));
        stream->time_base = Encoder->time_base;
        stream->avg_frame_rate = rate;
        // FFmpeg writes through the writer's file; it never opens a name.
        constexpr int BufferBytes = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(BufferBytes));
        Output = buffer == nullptr ? nullptr
                                   : avio_alloc_context(buffer, BufferBytes, 1, this, nullptr, &VideoWriter::WriteProc,
                                                        &VideoWriter::SeekProc);
        if (Output == nullptr) {
            av_free(buffer);
            throw RecordingError(Path + ": " + RussianSystemReason(ENOMEM));
        }
        Format->pb = Output;
        Format->flags |= AVFMT_FLAG_CUSTOM_IO;
        Check(avformat_write_header(Format, nullptr));
        Picture = av_frame_alloc();
        Packet = av_packet_alloc();
        Picture->format = Encoder->pix_fmt;
        Picture->width = Width;
        Picture->height = Height;
        Check(av_frame_get_buffer(Picture, 0));
    }

    ~VideoWriter() override
    {
        av_frame_free(&Picture);
        av_packet_free(&Packet);
        avcodec_free_context(&Encoder);
        avformat_free_context(Format);
        if (Output != nullptr) {
            av_freep(&Output->buffer);
            avio_context_free(&Output);
        }
    }

    void Add(const Frame& frame) override
    {
        CheckSize(frame);
        Check(av_frame_make_writable(Picture));
        for (int y = 0; y < Height; ++y) {
            const uint16_t* row = frame.Pixels.data() + static_cast<std::size_t>(y) * Width;
            uint8_t* out = Picture->data[0] + static_cast<std::ptrdiff_t>(y) * Picture->linesize[0];
            if (BitDepth == 8) {
                for (int x = 0; x < Width; ++x) {
                    out[x] = static_cast<uint8_t>(std::min<uint16_t>(row[x], 255));
                }
            } else {
                for (int x = 0; x < Width; ++x) {
                    out[2 * x] = static_cast<uint8_t>(row[x] & 0xFF);
                    out[2 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
                }
            }
        }
        Picture->pts = Frames++;
        Check(avcodec_send_frame(Encoder, Picture));
        Drain();
    }

protected:
    void Complete() override
    {
        Check(avcodec_send_frame(Encoder, nullptr));
        Drain();
        Check(av_write_trailer(Format));
        avio_flush(Output);
        Check(Output->error);
    }

private:
    // Writes the packets the encoder has ready.
    void Drain()
    {
        while (true) {
            const int status = avcodec_receive_packet(Encoder, Packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
                return;
            }
            Check(status);
            // Every frame lasts one interval, the last one too.
            Packet->duration = 1;
            av_packet_rescale_ts(Packet, Encoder->time_base, Format->streams[0]->time_base);
            Packet->stream_index = 0;
            Check(av_interleaved_write_frame(Format, Packet));
        }
    }

    // Raises the error of a failed call, with the system's reason where the file failed.
    void Check(int status)
    {
        if (status < 0) {
            throw RecordingError(Path + ": запись видео не удалась: " +
                                 (SystemError != 0 ? RussianSystemReason(SystemError) : AvReason(status)));
        }
    }

    // FFmpeg's calls on its file, which go to the writer's own.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int WriteProc(void* writer, const uint8_t* buffer, int size)
#else
    static int WriteProc(void* writer, uint8_t* buffer, int size)
#endif
    {
        return static_cast<VideoWriter*>(writer)->WriteBytes(buffer, static_cast<std::size_t>(size)) ? size
                                                                                                    : AVERROR(EIO);
    }
    static int64_t SeekProc(void* writer, int64_t offset, int whence)
    {
        auto* self = static_cast<VideoWriter*>(writer);
        const int64_t position =
            (whence & AVSEEK_SIZE) != 0 ? self->Size() : self->SeekTo(offset, whence & ~AVSEEK_FORCE);
        return position < 0 ? AVERROR(EIO) : position;
    }

    AVIOContext* Output = nullptr;
    AVFormatContext* Format = nullptr;
    AVCodecContext* Encoder = nullptr;
    AVFrame* Picture = nullptr;
    AVPacket* Packet = nullptr;
    int64_t Frames = 0;
};

} // namespace

std::unique_ptr<RecordingReader> OpenVideoFile(InputFile file)
{
    auto reader = std::make_unique<VideoReader>(file.Name());
    reader->Open(std::move(file));
    return reader;
}

std::unique_ptr<RecordingWriter> CreateVideoWriter(const std::string& path, const char* format, int width,
                                                   int height, int bitDepth, double frameIntervalS)
{
    auto writer = std::make_unique<VideoWriter>(path, width, height, bitDepth);
    writer->Open(format, frameIntervalS);
    return writer;
}

} // namespace altavan
