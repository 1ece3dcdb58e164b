#include "lab/lab_support.h"

#include <QtTest>

#include <tiffio.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The bound on the program's peak memory for any run it accepts, in kilobytes.
constexpr long MemoryBoundKb = 300 * 1024;
// The bound on its peak memory for any recording, accepted or refused: the 1 GiB it budgets
// for reading and locating frames.
constexpr long RecordingBoundKb = 1024 * 1024;

// Runs the built altavan-lab with the arguments, its output thrown away and its standard error
// into `errors` when given; its exit status and its peak resident memory in kilobytes, as the
// system counted it.
std::pair<int, long> PeakMemory(const QStringList& args, const QString& folder, const QString& errors = QString())
{
    std::vector<std::string> texts{ALTAVAN_LAB_PROGRAM};
    for (const QString& arg : args) {
        texts.push_back(arg.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string errorPath = errors.toStdString();
    if (!errors.isEmpty()) {
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addchdir_np(&actions, folder.toLocal8Bit().constData());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, ALTAVAN_LAB_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return {-1, 0};
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) {
        return {-1, 0};
    }
    return {WEXITSTATUS(status), usage.ru_maxrss};
}

// An 8-bit grey page of zeros, width × height in strips of `rowsPerStrip` rows stored as
// `compression`, written by libtiff.
void WriteZeros(const QString& path, uint32_t width, uint32_t height, uint32_t rowsPerStrip, uint16_t compression)
{
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    QVERIFY(tiff != nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    std::vector<uint8_t> row(width, 0);
    for (uint32_t y = 0; y < height; ++y) {
        QVERIFY(TIFFWriteScanline(tiff, row.data(), y, 0) == 1);
    }
    TIFFClose(tiff);
}

// One strip of `rows` rows of zeros, `width` bytes each, as `compression` stores it.
std::string CompressedZeros(const QString& scratch, uint32_t width, uint32_t rows, uint16_t compression)
{
    WriteZeros(scratch, width, rows, rows, compression);
    TIFF* tiff = TIFFOpen(scratch.toLocal8Bit().constData(), "r");
    std::string strip(static_cast<std::size_t>(TIFFGetStrileByteCount(tiff, 0)), '\0');
    TIFFReadRawStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    TIFFClose(tiff);
    return strip;
}

// A little-endian TIFF of one 8-bit grey page, written byte by byte as a hostile file may be:
// `strips` strips of `rowsPerStrip` rows that all point at the same `stored` bytes, each
// declared `declared` bytes long (their true length when 0).
void WriteTiff(const QString& path, uint32_t width, uint32_t height, uint16_t compression, uint32_t rowsPerStrip,
               const std::string& stored, uint32_t strips, uint32_t declared = 0)
{
    std::string file = "II*";
    file.push_back('\0');
    const auto put = [&file](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
        }
    };
    const uint32_t data = 8;
    const uint32_t directory = data + static_cast<uint32_t>(stored.size() + stored.size() % 2);
    const uint32_t entries = 10;
    const uint32_t arrays = directory + 2 + 12 * entries + 4;
    put(directory, 4);
    file += stored;
    file.resize(directory, '\0');
    put(entries, 2);
    // Tag, type (3 short, 4 long), count, value or where the values lie.
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put(tag, 2);
        put(type, 2);
        put(count, 4);
        put(value, 4);
    };
    entry(TIFFTAG_IMAGEWIDTH, 4, 1, width);
    entry(TIFFTAG_IMAGELENGTH, 4, 1, height);
    entry(TIFFTAG_BITSPERSAMPLE, 3, 1, 8);
    entry(TIFFTAG_COMPRESSION, 3, 1, compression);
    entry(TIFFTAG_PHOTOMETRIC, 3, 1, PHOTOMETRIC_MINISBLACK);
    entry(TIFFTAG_STRIPOFFSETS, 4, strips, strips == 1 ? data : arrays);
    entry(TIFFTAG_SAMPLESPERPIXEL, 3, 1, 1);
    entry(TIFFTAG_ROWSPERSTRIP, 4, 1, rowsPerStrip);
    const uint32_t count = declared != 0 ? declared : static_cast<uint32_t>(stored.size());
    entry(TIFFTAG_STRIPBYTECOUNTS, 4, strips, strips == 1 ? count : arrays + 4 * strips);
    entry(TIFFTAG_PLANARCONFIG, 3, 1, PLANARCONFIG_CONTIG);
    put(0, 4);
    for (uint32_t i = 0; strips > 1 && i < strips; ++i) {
        put(data, 4);
    }
    for (uint32_t i = 0; strips > 1 && i < strips; ++i) {
        put(count, 4);
    }
    std::ofstream(path.toStdString(), std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
}

// A small FFV1 video made by the program itself, its Matroska header then made to declare
// frames of side × side (the 256 it was made with is written in two bytes, as `side` is).
void WriteVideoDeclaring(const QString& path, uint16_t side)
{
    const LabResult made = RunLab({"--render", path, "--size", "256x256", "--frames", "2", "--seed", "1"});
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const char sideBytes[] = {static_cast<char>(side >> 8), static_cast<char>(side & 0xFF)};
    // PixelWidth (0xB0) and PixelHeight (0xBA), each a 2-byte number.
    for (const char id : {'\xB0', '\xBA'}) {
        const char declared[] = {id, '\x82', '\x01', '\x00'};
        const auto at = bytes.indexOf(QByteArray(declared, 4));
        QVERIFY(at >= 0);
        bytes.replace(at + 2, 2, QByteArray(sideBytes, 2));
    }
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// The program's memory stays bounded whatever the moves and threads: long paths, many threads,
// the most moves it accepts, and the files written besides; and whatever a recording declares.
class TestLabMemory : public QObject {
    Q_OBJECT

private slots:
    void PeakMemoryIsBounded_data();
    void PeakMemoryIsBounded();
    void HostileRecordingsAreRefused_data();
    void HostileRecordingsAreRefused();
    void LargeFrameWithinTheBudgetIsAnalysed();
};

void TestLabMemory::PeakMemoryIsBounded_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("1 × 10⁷ moves") << QStringList{"--particles", "1", "--moves", "10000000"};
    QTest::newRow("8 threads × 4 particles × 10⁶ moves")
        << QStringList{"--particles", "32", "--moves", "1000000", "--threads", "8"};
    QTest::newRow("1 × 10⁸ moves, the most") << QStringList{"--particles", "1", "--moves", "100000000"};
    QTest::newRow("1 × 10⁷ moves with both files")
        << QStringList{"--particles", "1", "--moves", "10000000", "--trajectories", "/dev/null", "--msd", "m.csv"};
}

void TestLabMemory::PeakMemoryIsBounded()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's shadow memory and quarantine are not the program's");
#endif
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto [status, peakKb] = PeakMemory(QStringList{"--seed", "1"} + args, dir.path());
    QCOMPARE(status, 0);
    qInfo("peak resident memory %.1f MB", double(peakKb) / 1024);
    QVERIFY2(peakKb < MemoryBoundKb, qPrintable(QStringLiteral("%1 kB").arg(peakKb)));
}

// Small files that declare frames larger than they hold or than the budget: refused before their
// pages are allocated, by name, with the limit they break, the memory staying small.
void TestLabMemory::HostileRecordingsAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("side");
    QTest::addColumn<QStringList>("said");
    const QStringList budget{"16000×16000", "256,0 Мпикс", "1 ГиБ", "наибольший кадр"};
    QTest::newRow("Deflate bomb 16000²: over the budget") << "deflate" << 16000 << budget;
    QTest::newRow("Deflate bomb 8000²: more than its bytes hold")
        << "deflate" << 8000 << QStringList{"8000×8000", "Deflate", "1032 раз"};
    QTest::newRow("LZW bomb 16000²: over the budget") << "lzw" << 16000 << budget;
    QTest::newRow("LZW bomb 8000²: more than its bytes hold")
        << "lzw" << 8000 << QStringList{"8000×8000", "LZW", "2048 раз"};
    QTest::newRow("truncated TIFF 8000²") << "truncated" << 8000 << QStringList{"обрывается", "за концом файла"};
    QTest::newRow("uncompressed strips shorter than their page")
        << "short" << 8000 << QStringList{"без сжатия занимает 64000000 байт", "в файле её данных 4096 байт"};
    QTest::newRow("FFV1 video declaring 16000²") << "video" << 16000 << budget;
}

