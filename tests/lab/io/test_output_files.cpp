#include "lab/report/csv.h"
#include "lab/jobs/experiment_job.h"
#include "lab/io/output_file.h"
#include "support/as_nobody.h"
#include "support/parameters.h"

#include <QtTest>

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace altavan;

namespace {

// The whole content of a file, or "<missing>".
std::string Content(const QString& path)
{
    std::ifstream file(path.toStdString(), std::ios::binary);
    if (!file) {
        return "<missing>";
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The names in a folder, hidden temporary files and dangling links included.
QStringList Names(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes an output to its end; the error's message, empty when it was written.
std::string WriteOutput(const std::string& target, const std::string& bytes)
{
    try {
        OutputFile file(target);
        file.Write(bytes);
        file.Finish();
    } catch (const OutputError& error) {
        return error.what();
    }
    return std::string();
}

// Whether the path is a symbolic link.
bool IsLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

ExperimentSettings SmallExperiment(int64_t particles, int64_t moves)
{
    ExperimentSettings settings;
    settings.Params = DefaultParameters();
    settings.Particles = particles;
    settings.Moves = moves;
    settings.Seed = 7;
    settings.Threads = 2;
    return settings;
}

// Runs a job to its end.
const RunOutcome& Finish(ExperimentJob& job)
{
    job.Wait();
    return job.Outcome();
}

} // namespace

// The lab's output files: a file appears complete in its target's place or not at all, and an
// existing file is kept until then; the one experiment job writes exactly what the CSV
// functions give for the paths the engine walks.
class TestOutputFiles : public QObject {
    Q_OBJECT

private slots:
    void FinishedFileReplacesTheTarget();
    void UnfinishedFileLeavesTheTargetAlone();
    void UnwritableTargetIsRefused();
    void FollowsTheSavingRules_data();
    void FollowsTheSavingRules();
    void OrdinaryUserWritesWhereTheSystemLetsThem_data();
    void OrdinaryUserWritesWhereTheSystemLetsThem();
    void FailureInPlaceSaysTheFileIsCut();
    void JobWritesWhatTheEngineWalks();
    void CancelledJobLeavesNoFile();
    void FailingOutputEndsTheJob();
    void KeptFrames_data();
    void KeptFrames();
};

void TestOutputFiles::FinishedFileReplacesTheTarget()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("out.csv");
    std::ofstream(target.toStdString()) << "old content";
    {
        OutputFile file(target.toStdString());
        file.Write("a,b\n");
        // Beyond the buffer, so the temporary file is really written before Finish.
        file.Write(std::string(3 << 20, 'x'));
        QCOMPARE(Content(target), std::string("old content"));
        QCOMPARE(Names(dir).size(), 2);
        file.Finish();
    }
    QCOMPARE(Content(target), "a,b\n" + std::string(3 << 20, 'x'));
    QCOMPARE(Names(dir), QStringList{"out.csv"});
}

void TestOutputFiles::UnfinishedFileLeavesTheTargetAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString kept = dir.filePath("kept.csv");
    std::ofstream(kept.toStdString()) << "old content";
    {
        OutputFile replaced(kept.toStdString());
        replaced.Write(std::string(3 << 20, 'x'));
        OutputFile abandoned(dir.filePath("new.csv").toStdString());
        abandoned.Write("a,b\n");
        abandoned.Abandon();
        abandoned.Finish();
    }
    QCOMPARE(Content(kept), std::string("old content"));
    QCOMPARE(Names(dir), QStringList{"kept.csv"});
}

void TestOutputFiles::UnwritableTargetIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string target = dir.filePath("missing/out.csv").toStdString();
    try {
        OutputFile file(target);
        QFAIL("no OutputError");
    } catch (const OutputError& error) {
        QCOMPARE(std::string(error.what()), "не удаётся создать файл «" + target + "»: нет такого файла или папки");
    }
    QVERIFY(Names(dir).isEmpty());
}

void TestOutputFiles::FollowsTheSavingRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Every name of a file sees the new content, and a link stays a link.
    QTest::newRow("second hard link") << "hard" << QString();
    QTest::newRow("symbolic link") << "symbolic" << QString();
    // A new file would take the link's place.
    QTest::newRow("link to nothing") << "dangling" << "нет такого файла или папки";
    QTest::newRow("loop of links") << "loop" << "слишком много символьных ссылок (ссылки образуют петлю)";
}

