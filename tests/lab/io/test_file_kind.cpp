// Files given to the lab alone, recognised by their content whatever their names, and
// `altavan-lab FILE` on no display analysing each as its own option would.

#include "lab/report/csv.h"
#include "lab/io/file_kind.h"
#include "lab/io/recording/recording.h"
#include "lab/lab_support.h"
#include "lab/saved_table.h"
#include "lab/support/encoded.h"
#include "lab/support/synthetic_tracks.h"
#include "results/rtf.h"
#include "results/table_text.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace altavan;

Q_DECLARE_METATYPE(altavan::LabFileKind)

namespace {

// A recording of three frames of a gradient, written by the lab's own writer in the format of
// the extension `format` and then given the name `path`.
void WriteRecording(const QString& path, int bitDepth, const QString& format)
{
    const QString written = path + format;
    std::unique_ptr<RecordingWriter> writer = RecordingWriter::Create(written.toStdString(), 16, 8, bitDepth, 0.2, 0.05);
    for (int index = 0; index < 3; ++index) {
        Frame frame;
        frame.Index = index;
        frame.Width = 16;
        frame.Height = 8;
        frame.Pixels.resize(16 * 8);
        for (std::size_t i = 0; i < frame.Pixels.size(); ++i) {
            frame.Pixels[i] = static_cast<uint16_t>(i * 2 + static_cast<std::size_t>(index));
        }
        writer->Add(frame);
    }
    writer->Finish();
    QVERIFY(QFile::rename(written, path));
}

// A numbered sequence of three pictures beside `path`, its first: "frame_001.png" begins
// "frame_001.png", "frame_002.png", "frame_003.png".
void WriteSequence(const QString& path, AVCodecID codec)
{
    const QString stem = path.left(path.lastIndexOf('_') + 1);
    const QString extension = path.mid(path.lastIndexOf('.'));
    for (int number = 1; number <= 3; ++number) {
        const QString file = stem + QString::number(number).rightJustified(3, '0') + extension;
        QVERIFY(EncodePicture(file.toStdString(), codec, number * 20));
    }
}

// The main program's table with a few value lines.
std::string TableOfSteps()
{
    return TableText("5", "3,25\n4,5\n1,75\n");
}

// An MP4 or QuickTime file's first atoms: a file-type atom of `brand`, then the media data.
std::string IsoMedia(const std::string& brand)
{
    std::string bytes("\0\0\0\x14" "ftyp", 8);
    bytes += brand + std::string("\0\0\0\0", 4) + brand;
    bytes += std::string("\0\0\0\x10" "mdat", 8) + std::string(8, '\x42');
    return bytes;
}

} // namespace

