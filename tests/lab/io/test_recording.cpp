// Recordings written and read back: TIFF stacks and FFV1 videos with their calibration, TIFF
// pages as cameras and other programs store them, sequences of pictures, and files refused.

#include "lab/io/recording/recording.h"
#include "lab/support/grey_tiff.h"
#include "lab/support/read_recording.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace altavan;

Q_DECLARE_METATYPE(std::string)

namespace {

// A frame whose samples differ from pixel to pixel and from frame to frame, reaching `top`.
Frame Pattern(int width, int height, int index, uint16_t top)
{
    Frame frame;
    frame.Index = index;
    frame.Width = width;
    frame.Height = height;
    frame.Pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < frame.Pixels.size(); ++i) {
        frame.Pixels[i] = static_cast<uint16_t>((i * 37 + static_cast<std::size_t>(index) * 101) % (top + 1u));
    }
    frame.Pixels[0] = top;
    return frame;
}

// The process's private resident memory in kB (RssAnon): what a reader allocates, without the
// pages of a file the system maps in for it.
long PrivateMemoryKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::stol(line.substr(8));
        }
    }
    return -1;
}

// A one-page TIFF written by libtiff with the given tags and the page's bytes in one strip.
void WriteTiff(const std::string& path, const std::function<void(TIFF*)>& tags, std::vector<uint8_t> bytes)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    QVERIFY(tiff != nullptr);
    tags(tiff);
    QVERIFY(TIFFWriteEncodedStrip(tiff, 0, bytes.data(), static_cast<tmsize_t>(bytes.size())) >= 0);
    TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
}

// A one-page 3 × 2 TIFF with the description and resolution given.
void WriteDescribed(const std::string& path, const std::string& description, float resolution)
{
    WriteTiff(
        path,
        [&](TIFF* tiff) {
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 3u);
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2u);
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, resolution);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, resolution);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
            TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
        },
        std::vector<uint8_t>(6, 1));
}

// An ImageJ stack of `pages` 16-bit pages of `width` × `height` with a single directory, as ImageJ
// saves stacks beyond 4 GiB: the pages after the first follow its samples; sample i of them all
// is i · step.
QByteArray OneDirectoryStackBytes(uint32_t width, uint32_t height, int pages, const std::string& description,
                                  uint32_t step)
{
    QByteArray bytes("II*\0\x08\0\0\0", 8);
    auto add = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    const uint32_t entries = 10;
    const uint32_t descriptionAt = 8 + 2 + entries * 12 + 4;
    const uint32_t dataAt = descriptionAt + static_cast<uint32_t>(description.size()) + 1;
    const uint32_t pageBytes = width * height * 2;
    add(entries, 2);
    // Tag, type (3 SHORT, 4 LONG, 2 ASCII), count, value.
    const uint32_t tags[entries][4] = {{256, 3, 1, width},     {257, 3, 1, height},     {258, 3, 1, 16},
                                       {259, 3, 1, 1},         {262, 3, 1, 1},          {270, 2, uint32_t(description.size() + 1), descriptionAt},
                                       {273, 4, 1, dataAt},    {277, 3, 1, 1},          {278, 3, 1, height},
                                       {279, 4, 1, pageBytes}};
    for (const auto& tag : tags) {
        add(tag[0], 2);
        add(tag[1], 2);
        add(tag[2], 4);
        add(tag[3], 4);
    }
    add(0, 4);
    bytes.append(description.c_str(), static_cast<int>(description.size()) + 1);
    for (uint32_t i = 0; i < width * height * uint32_t(pages); ++i) {
        add(i * step, 2);
    }
    return bytes;
}

// An MPEG-4 video in the container `container` ("mp4", or "m4v": the bare stream), 25 frames/s,
// with B-frames (which the decoder gives late): each frame one colour, Y, Cb, Cr in the video range.
void WriteColourVideo(const std::string& path, const char* container, int frames, int y, int cb, int cr)
{
    AVFormatContext* format = nullptr;
    QVERIFY(avformat_alloc_output_context2(&format, nullptr, container, path.c_str()) >= 0);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    QVERIFY(codec != nullptr);
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = 64;
    encoder->height = 48;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = {1, 25};
    encoder->framerate = {25, 1};
    encoder->max_b_frames = 2;
    encoder->gop_size = 12;
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    QVERIFY(avcodec_open2(encoder, codec, nullptr) >= 0);
    avcodec_parameters_from_context(stream->codecpar, encoder);
    stream->time_base = encoder->time_base;
    QVERIFY(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0);
    QVERIFY(avformat_write_header(format, nullptr) >= 0);
    AVFrame* picture = av_frame_alloc();
    picture->format = encoder->pix_fmt;
    picture->width = encoder->width;
    picture->height = encoder->height;
    av_frame_get_buffer(picture, 0);
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            // Without its duration the last frame falls outside the file's edit list.
            packet->duration = 1;
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            av_interleaved_write_frame(format, packet);
        }
    };
    for (int i = 0; i < frames; ++i) {
        av_frame_make_writable(picture);
        for (int row = 0; row < 48; ++row) {
            std::memset(picture->data[0] + row * picture->linesize[0], y, 64);
        }
        for (int row = 0; row < 24; ++row) {
            std::memset(picture->data[1] + row * picture->linesize[1], cb, 32);
            std::memset(picture->data[2] + row * picture->linesize[2], cr, 32);
        }
        picture->pts = i;
        avcodec_send_frame(encoder, picture);
        drain();
    }
    avcodec_send_frame(encoder, nullptr);
    drain();
    av_write_trailer(format);
    avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&encoder);
    avformat_free_context(format);
}

} // namespace

