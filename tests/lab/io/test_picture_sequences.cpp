// Folders and numbered sequences of pictures, each file sent whole to its decoder: the same frames
// and the same errors as each picture read alone by the FFmpeg reader.

#include "lab/io/recording/recording.h"
#include "lab/support/read_recording.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace altavan;

namespace {

// A picture of varied samples written by ImageMagick: `seed` chooses its content, `how` its kind
// (the arguments after the content) and `path` its format by its extension or prefix.
bool Convert(const QString& path, const QString& size, int seed, const QStringList& how)
{
    QProcess convert;
    convert.start("convert", QStringList{"-seed", QString::number(seed), "-size", size, "plasma:"} + how + QStringList{path});
    return convert.waitForFinished() && convert.exitStatus() == QProcess::NormalExit && convert.exitCode() == 0;
}

// The kinds of picture each decoder gives: its file name and ImageMagick's arguments for it.
struct Kind {
    const char* Name;
    QStringList How;
};

const std::vector<Kind>& EightBitKinds()
{
    static const std::vector<Kind> kinds = {
        {"grey.png", {"-colorspace", "Gray", "-type", "Grayscale", "-depth", "8"}},
        {"colour.png", {"-type", "TrueColor", "-depth", "8"}},
        {"rgba.png", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel", "-depth", "8"}},
        {"palette.png", {"-colors", "40", "-type", "Palette"}},
        {"colour.jpg", {"-quality", "85"}},
        {"grey.jpg", {"-colorspace", "Gray", "-quality", "85"}},
        {"colour.bmp", {"-type", "TrueColor"}},
    };
    return kinds;
}

// ImageMagick's prefix that chooses the variant of a kind's format.
QString FormatOf(const QString& name)
{
    return name == "palette.png" ? "PNG8:" : name == "colour.bmp" ? "BMP3:" : "";
}

// Writes a picture of `kind` as `stem` with the kind's extension into `folder`; its path, empty
// when it was not written.
QString Write(const QTemporaryDir& folder, const QString& stem, const Kind& kind, int seed, const QString& size = "37x23")
{
    const QString path = folder.filePath(stem + "." + QFileInfo(kind.Name).suffix());
    return Convert(FormatOf(kind.Name) + path, size, seed, kind.How) ? path : QString();
}

} // namespace

class TestPictureSequences : public QObject {
    Q_OBJECT

private slots:
    // Each kind of picture read in a folder, twice and after other kinds, gives the frame it gives
    // read alone: the same size, depth and samples, the colour turned grey by the same numbers.
    void SameFramesAsAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("how");
        for (const Kind& kind : EightBitKinds()) {
            QTest::newRow(kind.Name) << QString(kind.Name) << kind.How;
        }
        QTest::newRow("16-bit grey png") << "grey16.png" << QStringList{"-colorspace", "Gray", "-type", "Grayscale", "-depth", "16"};
        QTest::newRow("16-bit colour png") << "colour16.png" << QStringList{"-type", "TrueColor", "-depth", "16"};
    }
    void SameFramesAsAlone()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, how);
        QTemporaryDir alone;
        QTemporaryDir folder;
        QVERIFY(Convert(FormatOf(name) + alone.filePath(name), "37x23", 5, how));
        const std::vector<Frame> single = ReadAll(*RecordingReader::Open(alone.filePath(name).toStdString()));
        QCOMPARE(single.size(), std::size_t{1});
        const int depth = name.contains("16") ? 16 : 8;
        QCOMPARE(single[0].BitDepth, depth);

        // The same picture first, then after a colour PNG and a JPEG of the same depth, which
        // leave their decoders' state behind.
        QVERIFY(QFile::copy(alone.filePath(name), folder.filePath("a_1_" + name)));
        if (depth == 8) {
            QVERIFY(!Write(folder, "a_2", EightBitKinds()[1], 7).isEmpty());
            QVERIFY(!Write(folder, "a_3", EightBitKinds()[4], 8).isEmpty());
        }
        QVERIFY(QFile::copy(alone.filePath(name), folder.filePath("a_4_" + name)));
        auto sequence = RecordingReader::Open(folder.path().toStdString());
        QCOMPARE(sequence->Info().Width, 37);
        QCOMPARE(sequence->Info().Height, 23);
        QCOMPARE(sequence->Info().BitDepth, depth);
        const std::vector<Frame> frames = ReadAll(*sequence);
        QCOMPARE(frames.size(), std::size_t{depth == 8 ? 4u : 2u});
        for (std::size_t f = 0; f < frames.size(); ++f) {
            QCOMPARE(frames[f].Index, int64_t(f));
            QCOMPARE(frames[f].BitDepth, depth);
        }
        QVERIFY(frames.front().Pixels == single[0].Pixels);
        QVERIFY(frames.back().Pixels == single[0].Pixels);
        // Not all one value: the conversion had something to get wrong.
        QVERIFY(std::adjacent_find(single[0].Pixels.begin(), single[0].Pixels.end(), std::not_equal_to<>()) !=
                single[0].Pixels.end());
    }

    // A later picture of another size or depth is refused by name, as the first one sets them; one
    // of another format but the same size and depth is read.
    void LaterPictures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("size");
        // ImageMagick's arguments in place of the kind's, where given.
        QTest::addColumn<QStringList>("how");
        QTest::addColumn<QString>("says");
        QTest::newRow("jpeg after png") << 4 << "37x23" << QStringList() << "";
        QTest::newRow("bmp after png") << 6 << "37x23" << QStringList() << "";
        QTest::newRow("wider png") << 1 << "38x23" << QStringList() << "изображение 38×23, 8 бит, а первое в последовательности — 37×23, 8 бит";
        QTest::newRow("taller jpeg") << 4 << "37x24" << QStringList() << "изображение 37×24, 8 бит, а первое в последовательности — 37×23, 8 бит";
        QTest::newRow("16-bit png") << 1 << "37x23" << QStringList{"-colorspace", "Gray", "-type", "Grayscale", "-depth", "16"} << "изображение 37×23, 16 бит, а первое в последовательности — 37×23, 8 бит";
    }
    void LaterPictures()
    {
        QFETCH(int, kind);
        QFETCH(QString, size);
        QFETCH(QStringList, how);
        QFETCH(QString, says);
        QTemporaryDir folder;
        QVERIFY(!Write(folder, "cell_1", EightBitKinds()[1], 1).isEmpty());
        const Kind& of = EightBitKinds()[std::size_t(kind)];
        const Kind later{of.Name, how.isEmpty() ? of.How : how};
        const QString second = Write(folder, "cell_2", later, 2, size);
        QVERIFY(!second.isEmpty());
        // Named as the first, whatever it holds: a numbered sequence goes by the names.
        const QString named = folder.filePath("cell_2.png");
        if (second != named) {
            QVERIFY(QFile::rename(second, named));
        }
        auto reader = RecordingReader::Open(folder.filePath("cell_1.png").toStdString());
        QCOMPARE(reader->Info().Frames, int64_t{2});
        std::vector<Frame> frames;
        const QString error = ErrorOf([&] { frames = ReadAll(*reader); });
        if (says.isEmpty()) {
            QCOMPARE(error, QString());
            QCOMPARE(frames.size(), std::size_t{2});
        } else {
            QCOMPARE(error, named + ": " + says);
        }
    }

    // A damaged picture in the middle: the frames before it, then the message a damaged picture
    // read alone gives.
    void DamagedInTheMiddle_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("keep");
        QTest::newRow("png cut short") << 1 << 60;
        QTest::newRow("png's header only") << 1 << 0;
        QTest::newRow("jpeg cut short") << 4 << 40;
        QTest::newRow("bmp cut short") << 6 << 50;
    }
    void DamagedInTheMiddle()
    {
        QFETCH(int, kind);
        QFETCH(int, keep);
        QTemporaryDir folder;
        QTemporaryDir alone;
        const Kind& picture = EightBitKinds()[std::size_t(kind)];
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(!Write(folder, QString("f%1").arg(i), picture, i).isEmpty());
        }
        const QString damaged = folder.filePath("f2." + QFileInfo(picture.Name).suffix());
        QFile file(damaged);
        // The signature and header whole, the rest cut at `keep` percent.
        QVERIFY(file.resize(keep == 0 ? 33 : file.size() * keep / 100));
        const QString single = alone.filePath(picture.Name);
        QVERIFY(QFile::copy(damaged, single));
        const QString aloneError = ErrorOf([&] { ReadAll(*RecordingReader::Open(single.toStdString())); });
        QVERIFY2(aloneError.startsWith(single + ": "), qPrintable(aloneError));

        auto reader = RecordingReader::Open(folder.path().toStdString());
        std::vector<Frame> frames;
        Frame frame;
        const QString error = ErrorOf([&] {
            while (reader->Next(frame)) {
                frames.push_back(frame);
            }
        });
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(error, damaged + aloneError.mid(single.size()));
    }
};

QTEST_GUILESS_MAIN(TestPictureSequences)
#include "test_picture_sequences.moc"