class TestFileKind : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(Folder.isValid()); }

    // Each kind by its content: the lab's own recordings, tracks and the main program's table,
    // the other tools' layouts, and files named as what they are not.
    void Recognised_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::function<void(const QString&)>>("make");
        QTest::addColumn<LabFileKind>("kind");
        const auto bytes = [](const std::string& content) {
            return std::function<void(const QString&)>([content](const QString& path) { Put(path, content); });
        };
        const auto recording = [](int bitDepth, const QString& format) {
            return std::function<void(const QString&)>(
                [bitDepth, format](const QString& path) { WriteRecording(path, bitDepth, format); });
        };
        QTest::newRow("TIFF stack") << "stack.tif" << recording(16, ".tif") << LabFileKind::Recording;
        QTest::newRow("MKV video") << "movie.mkv" << recording(8, ".mkv") << LabFileKind::Recording;
        QTest::newRow("AVI video") << "movie.avi" << recording(8, ".avi") << LabFileKind::Recording;
        QTest::newRow("MKV named .dat") << "capture.dat" << recording(16, ".mkv") << LabFileKind::Recording;
        QTest::newRow("MP4 video") << "film.mp4" << bytes(IsoMedia("isom")) << LabFileKind::Recording;
        QTest::newRow("MOV video") << "film.mov" << bytes(IsoMedia("qt  ")) << LabFileKind::Recording;
        QTest::newRow("old MOV, wide atom first")
            << "old.mov" << bytes(std::string("\0\0\0\x08wide\0\0\0\x10mdat", 16) + std::string(8, '\0'))
            << LabFileKind::Recording;
        QTest::newRow("TIFF named .csv") << "frames.csv" << recording(16, ".tif") << LabFileKind::Recording;
        // Whatever `--recording` reads is a recording given alone too.
        const auto sequence = [](AVCodecID codec) {
            return std::function<void(const QString&)>([codec](const QString& path) { WriteSequence(path, codec); });
        };
        const auto mpeg = [](const char* muxer) {
            return std::function<void(const QString&)>(
                [muxer](const QString& path) { QVERIFY(EncodeMpegVideo(path.toStdString(), muxer, 5)); });
        };
        QTest::newRow("PNG sequence's first") << "png_001.png" << sequence(AV_CODEC_ID_PNG) << LabFileKind::Recording;
        QTest::newRow("JPEG sequence's first") << "jpeg_001.jpg" << sequence(AV_CODEC_ID_MJPEG) << LabFileKind::Recording;
        QTest::newRow("BMP sequence's first") << "bmp_001.bmp" << sequence(AV_CODEC_ID_BMP) << LabFileKind::Recording;
        QTest::newRow("PNG named .dat") << "picture_001.dat" << sequence(AV_CODEC_ID_PNG) << LabFileKind::Recording;
        QTest::newRow("PGM picture") << "grey.pgm" << bytes(std::string("P5\n# camera\n2 2\n255\n\x01\x02\x03\x04", 22))
                                     << LabFileKind::Recording;
        QTest::newRow("MPEG program stream") << "movie.mpg" << mpeg("mpeg") << LabFileKind::Recording;
        QTest::newRow("MPEG transport stream") << "movie.ts" << mpeg("mpegts") << LabFileKind::Recording;
        QTest::newRow("text beginning BM") << "notes.bmp" << bytes("BM: bead measurements, 25 frames/s\n")
                                           << LabFileKind::Unknown;
        QTest::newRow("text beginning P5") << "notes.pgm" << bytes("P5 notes: 3 beads\n") << LabFileKind::Unknown;
        QTest::newRow("recorded tracks") << "tracks.csv" << bytes(RecordedTracksCsv(5)) << LabFileKind::Tracks;
        QTest::newRow("x, y, frame, particle; semicolons, named .txt")
            << "beads.txt" << bytes("# from the notebook\nframe;particle;x;y\n0;1;3,5;4\n1;1;3,75;4,25\n")
            << LabFileKind::Tracks;
        QTest::newRow("TrackMate spots")
            << "spots.csv"
            << bytes("LABEL,ID,TRACK_ID,QUALITY,POSITION_X,POSITION_Y,POSITION_T,FRAME\r\n"
                     "Label,Spot ID,Track ID,Quality,X,Y,T,Frame\r\nLabel,Spot ID,Track ID,Quality,X,Y,T,Frame\r\n"
                     ",,,(quality),(micron),(micron),(sec),\r\nID0,0,0,1,2.5,3.5,0,0\r\n")
            << LabFileKind::Tracks;
        QTest::newRow("table as RTF, .doc")
            << "table.doc" << bytes(WriteRtf(PlainRtfDocument(TableOfSteps()))) << LabFileKind::Table;
        QTest::newRow("table as text named .avi") << "table.avi" << bytes(TableOfSteps()) << LabFileKind::Table;
        QTest::newRow("MSD, a CSV of neither kind") << "msd.csv" << bytes(MsdCsv({})) << LabFileKind::Unknown;
        QTest::newRow("table heading cut short")
            << "short.txt" << bytes("Таблица 1.\nЗначения перемещения частицы\n") << LabFileKind::Unknown;
        QTest::newRow("empty file") << "empty.csv" << bytes("") << LabFileKind::Unknown;
        QTest::newRow("text named .tif") << "notes.tif" << bytes("a microscope's notes\n") << LabFileKind::Unknown;
        QTest::newRow("sound in RIFF") << "sound.avi" << bytes(std::string("RIFF\x24\0\0\0WAVEfmt ", 16))
                                       << LabFileKind::Unknown;
        QTest::newRow("atom type at 4, size beyond the file") << "words.mp4" << bytes("abcdmdat and more words\n")
                                                              << LabFileKind::Unknown;
    }
    void Recognised()
    {
        QFETCH(QString, name);
        QFETCH(std::function<void(const QString&)>, make);
        QFETCH(LabFileKind, kind);
        const QString path = Folder.filePath(name);
        make(path);
        QCOMPARE(RecogniseFile(path.toStdString()), kind);
    }

    // Folders: of pictures a recording, otherwise nothing; a missing path is nothing either, and
    // the message of each names the file and why.
    void FoldersAndMissingPaths()
    {
        const QString pictures = Folder.filePath("frames");
        QVERIFY(QDir().mkpath(pictures));
        WriteRecording(pictures + "/frame_001.tif", 8, ".tif");
        WriteRecording(pictures + "/frame_002.tif", 8, ".tif");
        QCOMPARE(RecogniseFile(pictures.toStdString()), LabFileKind::Recording);

        const QString notes = Folder.filePath("notes");
        QVERIFY(QDir().mkpath(notes));
        Put(notes + "/read_me.txt", "nothing here\n");
        QCOMPARE(RecogniseFile(notes.toStdString()), LabFileKind::Unknown);
        QVERIFY(QString::fromStdString(UnknownFileMessage(notes.toStdString())).startsWith(notes + ": не запись"));

        const std::string missing = Folder.filePath("gone.tif").toStdString();
        QCOMPARE(RecogniseFile(missing), LabFileKind::Unknown);
        QCOMPARE(UnknownFileMessage(missing), missing + ": нет такого файла или папки");

        const std::string empty = Folder.filePath("nothing.csv").toStdString();
        Put(QString::fromStdString(empty), "");
        QCOMPARE(UnknownFileMessage(empty), empty + ": файл пуст");
    }

    // With no display, a file alone is analysed as its option would analyse it: the same output,
    // messages and exit code; a file of no kind is refused with exit 2, named.
    void CommandLineAsItsOption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("option");
        QTest::newRow("tracks") << "tracks.csv" << "--tracks";
        QTest::newRow("table") << "table.doc" << "--table";
        QTest::newRow("recording") << "beads.tif" << "--recording";
        QTest::newRow("PNG sequence") << "frame_001.png" << "--recording";
        QTest::newRow("MPEG video") << "movie.mpg" << "--recording";
    }
    void CommandLineAsItsOption()
    {
        QFETCH(QString, name);
        QFETCH(QString, option);
        const QString path = Folder.filePath(name);
        if (option == "--tracks") {
            Put(path, RecordedTracksCsv(5));
        } else if (option == "--table") {
            Put(path, WriteRtf(PlainRtfDocument(TableOfSteps())));
        } else if (name.endsWith(".png")) {
            WriteSequence(path, AV_CODEC_ID_PNG);
        } else if (name.endsWith(".mpg")) {
            QVERIFY(EncodeMpegVideo(path.toStdString(), "mpeg", 5));
        } else {
            const LabResult rendered = RunLab({"--render", path, "--beads", "4", "--frames", "20", "--size", "48x48",
                                               "--seed", "3"},
                                              {}, Headless());
            QVERIFY2(rendered.ExitCode == 0, rendered.Err.constData());
        }
        const LabResult alone = RunLab({path}, {}, Headless());
        const LabResult given = RunLab({option, path}, {}, Headless());
        QCOMPARE(alone.ExitCode, given.ExitCode);
        QCOMPARE(alone.Out, given.Out);
        QCOMPARE(alone.Err, given.Err);
        QVERIFY2(alone.ExitCode == 0 || option == "--recording", alone.Err.constData());
        QVERIFY(alone.ExitCode == 0 ? !alone.Out.isEmpty() : !alone.Err.isEmpty());
    }

    void CommandLineRefusesAnUnknownFile()
    {
        const QString path = Folder.filePath("заметки.tif");
        Put(path, "a microscope's notes\n");
        const LabResult result = RunLab({path}, {}, Headless());
        QCOMPARE(result.ExitCode, 2);
        QVERIFY(result.Out.isEmpty());
        QVERIFY2(QString::fromUtf8(result.Err).startsWith("altavan-lab: " + path + ": не запись"), result.Err.constData());
    }

private:
    static QProcessEnvironment Headless() { return HeadlessEnvironment(); }

    QTemporaryDir Folder;
};

QTEST_GUILESS_MAIN(TestFileKind)
#include "test_file_kind.moc"