class TestRecording : public QObject {
    Q_OBJECT

private slots:
    // Each format written and read back: the same samples (saturated above the depth), the size,
    // depth, length and calibration; a video's interval marked as its playback rate.
    void RoundTrip_data()
    {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("pixelSize");
        QTest::addColumn<int>("frames");
        QTest::newRow("tiff 16") << std::string("stack.tif") << 16 << "TIFF" << true << 4;
        QTest::newRow("tiff 8") << std::string("stack.TIFF") << 8 << "TIFF" << true << 4;
        // Matroska does not count its frames: its duration at the frame rate gives their number.
        QTest::newRow("mkv 8") << std::string("movie.mkv") << 8 << "видео" << false << 4;
        QTest::newRow("avi 8") << std::string("movie.avi") << 8 << "видео" << false << 4;
        QTest::newRow("mkv 16") << std::string("movie.mkv") << 16 << "видео" << false << 4;
    }
    void RoundTrip()
    {
        QFETCH(std::string, name);
        QFETCH(int, bitDepth);
        QFETCH(QString, kind);
        QFETCH(bool, pixelSize);
        QFETCH(int, frames);
        QTemporaryDir folder;
        const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
        const int width = 37;
        const int height = 21;
        std::vector<Frame> written;
        {
            auto writer = RecordingWriter::Create(path, width, height, bitDepth, 0.13, 0.04);
            for (int i = 0; i < 4; ++i) {
                // Samples above an 8-bit depth reach its writer and saturate there.
                written.push_back(Pattern(width, height, i, 900));
                writer->Add(written.back());
            }
            writer->Finish();
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        auto reader = RecordingReader::Open(path);
        const RecordingInfo& info = reader->Info();
        QCOMPARE(QString::fromStdString(info.Kind), kind);
        QCOMPARE(info.Width, width);
        QCOMPARE(info.Height, height);
        QCOMPARE(info.BitDepth, bitDepth);
        QCOMPARE(info.Frames, int64_t{frames});
        QVERIFY(info.FrameIntervalS.has_value());
        QVERIFY(std::abs(*info.FrameIntervalS - 0.04) < 1e-9);
        QCOMPARE(info.IntervalIsPlaybackRate, kind == "видео");
        QCOMPARE(info.PixelSizeUm.has_value(), pixelSize);
        if (pixelSize) {
            QCOMPARE(*info.PixelSizeUm, 0.13);
        }
        if (kind == "TIFF") {
            // ImageJ takes the pages for moments, not depth slices, and reads each page by its
            // directory rather than as one block of samples.
            TIFF* tiff = TIFFOpen(path.c_str(), "r");
            QVERIFY(tiff != nullptr);
            char* description = nullptr;
            QVERIFY(TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) == 1);
            const QString text = QString::fromLatin1(description);
            QCOMPARE(int(TIFFNumberOfDirectories(tiff)), 4);
            TIFFClose(tiff);
            QVERIFY2(text.startsWith("ImageJ=") && text.contains("\nframes=4\n") && !text.contains("slices=") &&
                         !text.contains("images="),
                     qPrintable(text));
        }
        const std::vector<Frame> read = ReadAll(*reader);
        QCOMPARE(read.size(), written.size());
        QVERIFY(!reader->Gaps().Any());
        const uint16_t top = bitDepth == 8 ? 255 : 65535;
        for (std::size_t f = 0; f < read.size(); ++f) {
            QCOMPARE(read[f].Index, int64_t(f));
            QCOMPARE(read[f].BitDepth, bitDepth);
            QCOMPARE(read[f].Pixels.size(), written[f].Pixels.size());
            for (std::size_t i = 0; i < read[f].Pixels.size(); ++i) {
                if (read[f].Pixels[i] != std::min(written[f].Pixels[i], top)) {
                    QFAIL(qPrintable(QStringLiteral("frame %1, sample %2: %3 instead of %4")
                                         .arg(f).arg(i).arg(read[f].Pixels[i]).arg(std::min(written[f].Pixels[i], top))));
                }
            }
        }
    }