// The lab's outputs are saved as the main program saves: through the same rules.
void TestOutputFiles::FollowsTheSavingRules()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("file.csv");
    const QString name = dir.filePath("name.csv");
    std::ofstream(file.toStdString()) << "old content";
    const QByteArray local = QFile::encodeName(name);
    if (kind == "hard") {
        QCOMPARE(::link(QFile::encodeName(file).constData(), local.constData()), 0);
    } else if (kind == "symbolic") {
        QCOMPARE(::symlink("file.csv", local.constData()), 0);
    } else if (kind == "dangling") {
        QCOMPARE(::symlink("missing/file.csv", local.constData()), 0);
    } else {
        QCOMPARE(::symlink("name.csv", local.constData()), 0);
    }
    if (reason.isEmpty()) {
        // Until it is finished, the target keeps its content.
        OutputFile unfinished(name.toStdString());
        unfinished.Write(std::string(3 << 20, 'x'));
        QCOMPARE(Content(file), std::string("old content"));
    }

    const std::string error = WriteOutput(name.toStdString(), "a,b\n");
    if (reason.isEmpty()) {
        QCOMPARE(error, std::string());
        QCOMPARE(Content(file), std::string("a,b\n"));
        QCOMPARE(Content(name), std::string("a,b\n"));
    } else {
        QCOMPARE(QString::fromStdString(error), "не удаётся создать файл «" + name + "»: " + reason);
        QCOMPARE(Content(file), std::string("old content"));
    }
    QCOMPARE(IsLink(name), kind != "hard");
    QCOMPARE(Names(dir), (QStringList{"file.csv", "name.csv"}));
}

void TestOutputFiles::OrdinaryUserWritesWhereTheSystemLetsThem_data()
{
    OrdinaryUserCases();
}

// As an ordinary user, an output goes where the system lets the user write, and the file keeps
// its owner; nothing is left beside it.
void TestOutputFiles::OrdinaryUserWritesWhereTheSystemLetsThem()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("out.csv");
    std::ofstream(path.toStdString()) << "old content";
    const QByteArray local = QFile::encodeName(path);
    QCOMPARE(::chmod(local.constData(), mode_t(fileMode)), 0);
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), mode_t(folderMode)), 0);

    QString skipped;
    const QString error = AsNobody([&] { return WriteOutput(local.toStdString(), "a,b\n"); }, skipped);
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    if (!skipped.isEmpty()) {
        QSKIP(qPrintable(skipped));
    }
    if (reason.isEmpty()) {
        QCOMPARE(error, QString());
        QCOMPARE(Content(path), std::string("a,b\n"));
    } else {
        // The cases are shared with the main program, which gives the system's English text.
        QCOMPARE(reason, QStringLiteral("Permission denied"));
        QCOMPARE(error, "не удаётся создать файл «" + path + "»: нет прав доступа");
        QCOMPARE(Content(path), std::string("old content"));
    }
    struct stat info {};
    QCOMPARE(::stat(local.constData(), &info), 0);
    QCOMPARE(info.st_uid, uid_t(::geteuid()));
    QCOMPARE(Names(dir), QStringList{"out.csv"});
}

// A file written in place (it has a second name) that fails midway is cut short, and the message
// says so.
void TestOutputFiles::FailureInPlaceSaysTheFileIsCut()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("out.csv");
    std::ofstream(path.toStdString()) << "old content";
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("other.csv")).constData()), 0);
    OutputFile file(path.toStdString());
    // Beyond the buffer: written beside the file before the limit below.
    file.Write(std::string(3 << 20, 'x'));

    std::string error;
    // The system refuses the write past 4 KiB, as a full disk would.
    QVERIFY(WithFileSizeLimit(4096, [&] {
        try {
            file.Finish();
        } catch (const OutputError& thrown) {
            error = thrown.what();
        }
    }));

    // The new bytes did fit beside it; copying them into the file itself failed.
    QCOMPARE(QString::fromStdString(error),
             "не удаётся записать файл «" + path + "»: файл слишком велик; файл записывался поверх прежнего и "
             "остался неполным");
    QCOMPARE(Content(path).size(), std::size_t(4096));
    QCOMPARE(Content(dir.filePath("other.csv")), Content(path));
    QCOMPARE(Names(dir), (QStringList{"other.csv", "out.csv"}));
}