void TestLabMemory::HostileRecordingsAreRefused()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's shadow memory and quarantine are not the program's");
#endif
    QFETCH(QString, kind);
    QFETCH(int, side);
    QFETCH(QStringList, said);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(kind == "video" ? "hostile.mkv" : "hostile.tif");
    const uint32_t width = static_cast<uint32_t>(side);
    if (kind == "video") {
        WriteVideoDeclaring(path, static_cast<uint16_t>(side));
    } else if (kind == "truncated") {
        // One uncompressed strip said to start inside the directory and run far past the end.
        WriteTiff(path, width, width, COMPRESSION_NONE, width, std::string(), 1, width * width);
    } else if (kind == "short") {
        // Two uncompressed strips of half the page each, both on the same 4096 bytes.
        WriteTiff(path, width, width, COMPRESSION_NONE, width / 2, std::string(4096, '\0'), 2);
    } else {
        // Strips of 64 rows of zeros, all the page's strips sharing the bytes of one.
        const uint16_t compression = kind == "lzw" ? COMPRESSION_LZW : COMPRESSION_ADOBE_DEFLATE;
        const std::string strip = CompressedZeros(dir.filePath("strip.tif"), width, 64, compression);
        WriteTiff(path, width, width, compression, 64, strip, width / 64);
    }
    qInfo("%s: %lld bytes", qPrintable(kind), static_cast<long long>(QFileInfo(path).size()));
    const QString errors = dir.filePath("errors.txt");
    const auto [status, peakKb] =
        PeakMemory({"--recording", path, "--pixel-size", "0.1", "--frame-interval", "0.05"}, dir.path(), errors);
    QFile errorFile(errors);
    QVERIFY(errorFile.open(QIODevice::ReadOnly));
    const QString message = QString::fromUtf8(errorFile.readAll());
    qInfo("peak resident memory %.1f MB: %s", double(peakKb) / 1024, qPrintable(message.trimmed()));
    QCOMPARE(status, 2);
    QVERIFY2(message.contains(path), qPrintable(message));
    for (const QString& words : said) {
        QVERIFY2(message.contains(words), qPrintable(words + " not in: " + message));
    }
    QVERIFY2(peakKb < RecordingBoundKb, qPrintable(QStringLiteral("%1 kB").arg(peakKb)));
}