    // A recording is read by its signature whatever its name, its extension only standing in
    // for a signature the registry does not know: a video named as a TIFF is no refused TIFF.
    void ReadByContent_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("mkv named .dat") << "movie.mkv" << "capture.dat" << "видео";
        QTest::newRow("avi named .tif") << "movie.avi" << "movie.tif" << "видео";
        QTest::newRow("tiff named .mkv") << "stack.tif" << "stack.mkv" << "TIFF";
        QTest::newRow("tiff named .png") << "stack.tif" << "frame_1.png" << "TIFF";
    }
    void ReadByContent()
    {
        QFETCH(QString, written);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QTemporaryDir folder;
        {
            auto writer = RecordingWriter::Create(folder.filePath(written).toStdString(), 12, 10, 8, 0.2, 0.05);
            for (int i = 0; i < 3; ++i) {
                writer->Add(Pattern(12, 10, i, 255));
            }
            writer->Finish();
        }
        QVERIFY(QFile::rename(folder.filePath(written), folder.filePath(name)));
        auto reader = RecordingReader::Open(folder.filePath(name).toStdString());
        QCOMPARE(QString::fromStdString(reader->Info().Kind), kind);
        QCOMPARE(ReadAll(*reader).size(), std::size_t{3});
    }

    // A colour video of a codec with delayed frames: every frame, grey by the luma in the full
    // range, and its rate offered as a playback rate. The bare stream has no count of frames and
    // only a duration guessed from its bit rate: its length stays unknown.
    void ColourVideo_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("frames");
        QTest::newRow("mp4") << "mp4" << 10;
        QTest::newRow("bare stream") << "m4v" << -1;
    }
    void ColourVideo()
    {
        QFETCH(QString, container);
        QFETCH(int, frames);
        QTemporaryDir folder;
        const std::string path = folder.filePath("colour." + container).toStdString();
        // Red in the video range: luma 81 of 16 … 235, that is 76 of 0 … 255.
        WriteColourVideo(path, container.toLatin1().constData(), 10, 81, 90, 240);
        auto reader = RecordingReader::Open(path);
        const RecordingInfo& info = reader->Info();
        QCOMPARE(QString::fromStdString(info.Kind), QStringLiteral("видео"));
        QCOMPARE(info.BitDepth, 8);
        QCOMPARE(info.Frames, int64_t{frames});
        QCOMPARE(info.FrameIntervalS.value_or(0), 0.04);
        QVERIFY(info.IntervalIsPlaybackRate);
        const std::vector<Frame> read = ReadAll(*reader);
        QCOMPARE(read.size(), std::size_t{10});
        QVERIFY(!reader->Gaps().Any());
        for (const Frame& frame : read) {
            QCOMPARE(frame.Width, 64);
            QVERIFY2(std::abs(frame.Pixels[64 * 24 + 32] - 76) <= 2, qPrintable(QString::number(frame.Pixels[64 * 24 + 32])));
        }
    }

    // A writer dropped before Finish, or given a frame of another size, leaves no file, and an
    // earlier file of the name stays as it was.
    void NoHalfFile()
    {
        QTemporaryDir folder;
        for (const char* name : {"a.tif", "a.mkv"}) {
            const std::string path = folder.filePath(name).toStdString();
            {
                auto writer = RecordingWriter::Create(path, 8, 8, 16, 1, 1);
                writer->Add(Pattern(8, 8, 0, 1000));
                const QString error = ErrorOf([&] { writer->Add(Pattern(9, 8, 1, 1000)); });
                QVERIFY2(error.startsWith(QString::fromStdString(path)), qPrintable(error));
            }
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
            std::ofstream(path) << "earlier";
            {
                auto writer = RecordingWriter::Create(path, 8, 8, 16, 1, 1);
                writer->Add(Pattern(8, 8, 0, 1000));
            }
            std::ifstream in(path);
            std::string text;
            in >> text;
            QCOMPARE(text, std::string("earlier"));
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
            std::filesystem::remove(path);
        }
        QVERIFY(!ErrorOf([&] { RecordingWriter::Create(folder.filePath("a.png").toStdString(), 8, 8, 16, 1, 1); }).isEmpty());
        QVERIFY(!ErrorOf([&] { RecordingWriter::Create(folder.filePath("a.tif").toStdString(), 8, 8, 12, 1, 1); }).isEmpty());
        QVERIFY(!ErrorOf([&] { RecordingWriter::Create(folder.filePath("a.tif").toStdString(), 8, 8, 16, 0, 1); }).isEmpty());
        QVERIFY(!ErrorOf([&] { RecordingWriter::Create(folder.filePath("no/a.tif").toStdString(), 8, 8, 16, 1, 1); }).isEmpty());
    }

    // Reading streams: the private memory after the last of 300 frames of 128 KiB each is
    // within a few frames of what it was after the tenth.
    void Streams_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("tiff") << "long.tif";
        QTest::newRow("video") << "long.mkv";
    }
    void Streams()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer's quarantine keeps freed memory");