// The files hold the header, the rows of every path in particle order and the MSD of the
// figures; the figures and the kept paths are those of the engine itself.
void TestOutputFiles::JobWritesWhatTheEngineWalks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ExperimentSettings settings = SmallExperiment(30, 50);
    ExperimentJob job(settings, RunFiles{dir.filePath("t.csv").toStdString(), dir.filePath("m.csv").toStdString()});
    const RunOutcome& outcome = Finish(job);
    QVERIFY(outcome.Complete);
    QCOMPARE(outcome.Failure, std::string());

    Experiment engine(settings);
    Statistics statistics(settings.Params, settings.Moves, settings.Model, settings.Walls);
    std::string rows = TrajectoryHeader();
    std::vector<ParticlePath> first;
    QVERIFY(engine.Run([&](const ParticlePath& path) {
        statistics.Add(path);
        AppendTrajectoryRows(rows, path, settings.Params);
        if (path.Particle < ExperimentJob::KeptPaths) {
            first.push_back(path);
        }
    }));
    const Summary expected = statistics.Result();
    QCOMPARE(Content(dir.filePath("t.csv")), rows);
    QCOMPARE(Content(dir.filePath("m.csv")), MsdCsv(expected.Msd));
    QCOMPARE(outcome.Figures.Boltzmann, expected.Boltzmann);
    QCOMPARE(outcome.Figures.StepCounts, expected.StepCounts);
    QCOMPARE(outcome.Paths.size(), size_t(ExperimentJob::KeptPaths));
    QCOMPARE(outcome.Paths.back().X, first.back().X);
    QCOMPARE(Names(dir), (QStringList{"m.csv", "t.csv"}));
}

void TestOutputFiles::CancelledJobLeavesNoFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString kept = dir.filePath("t.csv");
    std::ofstream(kept.toStdString()) << "old content";
    ExperimentJob job(SmallExperiment(1000000, 1000),
                      RunFiles{kept.toStdString(), dir.filePath("m.csv").toStdString()});
    QTRY_VERIFY(job.MovesDone() > 0);
    job.Cancel();
    const RunOutcome& outcome = Finish(job);
    QVERIFY(!outcome.Complete);
    QCOMPARE(outcome.Failure, std::string());
    QCOMPARE(Content(kept), std::string("old content"));
    QCOMPARE(Names(dir), QStringList{"t.csv"});
}

// A write that fails stops the run; the other output is not left behind either.
void TestOutputFiles::FailingOutputEndsTheJob()
{
    if (!QFile::exists("/dev/full")) {
        QSKIP("no /dev/full");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExperimentJob job(SmallExperiment(100000, 100), RunFiles{"/dev/full", dir.filePath("m.csv").toStdString()});
    const RunOutcome& outcome = Finish(job);
    QVERIFY(!outcome.Complete);
    QCOMPARE(outcome.Failure, std::string("не удаётся записать файл «/dev/full»: на диске нет места"));
    QVERIFY(job.MovesDone() < job.MovesTotal());
    QVERIFY(Names(dir).isEmpty());
}

void TestOutputFiles::KeptFrames_data()
{
    QTest::addColumn<qint64>("moves");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("second");
    QTest::newRow("no moves") << qint64(0) << qint64(1) << qint64(-1);
    QTest::newRow("every frame") << qint64(20000) << qint64(20001) << qint64(1);
    QTest::newRow("every second frame") << qint64(20001) << qint64(10002) << qint64(2);
    QTest::newRow("long run, last frame added") << qint64(100000000) << qint64(20001) << qint64(5000);
}

// A bounded number of frames, evenly spaced, the first and the last always among them.
void TestOutputFiles::KeptFrames()
{
    QFETCH(qint64, moves);
    QFETCH(qint64, count);
    QFETCH(qint64, second);
    const std::vector<int64_t> frames = ExperimentJob::KeptFrames(moves);
    QCOMPARE(qint64(frames.size()), count);
    QVERIFY(qint64(frames.size()) <= ExperimentJob::MaxKeptFrames);
    QCOMPARE(frames.front(), int64_t(0));
    QCOMPARE(frames.back(), int64_t(moves));
    if (second >= 0) {
        QCOMPARE(qint64(frames[1]), second);
    }
}

QTEST_GUILESS_MAIN(TestOutputFiles)
#include "test_output_files.moc"
