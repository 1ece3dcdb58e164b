// Videos and single pictures with FFmpeg's libraries: decoded frame by frame and turned grey by
// libswscale; written as lossless FFV1.

#include "lab/io/recording/video.h"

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
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <filesystem>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace altavan {

namespace {

// FFmpeg's text for an error code.
std::string AvText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The reason for a failed call: the system's, in Russian, where the code is an errno.
std::string AvReason(int code)
{
    const int system = AVUNERROR(code);
    if (code < 0 && system > 0 && system < 4096) {
        return RussianSystemReason(system);
    }
    return AvText(code);
}

// The pictures FFmpeg reads one per file, which the readers treat as pictures, not videos.
bool IsPictureFormat(const AVInputFormat* format)
{
    const std::string name = format->name;
    return name == "image2" || name.find("_pipe") != std::string::npos;
}

// The system's file calls on a descriptor, the same on both systems: a file opened by its UTF-8
// name, in binary mode, not inherited by the programs it starts; positions and sizes in 64 bits.
#ifdef _WIN32
int OpenDescriptor(const std::string& path, bool writing)
{
    const int mode = writing ? _O_WRONLY | _O_CREAT | _O_TRUNC : _O_RDONLY;
    return ::_wopen(std::filesystem::u8path(path).c_str(), mode | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int64_t SeekDescriptor(int descriptor, int64_t offset, int whence)
{
    return ::_lseeki64(descriptor, offset, whence);
}
int64_t RegularFileSize(int descriptor)
{
    struct _stat64 status {};
    return ::_fstat64(descriptor, &status) == 0 && (status.st_mode & _S_IFREG) != 0 ? status.st_size : -1;
}
#else
int OpenDescriptor(const std::string& path, bool writing)
{
    return writing ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                   : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}
int64_t SeekDescriptor(int descriptor, int64_t offset, int whence)
{
    return ::lseek(descriptor, static_cast<off_t>(offset), whence);
}
int64_t RegularFileSize(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) ? status.st_size : -1;
}
#endif

// A file opened by us and handed to FFmpeg to read or write, so that FFmpeg never parses a name:
// a file called "pipe:0.png" or "concat:a|b" is that file, not a protocol.
class OwnFile {
public:
    // Opens `path` to read, or creates it to write; raises RecordingError naming `name`.
    OwnFile(const std::string& path, bool writing, const std::string& name)
        : Descriptor(OpenDescriptor(path, writing))
    {
        if (Descriptor < 0) {
            throw RecordingError(name + (writing ? ": запись видео не удалась: " : ": не открывается как видео или изображение: ") +
                                 RussianSystemReason(errno));
        }
        constexpr int BufferBytes = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(BufferBytes));
        if (buffer != nullptr) {
            Context = avio_alloc_context(buffer, BufferBytes, writing ? 1 : 0, this, writing ? nullptr : &OwnFile::Read,
                                         writing ? &OwnFile::Write : nullptr, &OwnFile::Seek);
        }
        if (Context == nullptr) {
            av_free(buffer);
            ::close(Descriptor);
            throw RecordingError(name + ": " + RussianSystemReason(ENOMEM));
        }
    }
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    // The format's context that used this file must be freed first.
    ~OwnFile()
    {
        av_freep(&Context->buffer);
        avio_context_free(&Context);
        if (Descriptor >= 0) {
            ::close(Descriptor);
        }
    }

    // Writes out what is buffered and closes the file: 0, or FFmpeg's code of the first failure.
    int Close()
    {
        avio_flush(Context);
        const int flushed = Context->error;
        const int closed = ::close(Descriptor);
        Descriptor = -1;
        return flushed < 0 ? flushed : closed != 0 ? AVERROR(errno) : 0;
    }

    AVIOContext* Context = nullptr;

private:
    static int Read(void* opaque, uint8_t* buffer, int size)
    {
        const int descriptor = static_cast<OwnFile*>(opaque)->Descriptor;
        while (true) {
            const ssize_t read = ::read(descriptor, buffer, static_cast<std::size_t>(size));
            if (read > 0) {
                return static_cast<int>(read);
            }
            if (read == 0) {
                return AVERROR_EOF;
            }
            if (errno != EINTR) {
                return AVERROR(errno);
            }
        }
    }

#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int Write(void* opaque, const uint8_t* buffer, int size)
#else
    static int Write(void* opaque, uint8_t* buffer, int size)
#endif
    {
        const int descriptor = static_cast<OwnFile*>(opaque)->Descriptor;
        int done = 0;
        while (done < size) {
            const ssize_t written = ::write(descriptor, buffer + done, static_cast<std::size_t>(size - done));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return AVERROR(written < 0 ? errno : EIO);
            }
            done += static_cast<int>(written);
        }
        return size;
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        const int descriptor = static_cast<OwnFile*>(opaque)->Descriptor;
        if ((whence & AVSEEK_SIZE) != 0) {
            const int64_t size = RegularFileSize(descriptor);
            return size >= 0 ? size : AVERROR(ENOSYS);
        }
        const int64_t position = SeekDescriptor(descriptor, offset, whence & ~AVSEEK_FORCE);
        return position < 0 ? AVERROR(errno) : position;
    }

    int Descriptor;
};

// The least that reading a frame holds, in bytes per pixel: the frame and one byte a pixel decoded.
constexpr double LeastReadingPerPixel = sizeof(uint16_t) + 1;

class VideoReader : public RecordingReader {
public:
    explicit VideoReader(const std::string& path)
        : Path(path)
    {
    }

    // Opens the file and its decoder; the destructor frees what was opened when this raises.
    void Open()
    {
        const std::string& path = Path;
        av_log_set_level(AV_LOG_QUIET);
        // No single allocation of FFmpeg's beyond the budget, whatever a file's header declares
        // (a container's tables sized by a count it gives).
        av_max_alloc(static_cast<std::size_t>(FrameMemoryBudget));
        Input = std::make_unique<OwnFile>(path, false, path);
        Format = avformat_alloc_context();
        if (Format == nullptr) {
            throw RecordingError(path + ": " + RussianSystemReason(ENOMEM));
        }
        Format->pb = Input->Context;
        // Nothing else is opened either: no file a playlist or a list of files names.
        Format->io_open = [](AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
            return AVERROR(EPERM);
        };
        // The name is FFmpeg's hint of the format by its extension only.
        if (const int status = avformat_open_input(&Format, path.c_str(), nullptr, nullptr); status < 0) {
            throw RecordingError(path + ": не открывается как видео или изображение: " + AvReason(status));
        }
        // A text or other file that FFmpeg takes for animated text art is no recording.
        if (std::string(Format->iformat->name) == "tty") {
            throw RecordingError(path + ": не видео и не изображение");
        }
        Picture = IsPictureFormat(Format->iformat);
        FindStreamInfo();
        Stream = av_find_best_stream(Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (Stream < 0) {
            throw RecordingError(path + ": в файле нет видео");
        }
        const AVStream* stream = Format->streams[Stream];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (codec == nullptr) {
            throw RecordingError(path + ": кодек «" + avcodec_get_name(stream->codecpar->codec_id) +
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
            throw RecordingError(path + ": видео не декодируется: " + AvReason(status));
        }
        if (Decoder->width <= 0 || Decoder->height <= 0) {
            throw RecordingError(path + ": у видео нет размера");
        }
        const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(Decoder->pix_fmt);
        const bool deep = pixels != nullptr && pixels->comp[0].depth > 8;
        Grey = deep ? AV_PIX_FMT_GRAY16 : AV_PIX_FMT_GRAY8;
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
            throw RecordingError(Path + ": не удалось прочитать видео: " + AvReason(status));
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

    bool Next(Frame& frame) override
    {
        while (true) {
            const int received = avcodec_receive_frame(Decoder, Decoded);
            if (received == 0) {
                ToGrey(frame);
                av_frame_unref(Decoded);
                frame.Index = Read++;
                return true;
            }
            if (received == AVERROR_EOF) {
                return false;
            }
            if (received != AVERROR(EAGAIN)) {
                throw RecordingError(Path + ": кадр " + std::to_string(Read + 1) + " не декодируется: " +
                                     AvReason(received));
            }
            if (Drained) {
                return false;
            }
            Feed();
        }
    }

private:
    // Gives the decoder the stream's next packet, or the end.
    void Feed()
    {
        while (true) {
            const int status = av_read_frame(Format, Packet);
            if (status == AVERROR_EOF) {
                avcodec_send_packet(Decoder, nullptr);
                Drained = true;
                return;
            }
            if (status < 0) {
                throw RecordingError(Path + ": файл не читается после кадра " + std::to_string(Read) + ": " +
                                     AvReason(status));
            }
            const bool ours = Packet->stream_index == Stream;
            const int sent = ours ? avcodec_send_packet(Decoder, Packet) : 0;
            av_packet_unref(Packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                throw RecordingError(Path + ": кадр " + std::to_string(Read + 1) + " не декодируется: " +
                                     AvReason(sent));
            }
            if (ours) {
                return;
            }
        }
    }

    // The decoded picture as grey samples: copied where it is grey already, else converted.
    void ToGrey(Frame& frame)
    {
        if (Decoded->width != Information.Width || Decoded->height != Information.Height) {
            throw RecordingError(Path + ": кадр " + std::to_string(Read + 1) + " другого размера, чем первый");
        }
        const int width = Information.Width;
        const int height = Information.Height;
        frame.Width = width;
        frame.Height = height;
        frame.BitDepth = Information.BitDepth;
        frame.Pixels.resize(std::size_t{static_cast<std::size_t>(width)} * height);
        const uint8_t* data = Decoded->data[0];
        int stride = Decoded->linesize[0];
        if (Decoded->format != Grey) {
            Scaler = sws_getCachedContext(Scaler, width, height, static_cast<AVPixelFormat>(Decoded->format), width,
                                          height, Grey, SWS_POINT, nullptr, nullptr, nullptr);
            if (Scaler == nullptr) {
                throw RecordingError(Path + ": формат кадра «" +
                                     std::string(av_get_pix_fmt_name(static_cast<AVPixelFormat>(Decoded->format))) +
                                     "» не переводится в серый");
            }
            // Rows padded to whole vectors: libswscale writes its vectors whole, past a row's end.
            stride = FFALIGN(width * (Grey == AV_PIX_FMT_GRAY8 ? 1 : 2), 64);
            Converted.resize(static_cast<std::size_t>(stride) * height);
            uint8_t* planes[4] = {Converted.data(), nullptr, nullptr, nullptr};
            int strides[4] = {stride, 0, 0, 0};
            sws_scale(Scaler, Decoded->data, Decoded->linesize, 0, height, planes, strides);
            data = Converted.data();
        }
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
            uint16_t* out = frame.Pixels.data() + static_cast<std::size_t>(y) * width;
            if (Grey == AV_PIX_FMT_GRAY8) {
                std::copy(row, row + width, out);
            } else {
                std::memcpy(out, row, static_cast<std::size_t>(width) * 2);
            }
        }
    }

    std::string Path;
    std::unique_ptr<OwnFile> Input;
    AVFormatContext* Format = nullptr;
    AVCodecContext* Decoder = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Decoded = nullptr;
    SwsContext* Scaler = nullptr;
    AVPixelFormat Grey = AV_PIX_FMT_GRAY8;
    int Stream = -1;
    bool Picture = false;
    bool Drained = false;
    int64_t Read = 0;
    std::vector<uint8_t> Converted;
    RecordingInfo Information;
};

class VideoWriter : public TemporaryWriter {
public:
    VideoWriter(const std::string& path, int width, int height, int bitDepth)
        : TemporaryWriter(path, width, height, bitDepth)
    {
    }

    // Opens the temporary file and the encoder; the destructor frees what was opened when this
    // raises.
    void Open(const char* container, double frameIntervalS)
    {
        av_log_set_level(AV_LOG_QUIET);
        Check(avformat_alloc_output_context2(&Format, nullptr, container, Temporary.c_str()));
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
        Output = std::make_unique<OwnFile>(Temporary, true, Path);
        Format->pb = Output->Context;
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
        Output.reset();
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

    void Finish() override
    {
        Check(avcodec_send_frame(Encoder, nullptr));
        Drain();
        Check(av_write_trailer(Format));
        Check(Output->Close());
        PutInPlace();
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

    // Raises the error of a failed call.
    void Check(int status)
    {
        if (status < 0) {
            throw RecordingError(Path + ": запись видео не удалась: " + AvReason(status));
        }
    }

    std::unique_ptr<OwnFile> Output;
    AVFormatContext* Format = nullptr;
    AVCodecContext* Encoder = nullptr;
    AVFrame* Picture = nullptr;
    AVPacket* Packet = nullptr;
    int64_t Frames = 0;
};

} // namespace

std::unique_ptr<RecordingReader> OpenVideoFile(const std::string& path)
{
    auto reader = std::make_unique<VideoReader>(path);
    reader->Open();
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