// A frame just under the largest that one thread may locate (107 Mpx for an 8-bit page) is
// read and located, on one thread where two would overrun the budget, within the 1 GiB.
void TestLabMemory::LargeFrameWithinTheBudgetIsAnalysed()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's shadow memory and quarantine are not the program's");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("large.tif");
    WriteZeros(path, 10000, 10000, 16, COMPRESSION_ADOBE_DEFLATE);
    const QString errors = dir.filePath("errors.txt");
    const auto [status, peakKb] = PeakMemory(
        {"--recording", path, "--pixel-size", "0.1", "--frame-interval", "0.05", "--threads", "2"}, dir.path(), errors);
    QFile errorFile(errors);
    QVERIFY(errorFile.open(QIODevice::ReadOnly));
    const QString message = QString::fromUtf8(errorFile.readAll());
    qInfo("peak resident memory %.1f MB: %s", double(peakKb) / 1024, qPrintable(message.trimmed()));
    // A blank frame has no beads: the refusal comes after it was read and located.
    QCOMPARE(status, 2);
    QVERIFY2(message.contains("найдено бусин 0 на 1 кадрах"), qPrintable(message));
    QVERIFY2(peakKb < RecordingBoundKb, qPrintable(QStringLiteral("%1 kB").arg(peakKb)));
}

QTEST_GUILESS_MAIN(TestLabMemory)
#include "test_lab_memory.moc"