#endif
        QFETCH(QString, name);
        QTemporaryDir folder;
        const std::string path = folder.filePath(name).toStdString();
        {
            auto writer = RecordingWriter::Create(path, 256, 256, 16, 1, 1);
            for (int i = 0; i < 300; ++i) {
                writer->Add(Pattern(256, 256, i, 60000));
            }
            writer->Finish();
        }
        auto reader = RecordingReader::Open(path);
        Frame frame;
        long afterTen = 0;
        int read = 0;
        while (reader->Next(frame)) {
            if (++read == 10) {
                afterTen = PrivateMemoryKb();
            }
        }
        QCOMPARE(read, 300);
        const long growth = PrivateMemoryKb() - afterTen;
        qInfo("private memory grew by %ld kB over 290 frames", growth);
        QVERIFY2(afterTen > 0 && growth < 4096, qPrintable(QString::number(growth)));
    }

    // TIFF pages as other programs store them, each 3 × 2: the grey frame read from them.
    void TiffLayouts_data()
    {
        QTest::addColumn<int>("photometric");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("planar");
        QTest::addColumn<int>("compression");
        QTest::addColumn<bool>("tiled");
        QTest::addColumn<std::vector<uint16_t>>("stored");
        QTest::addColumn<std::vector<uint16_t>>("grey");
        const std::vector<uint16_t> grey = {0, 1, 200, 30, 255, 7};
        QTest::newRow("grey 8 lzw") << PHOTOMETRIC_MINISBLACK << 1 << 8 << PLANARCONFIG_CONTIG << COMPRESSION_LZW << false
                                    << grey << grey;
        QTest::newRow("grey 16 deflate") << PHOTOMETRIC_MINISBLACK << 1 << 16 << PLANARCONFIG_CONTIG
                                         << COMPRESSION_ADOBE_DEFLATE << false
                                         << std::vector<uint16_t>{0, 65535, 4000, 3, 1000, 12}
                                         << std::vector<uint16_t>{0, 65535, 4000, 3, 1000, 12};
        QTest::newRow("white is zero") << PHOTOMETRIC_MINISWHITE << 1 << 8 << PLANARCONFIG_CONTIG << COMPRESSION_NONE
                                       << false << grey << std::vector<uint16_t>{255, 254, 55, 225, 0, 248};
        // Red, green, blue, white, black and a mixture, pixel by pixel.
        const std::vector<uint16_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 10, 20, 30};
        const std::vector<uint16_t> luma = {76, 150, 29, 255, 0, 18};
        QTest::newRow("rgb") << PHOTOMETRIC_RGB << 3 << 8 << PLANARCONFIG_CONTIG << COMPRESSION_NONE << false << rgb << luma;
        // The same colours plane by plane: reds, greens, blues.
        std::vector<uint16_t> planes;
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 6; ++i) {
                planes.push_back(rgb[i * 3 + c]);
            }
        }
        QTest::newRow("rgb planes") << PHOTOMETRIC_RGB << 3 << 8 << PLANARCONFIG_SEPARATE << COMPRESSION_NONE << false
                                    << planes << luma;
        // A 16 × 16 tile holding the 3 × 2 picture in its corner.
        std::vector<uint16_t> tile(256, 999);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                tile[y * 16 + x] = grey[y * 3 + x];
            }
        }
        QTest::newRow("tiled 16") << PHOTOMETRIC_MINISBLACK << 1 << 16 << PLANARCONFIG_CONTIG << COMPRESSION_NONE << true
                                  << tile << grey;
    }
    void TiffLayouts()
    {
        QFETCH(int, photometric);
        QFETCH(int, samples);
        QFETCH(int, bits);
        QFETCH(int, planar);
        QFETCH(int, compression);
        QFETCH(bool, tiled);
        QFETCH(std::vector<uint16_t>, stored);
        QFETCH(std::vector<uint16_t>, grey);
        QTemporaryDir folder;
        const std::string path = folder.filePath("page.tif").toStdString();
        std::vector<uint8_t> bytes;
        for (uint16_t value : stored) {
            if (bits == 8) {
                bytes.push_back(static_cast<uint8_t>(value));
            } else {
                bytes.resize(bytes.size() + 2);
                std::memcpy(&bytes[bytes.size() - 2], &value, 2);
            }
        }
        // Separate planes go one strip per plane.
        const bool separate = planar == PLANARCONFIG_SEPARATE;
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        QVERIFY(tiff != nullptr);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 3u);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planar);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
        if (tiled) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16u);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16u);
            QVERIFY(TIFFWriteEncodedTile(tiff, 0, bytes.data(), static_cast<tmsize_t>(bytes.size())) >= 0);
        } else if (separate) {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2u);
            const std::size_t plane = bytes.size() / 3;
            for (int c = 0; c < 3; ++c) {
                QVERIFY(TIFFWriteEncodedStrip(tiff, c, bytes.data() + c * plane, static_cast<tmsize_t>(plane)) >= 0);
            }
        } else {
            // One row per strip, so that the rows come from two strips.
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1u);
            const std::size_t row = bytes.size() / 2;
            for (int s = 0; s < 2; ++s) {
                QVERIFY(TIFFWriteEncodedStrip(tiff, s, bytes.data() + s * row, static_cast<tmsize_t>(row)) >= 0);
            }
        }
        TIFFWriteDirectory(tiff);
        TIFFClose(tiff);

        auto reader = RecordingReader::Open(path);
        QCOMPARE(reader->Info().BitDepth, bits);
        QCOMPARE(reader->Info().Frames, int64_t{1});
        QVERIFY(!reader->Info().PixelSizeUm.has_value());
        QVERIFY(!reader->Info().FrameIntervalS.has_value());
        const std::vector<Frame> frames = ReadAll(*reader);
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(frames[0].Pixels, grey);
    }

    // The calibration that ImageJ's description and OME-XML carry, in their units.
    void Calibration_data()
    {
        QTest::addColumn<std::string>("description");
        QTest::addColumn<float>("resolution");
        QTest::addColumn<double>("pixelSize");
        QTest::addColumn<double>("interval");
        const double none = -1;
        QTest::newRow("imagej ms") << std::string("ImageJ=1.54f\nimages=1\nunit=micron\ntunit=ms\nfinterval=25\n")
                                   << 4.0f << 0.25 << 0.025;
        QTest::newRow("imagej nm, no time") << std::string("ImageJ=1.54f\nunit=nm\n") << 0.01f << 0.1 << none;
        QTest::newRow("imagej pixels") << std::string("ImageJ=1.54f\nunit=pixel\nfinterval=0.5\n") << 1.0f << none << 0.5;
        QTest::newRow("ome") << std::string(
                                    "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
                                    "<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYZCT\" Type=\"uint8\" "
                                    "SizeX=\"3\" SizeY=\"2\" SizeZ=\"1\" SizeC=\"1\" SizeT=\"1\" PhysicalSizeX=\"160\" "
                                    "PhysicalSizeXUnit=\"nm\" TimeIncrement=\"30\" TimeIncrementUnit=\"ms\"/></Image></OME>")
                             << 1.0f << 0.16 << 0.03;
        QTest::newRow("ome defaults") << std::string(
                                             "<ome:OME xmlns:ome=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
                                             "<ome:Image><ome:Pixels PhysicalSizeX=\"0.5\" TimeIncrement=\"2\"/></ome:Image></ome:OME>")
                                      << 1.0f << 0.5 << 2.0;
        QTest::newRow("other description") << std::string("a camera's own words") << 4.0f << none << none;
    }
    void Calibration()
    {
        QFETCH(std::string, description);
        QFETCH(float, resolution);
        QFETCH(double, pixelSize);
        QFETCH(double, interval);
        QTemporaryDir folder;
        const std::string path = folder.filePath("page.tif").toStdString();
        WriteDescribed(path, description, resolution);
        auto reader = RecordingReader::Open(path);
        const RecordingInfo& info = reader->Info();
        QCOMPARE(info.PixelSizeUm.has_value(), pixelSize > 0);
        if (pixelSize > 0) {
            QVERIFY2(std::abs(*info.PixelSizeUm - pixelSize) < 1e-9 * pixelSize, qPrintable(QString::number(*info.PixelSizeUm)));
        }
        QCOMPARE(info.FrameIntervalS.has_value(), interval > 0);
        if (interval > 0) {
            QVERIFY(std::abs(*info.FrameIntervalS - interval) < 1e-12);
        }
        QVERIFY(!info.IntervalIsPlaybackRate);
    }

    // Pages that take turns between channels, or between depths at each moment, are refused;
    // depth slices alone are taken for moments, as a plain stack saves them.
    void Interleaved_data()
    {
        QTest::addColumn<std::string>("description");
        QTest::addColumn<QString>("says");
        QTest::newRow("imagej channels") << std::string("ImageJ=1.54f\nimages=4\nchannels=2\nframes=2\nhyperstack=true\n")
                                         << "каналов: 2";
        QTest::newRow("imagej depths and times") << std::string("ImageJ=1.54f\nimages=6\nslices=3\nframes=2\n")
                                                 << "слоёв: 3";
        QTest::newRow("imagej slices only") << std::string("ImageJ=1.54f\nimages=6\nslices=6\n") << "";
        QTest::newRow("ome channels") << std::string(
                                             "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\"><Image><Pixels "
                                             "SizeC=\"2\" SizeT=\"3\"><Channel/><Channel/></Pixels></Image></OME>")
                                      << "каналов: 2";
        QTest::newRow("ome colour") << std::string(
                                           "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\"><Image><Pixels "
                                           "SizeC=\"3\" SizeT=\"3\"><Channel SamplesPerPixel=\"3\"/></Pixels></Image></OME>")
                                    << "";
    }
    void Interleaved()
    {
        QFETCH(std::string, description);
        QFETCH(QString, says);
        QTemporaryDir folder;
        const std::string path = folder.filePath("page.tif").toStdString();
        WriteDescribed(path, description, 1);
        const QString error = ErrorOf([&] { RecordingReader::Open(path); });
        QVERIFY2(says.isEmpty() ? error.isEmpty() : error.contains(says), qPrintable(error));
    }


    // TIFF files another program wrote (the fuzz target's seeds): palettes, big-endian
    // samples, tiles, an ImageJ stack and OME-XML, with their depth, length and calibration;
    // the grey ramps run from black to white or back from top to bottom.
    void OtherWriters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("pixelSize");
        QTest::addColumn<double>("interval");
        // 1: white at the top, -1: black at the top, 0: no ramp.
        QTest::addColumn<int>("ramp");
        QTest::newRow("lzw") << "gray_lzw.tif" << 8 << 1 << 0.0 << 0.0 << -1;
        QTest::newRow("big-endian 16") << "gray16_msb.tif" << 16 << 1 << 0.0 << 0.0 << -1;
        QTest::newRow("palette") << "palette.tif" << 8 << 1 << 0.0 << 0.0 << 0;
        QTest::newRow("palette 4 bit") << "palette4.tif" << 8 << 1 << 0.0 << 0.0 << 1;
        QTest::newRow("planes") << "rgb_planes.tif" << 8 << 1 << 0.0 << 0.0 << 0;
        QTest::newRow("tiled") << "tiled.tif" << 8 << 1 << 0.0 << 0.0 << 0;
        QTest::newRow("imagej") << "imagej_stack.tif" << 16 << 2 << 0.1 << 0.1 << 1;
        QTest::newRow("ome") << "ome.tif" << 8 << 1 << 0.16 << 0.03 << 1;
    }
    void OtherWriters()
    {
        QFETCH(QString, name);
        QFETCH(int, bitDepth);
        QFETCH(int, frames);
        QFETCH(double, pixelSize);
        QFETCH(double, interval);
        QFETCH(int, ramp);
        auto reader = RecordingReader::Open(QStringLiteral(ALTAVAN_TIFF_SEEDS "/%1").arg(name).toStdString());
        const RecordingInfo& info = reader->Info();
        QCOMPARE(info.BitDepth, bitDepth);
        QCOMPARE(info.Frames, int64_t{frames});
        QCOMPARE(info.PixelSizeUm.value_or(0), pixelSize);
        QCOMPARE(info.FrameIntervalS.value_or(0), interval);
        const std::vector<Frame> read = ReadAll(*reader);
        QCOMPARE(read.size(), std::size_t(frames));
        if (ramp != 0) {
            const int top = (1 << bitDepth) - 1;
            QCOMPARE(int(read[0].Pixels.front()), ramp > 0 ? top : 0);
            QCOMPARE(int(read[0].Pixels.back()), ramp > 0 ? 0 : top);
        }
    }

    // An ImageJ stack with a single directory, as ImageJ saves stacks beyond 4 GiB: the pages
    // after the first follow its samples; a file cut inside them ends in an error.
    void OneDirectoryStack()
    {
        const uint32_t width = 4;
        const uint32_t height = 3;
        const int pages = 3;
        const QByteArray bytes = OneDirectoryStackBytes(
            width, height, pages, "ImageJ=1.54f\nimages=3\nframes=3\nunit=micron\nfinterval=0.2\n", 1000);
        QTemporaryDir folder;
        const QString path = folder.filePath("big.tif");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        auto reader = RecordingReader::Open(path.toStdString());
        QCOMPARE(reader->Info().Frames, int64_t{pages});
        QCOMPARE(reader->Info().FrameIntervalS.value_or(0), 0.2);
        const std::vector<Frame> read = ReadAll(*reader);
        QCOMPARE(read.size(), std::size_t(pages));
        for (int f = 0; f < pages; ++f) {
            QCOMPARE(int(read[f].Pixels[0]), f * int(width * height) * 1000);
            QCOMPARE(int(read[f].Pixels.back()), ((f + 1) * int(width * height) - 1) * 1000);
        }

        QVERIFY(file.resize(file.size() - 2));
        const QString error = ErrorOf([&] { ReadAll(*RecordingReader::Open(path.toStdString())); });
        QVERIFY2(error.startsWith(path + ": страница 3 "), qPrintable(error));
    }

    // Numbered pictures from the one given on, by their numbers, and a folder's pictures in
    // natural order; other names stay out, and a picture of another size is refused by name.
    void Sequences()
    {
        QTemporaryDir folder;
        auto single = [&](const QString& name, int value, int width) {
            auto writer = RecordingWriter::Create(folder.filePath(name).toStdString(), width, 4, 8, 0.2, 0.1);
            Frame frame = Pattern(width, 4, 0, 255);
            frame.Pixels.assign(frame.Pixels.size(), static_cast<uint16_t>(value));
            writer->Add(frame);
            writer->Finish();
        };
        single("cell_9.tif", 9, 5);
        single("cell_10.tif", 10, 5);
        single("cell_008.tif", 8, 5);
        single("cell_7.tif", 7, 5);
        auto firstSamples = [](RecordingReader& reader) {
            std::vector<int> values;
            for (const Frame& frame : ReadAll(reader)) {
                values.push_back(frame.Pixels[0]);
            }
            return values;
        };
        auto fromEight = RecordingReader::Open(folder.filePath("cell_008.tif").toStdString());
        QCOMPARE(QString::fromStdString(fromEight->Info().Kind), QStringLiteral("изображения"));
        QCOMPARE(fromEight->Info().Frames, int64_t{3});
        QCOMPARE(*fromEight->Info().PixelSizeUm, 0.2);
        QCOMPARE(firstSamples(*fromEight), (std::vector<int>{8, 9, 10}));

        // Pictures that FFmpeg decodes, in colour: grey by the luma weights.
        QProcess convert;
        convert.start("convert", {"-size", "5x4", "xc:rgb(255,0,0)", folder.filePath("other_1.png")});
        QVERIFY(convert.waitForFinished() && convert.exitCode() == 0);
        auto picture = RecordingReader::Open(folder.filePath("other_1.png").toStdString());
        QCOMPARE(picture->Info().Frames, int64_t{1});
        const std::vector<Frame> red = ReadAll(*picture);
        QCOMPARE(red.size(), std::size_t{1});
        QVERIFY2(std::abs(red[0].Pixels[0] - 76) <= 1, qPrintable(QString::number(red[0].Pixels[0])));

        auto all = RecordingReader::Open(folder.path().toStdString());
        QCOMPARE(all->Info().Frames, int64_t{5});
        const std::vector<int> inFolder = firstSamples(*all);
        QCOMPARE(inFolder.size(), std::size_t{5});
        QCOMPARE(std::vector<int>(inFolder.begin(), inFolder.begin() + 4), (std::vector<int>{7, 8, 9, 10}));

        single("cell_11.tif", 11, 6);
        auto mismatched = RecordingReader::Open(folder.filePath("cell_10.tif").toStdString());
        const QString error = ErrorOf([&] { ReadAll(*mismatched); });
        QVERIFY2(error.contains("cell_11.tif"), qPrintable(error));
    }

    // Files that are no recording, or are cut short: an error that names the file.
    void Refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << "absent.tif" << QByteArray() << "нет такого файла";
        QTest::newRow("empty") << "empty.tif" << QByteArray("") << "пуст";
        QTest::newRow("text") << "tracks.csv" << QByteArray("particle,frame\n1,2\n") << "не запись";
        QTest::newRow("text as video") << "movie.avi" << QByteArray("particle,frame\n1,2\n") << "видео";
        QTest::newRow("text as tiff") << "stack.tif" << QByteArray("particle,frame\n1,2\n") << "TIFF";
        QTest::newRow("tiff header only") << "cut.tif" << QByteArray("II*\0\x08\0\0\0", 8) << "TIFF";
        QTest::newRow("empty folder") << "folder" << QByteArray() << "нет изображений";
        // Never waited on, whatever their names say.
        QTest::newRow("pipe") << "fifo.tif" << QByteArray() << "это канал (FIFO), а не файл";
        QTest::newRow("device") << "zero.tif" << QByteArray() << "это устройство, а не файл";
        QTest::newRow("socket") << "socket.mkv" << QByteArray() << "это сокет, а не файл";
    }
    void Refused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        const QByteArray local = QFile::encodeName(path);
        int socket = -1;
        if (name == "folder") {
            QDir(folder.path()).mkdir(name);
        } else if (name == "fifo.tif") {
            QCOMPARE(::mkfifo(local.constData(), 0600), 0);
        } else if (name == "zero.tif") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (name == "socket.mkv") {
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            QVERIFY(std::size_t(local.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, local.constData(), std::size_t(local.size()));
            QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        } else if (!bytes.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        const QString error = ErrorOf([&] {
            auto reader = RecordingReader::Open(path.toStdString());
            ReadAll(*reader);
        });
        if (socket >= 0) {
            ::close(socket);
        }
        QVERIFY2(error.startsWith(path + ": ") && error.contains(says), qPrintable(error));
    }

    // A video cut short, inside a frame or between frames: the frames before the cut, each whole
    // as written (never one half decoded), and the cut told with the count the file declares.
    void CutVideo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("percent");
        QTest::newRow("avi, half") << "movie.avi" << 50;
        QTest::newRow("avi, near its end") << "movie.avi" << 93;
        QTest::newRow("mkv, half") << "movie.mkv" << 50;
        QTest::newRow("mkv, near its end") << "movie.mkv" << 93;
    }
    void CutVideo()
    {
        QFETCH(QString, name);
        QFETCH(int, percent);
        QTemporaryDir folder;
        const std::string path = folder.filePath(name).toStdString();
        std::vector<Frame> written;
        {
            auto writer = RecordingWriter::Create(path, 40, 30, 8, 0.2, 0.05);
            for (int i = 0; i < 30; ++i) {
                written.push_back(Pattern(40, 30, i, 255));
                writer->Add(written.back());
            }
            writer->Finish();
        }
        std::filesystem::resize_file(path, std::filesystem::file_size(path) * percent / 100);
        auto reader = RecordingReader::Open(path);
        QCOMPARE(reader->Info().Frames, int64_t{30});
        std::vector<Frame> read;
        QCOMPARE(ErrorOf([&] { read = ReadAll(*reader); }), QString());
        QVERIFY2(!read.empty() && read.size() < 30, qPrintable(QString::number(read.size())));
        for (std::size_t f = 0; f < read.size(); ++f) {
            QCOMPARE(read[f].Index, int64_t(f));
            QVERIFY2(read[f].Pixels == written[f].Pixels, qPrintable(QStringLiteral("frame %1 not as written").arg(f)));
        }
        QVERIFY(reader->Gaps().Cut);
        QCOMPARE(reader->Gaps().Skipped, int64_t{0});
    }

    // Files no library reads: the message names the file and says why in Russian, with no text
    // of FFmpeg's or libtiff's (no Latin word beyond the formats' names).
    void LibraryTextsStayOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        const QByteArray noise = QByteArray::fromHex("5be1c3d2a4f0973e18c6b2d5e7094af3816d2c7b90e5a3f41d6c28be57094fa2")
                                     .repeated(16);
        QTest::newRow("PNG, its header damaged")
            << "picture.png" << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) + noise << "изображение повреждено";
        QTest::newRow("JPEG of noise") << "picture.jpg" << QByteArray("\xFF\xD8\xFF\xE0", 4) + noise
                                       << "изображение повреждено";
        QTest::newRow("TIFF of noise") << "stack.tif" << QByteArray("II*\0", 4) + noise << "не открывается как TIFF (";
        QTest::newRow("TIFF's first page beyond its end") << "stack.tif" << QByteArray("II*\0\0\x10\0\0", 8) + noise
                                                          << "не открывается как TIFF (";
        QTest::newRow("MKV of noise") << "movie.mkv" << QByteArray("\x1A\x45\xDF\xA3", 4) + noise << "видео";
        QTest::newRow("AVI of noise") << "movie.avi" << QByteArray("RIFF\0\x02\0\0AVI LIST", 16) + noise << "видео";
    }
    void LibraryTextsStayOut()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const QString error = ErrorOf([&] { ReadAll(*RecordingReader::Open(path.toStdString())); });
        QVERIFY2(error.startsWith(path + ": ") && error.contains(says), qPrintable(error));
        const QString reason = error.mid(path.size());
        const QStringList formats = {"TIFF", "FFmpeg", "libtiff", "FFV1", "AVI", "MKV", "MP4", "MOV", "PNG", "JPEG"};
        const QRegularExpression latin("[A-Za-z]+");
        for (auto word = latin.globalMatch(reason); word.hasNext();) {
            const QString found = word.next().captured();
            QVERIFY2(formats.contains(found), qPrintable(error));
        }
        QVERIFY2(reason.contains(QRegularExpression("[а-яё]{4,}")), qPrintable(error));
    }

    // A stop asked while a recording is read ends the next frame inside its page, in each
    // layout's own loop (strips, bands of rows of a large strip, tiles, the pages of a stack with
    // one directory, a video's packets, the files of a sequence), as RecordingStopped rather than
    // an error or a frame; asked before the recording opens, it ends the opening. The frame before
    // the stop is read whole, the large strip's rows too.
    void StopEndsTheFrame_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("strips") << "strips";
        QTest::newRow("large strip") << "large";
        QTest::newRow("tiles") << "tiles";
        QTest::newRow("one directory") << "contiguous";
        QTest::newRow("video") << "video";
        QTest::newRow("sequence") << "sequence";
    }
    void StopEndsTheFrame()
    {
        QFETCH(QString, layout);
        QTemporaryDir folder;
        std::string path = folder.filePath(layout + ".tif").toStdString();
        // The first frame's samples where this test knows them.
        std::vector<uint16_t> first;
        const auto writeTiff = [&](uint32_t width, uint32_t height, bool tiled) {
            TIFF* tiff = TIFFOpen(path.c_str(), "w");
            QVERIFY(tiff != nullptr);
            std::vector<uint8_t> page(std::size_t{width} * height);
            for (int p = 0; p < 2; ++p) {
                for (std::size_t i = 0; i < page.size(); ++i) {
                    page[i] = static_cast<uint8_t>((i % width) * 7 + (i / width) * 13 + p);
                }
                if (p == 0) {
                    first.assign(page.begin(), page.end());
                }
                GreyPageTags(tiff, width, height);
                TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
                if (tiled) {
                    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16u);
                    TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16u);
                    std::vector<uint8_t> tile(256);
                    for (uint32_t y = 0; y < height; y += 16) {
                        for (uint32_t x = 0; x < width; x += 16) {
                            for (uint32_t r = 0; r < 16; ++r) {
                                std::memcpy(&tile[r * 16], &page[(y + r) * width + x], 16);
                            }
                            QVERIFY(TIFFWriteTile(tiff, tile.data(), x, y, 0, 0) >= 0);
                        }
                    }
                } else {
                    // One strip, however large: the reader cuts it into bands of rows itself.
                    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
                    QVERIFY(TIFFWriteEncodedStrip(tiff, 0, page.data(), static_cast<tmsize_t>(page.size())) >= 0);
                }
                TIFFWriteDirectory(tiff);
            }
            TIFFClose(tiff);
        };
        if (layout == "strips") {
            // The writer's pages, one uncompressed strip each, which libtiff reads in small strips.
            auto writer = RecordingWriter::Create(path, 64, 64, 16, 1, 1);
            for (int i = 0; i < 3; ++i) {
                writer->Add(Pattern(64, 64, i, 4000));
            }
            writer->Finish();
            first = Pattern(64, 64, 0, 4000).Pixels;
        } else if (layout == "large") {
            // 4.3 MB a page: more than one band.
            writeTiff(2048, 2100, false);
        } else if (layout == "tiles") {
            writeTiff(64, 48, true);
        } else if (layout == "contiguous") {
            // An ImageJ stack of three 16-bit pages after one directory.
            const QByteArray bytes = OneDirectoryStackBytes(8, 4, 3, "ImageJ=1.54f\nimages=3\nframes=3\n", 1);
            for (uint16_t i = 0; i < 32; ++i) {
                first.push_back(i);
            }
            QFile file(QString::fromStdString(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        } else if (layout == "video") {
            path = folder.filePath("video.mkv").toStdString();
            auto writer = RecordingWriter::Create(path, 32, 32, 8, 1, 1);
            for (int i = 0; i < 3; ++i) {
                writer->Add(Pattern(32, 32, i, 255));
            }
            writer->Finish();
            first = Pattern(32, 32, 0, 255).Pixels;
        } else {
            for (int i = 1; i <= 3; ++i) {
                auto writer = RecordingWriter::Create(folder.filePath("cell_%1.tif").arg(i).toStdString(), 8, 4, 8, 1, 1);
                writer->Add(Pattern(8, 4, i, 255));
                writer->Finish();
            }
            path = folder.filePath("cell_1.tif").toStdString();
            first = Pattern(8, 4, 1, 255).Pixels;
        }
        if (QTest::currentTestFailed()) {
            return;
        }

        std::atomic<bool> stop{false};
        auto reader = RecordingReader::Open(path, &stop);
        Frame frame;
        QVERIFY(reader->Next(frame));
        QCOMPARE(frame.Pixels, first);
        stop.store(true);
        bool stopped = false;
        try {
            reader->Next(frame);
        } catch (const RecordingStopped&) {
            stopped = true;
        }
        QVERIFY(stopped);

        stopped = false;
        try {
            RecordingReader::Open(path, &stop);
        } catch (const RecordingStopped&) {
            stopped = true;
        }
        QVERIFY(stopped);
    }

    // A stack cut short inside its pages: the frames before the cut, then an error by name.
    void CutShort()
    {
        QTemporaryDir folder;
        const std::string path = folder.filePath("stack.tif").toStdString();
        auto writer = RecordingWriter::Create(path, 64, 64, 16, 1, 1);
        for (int i = 0; i < 5; ++i) {
            writer->Add(Pattern(64, 64, i, 4000));
        }
        writer->Finish();
        std::filesystem::resize_file(path, std::filesystem::file_size(path) * 6 / 10);
        int read = 0;
        const QString error = ErrorOf([&] {
            auto reader = RecordingReader::Open(path);
            Frame frame;
            while (reader->Next(frame)) {
                ++read;
            }
        });
        QVERIFY2(error.startsWith(QString::fromStdString(path) + ": "), qPrintable(error));
        QVERIFY(read >= 2 && read < 5);
    }
};

QTEST_GUILESS_MAIN(TestRecording)
#include "test_recording.moc"
