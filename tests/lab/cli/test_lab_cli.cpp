#include "lab/lab_support.h"

#include <QtTest>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The lab program as a user runs it: bad input, reproducible files, failures while writing,
// Ctrl+C, and started without arguments where no screen answers.
class TestLabCli : public QObject {
    Q_OBJECT

private slots:
    void RejectsBadInput_data();
    void RejectsBadInput();
    void SameSeedSameFilesWhateverThreads_data();
    void SameSeedSameFilesWhateverThreads();
    void FailedWriteLeavesNoFile_data();
    void FailedWriteLeavesNoFile();
    void InterruptLeavesNoFile_data();
    void InterruptLeavesNoFile();
    void BrokenPipeLeavesNoFile();
    void ClosedOutputIsAWriteFailure_data();
    void ClosedOutputIsAWriteFailure();
    void RefusesWhatIsNoFile_data();
    void RefusesWhatIsNoFile();
    void ThreadsThatCannotStart_data();
    void ThreadsThatCannotStart();
    void WithoutAScreenIsTheCommandLine_data();
    void WithoutAScreenIsTheCommandLine();
};

void TestLabCli::RejectsBadInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    const QString empty = "Проверьте, правильно ли вы ввели данные?";
    const QString zero = "Вы ввели не допустимое значение! Попробуйте еще раз.";
    QTest::newRow("empty temperature") << QStringList{"--temperature", ""} << "--temperature: " + empty;
    QTest::newRow("empty radius") << QStringList{"--radius="} << "--radius: " + empty;
    QTest::newRow("empty viscosity") << QStringList{"--viscosity", ""} << "--viscosity: " + empty;
    QTest::newRow("empty interval") << QStringList{"--interval", ""} << "--interval: " + empty;
    QTest::newRow("zero radius") << QStringList{"--radius", "0"} << "--radius: " + zero;
    QTest::newRow("zero viscosity") << QStringList{"--viscosity", "0"} << "--viscosity: " + zero;
    QTest::newRow("zero interval") << QStringList{"--interval", "0"} << "--interval: " + zero;
    QTest::newRow("real temperature") << QStringList{"--temperature", "5.0"} << "--temperature: «5.0» — не целое число";
    QTest::newRow("bad radius") << QStringList{"--radius", "0.x"} << "--radius: «0.x» — не число";
    QTest::newRow("bad viscosity") << QStringList{"--viscosity", "1e"} << "--viscosity: «1e» — не число";
    QTest::newRow("real interval") << QStringList{"--interval", "1,5"} << "--interval: «1,5» — не целое число";
    QTest::newRow("empty scale") << QStringList{"--scale", ""} << "--scale: значение не задано";
    // Zero or negative values have no physical answer: refused by the one option, not answered
    // with an infinite k.
    const QString positive = ": значение должно быть больше нуля, а не ";
    QTest::newRow("temperature 0") << QStringList{"--temperature", "0"} << "--temperature" + positive + "«0»";
    QTest::newRow("negative temperature") << QStringList{"--temperature", "-5"} << "--temperature" + positive + "«-5»";
    QTest::newRow("radius 0,0") << QStringList{"--radius", "0,0"} << "--radius" + positive + "«0,0»";
    QTest::newRow("negative radius") << QStringList{"--radius", "-0,35"} << "--radius" + positive + "«-0,35»";
    QTest::newRow("negative viscosity") << QStringList{"--viscosity", "-1e-3"} << "--viscosity" + positive + "«-1e-3»";
    QTest::newRow("negative interval") << QStringList{"--interval", "-5"} << "--interval" + positive + "«-5»";
    QTest::newRow("scale 0") << QStringList{"--scale", "0"} << "--scale" + positive + "«0»";
    QTest::newRow("negative scale") << QStringList{"--scale", "-5"} << "--scale" + positive + "«-5»";
    QTest::newRow("no particles") << QStringList{"--particles", "0"} << "--particles: «0» вне пределов 1 … 1000000000000";
    QTest::newRow("bad moves") << QStringList{"--moves", "1k"} << "--moves: «1k» — не целое число";
    QTest::newRow("empty moves") << QStringList{"--moves="} << "--moves: значение не задано; нужно целое число от 1 до 100000000";
    QTest::newRow("bad threads") << QStringList{"--threads", "-2"} << "--threads: «-2» вне пределов 1 … 1024";
    QTest::newRow("negative seed") << QStringList{"--seed", "-1"} << "--seed: «-1» — не целое число от 0 до 18446744073709551615";
    // A mean step beyond 32-bit lengths (2³¹ px): named by the parameter that makes it so.
    QTest::newRow("step too long for the walk")
        << QStringList{"--viscosity", "1,388498346e-18"}
        << "--viscosity: средний шаг 2,15e+09 пикс. при этих параметрах; длина шага должна умещаться в "
           "±2 147 483 647 пикс.";
    QTest::newRow("scale too large for the walk")
        << QStringList{"--scale", "2147483647"}
        << "--scale: средний шаг 3,44e+10 пикс. при этих параметрах; длина шага должна умещаться в "
           "±2 147 483 647 пикс.";
    QTest::newRow("seed beyond 64 bits")
        << QStringList{"--seed", "18446744073709551616"} << "--seed: «18446744073709551616» вне пределов 0 … 18446744073709551615";
    QTest::newRow("missing value") << QStringList{"--moves"} << "--moves: нужно значение";
    QTest::newRow("unknown option") << QStringList{"--walls"} << "неизвестный параметр «--walls» (список: --help)";

    // Two outputs to one file: the same name, another spelling of it, a link to it.
    const QString twice = "--msd: тот же файл, что и у --trajectories (";
    QTest::newRow("one file twice") << QStringList{"--trajectories", "a.csv", "--msd", "a.csv"} << twice + "«a.csv»); нужны два разных файла";
    QTest::newRow("one file spelt twice")
        << QStringList{"--trajectories", "a.csv", "--msd", "./sub/../a.csv"} << twice + "«./sub/../a.csv»); нужны два разных файла";
    QTest::newRow("a link to the other")
        << QStringList{"--trajectories", "a.csv", "--msd", "link.csv"} << twice + "«link.csv»); нужны два разных файла";

    // Options that do nothing for a table are refused, not ignored.
    const QString notWithTable = ": не используется с --table: таблица — уже записанный опыт";
    QTest::newRow("seed with a table") << QStringList{"--table", "value.txt", "--seed", "1"} << "--seed" + notWithTable;
    QTest::newRow("particles with a table")
        << QStringList{"--particles", "10", "--table", "value.txt"} << "--particles" + notWithTable;
    QTest::newRow("no walls with a table") << QStringList{"--table", "value.txt", "--no-walls"} << "--no-walls" + notWithTable;
    QTest::newRow("model with a table") << QStringList{"--table", "value.txt", "--model", "brownian"} << "--model" + notWithTable;
    QTest::newRow("unknown model")
        << QStringList{"--model", "Brownian"} << "--model: «Brownian» — нет такой модели; возможны program и brownian";
    // A camera belongs to the Brownian walk; blur, only without walls and within the interval.
    QTest::newRow("noise on the program's walk")
        << QStringList{"--localisation-error", "0,1"} << "--localisation-error: только с --model brownian: в модели программы камеры нет";
    QTest::newRow("negative noise")
        << QStringList{"--model", "brownian", "--localisation-error", "-0,1"}
        << "--localisation-error: «-0,1» — нужно число не меньше нуля";
    QTest::newRow("noise not a number")
        << QStringList{"--model", "brownian", "--localisation-error", "0,1 мкм"} << "--localisation-error: «0,1 мкм» — не число";
    QTest::newRow("exposure beyond the interval")
        << QStringList{"--model", "brownian", "--no-walls", "--exposure", "5,5"}
        << "--exposure: «5,5» с — дольше интервала регистрации (5 с)";
    QTest::newRow("exposure with walls")
        << QStringList{"--model", "brownian", "--exposure", "1"}
        << "--exposure: размытие движением моделируется только без стенок (--no-walls)";
    QTest::newRow("exposure with a table")
        << QStringList{"--table", "value.txt", "--exposure", "1"} << "--exposure" + notWithTable;
    QTest::newRow("interval with a table")
        << QStringList{"--table", "t.doc", "--interval", "5"}
        << "--interval: не используется с --table: интервал берётся из заголовка таблицы";

    QTest::newRow("missing table") << QStringList{"--table", "missing.doc"} << "missing.doc: нет такого файла или папки";
    QTest::newRow("a folder as the table") << QStringList{"--table", "sub"} << "sub: это папка, а не файл";
    const QString notATable = ": это не таблица программы altavan (нет ";
    QTest::newRow("not a table") << QStringList{"--table", "notes.txt"} << "notes.txt" + notATable + "заголовка «Таблица 1.»)";
    QTest::newRow("RTF without a table")
        << QStringList{"--table", "letter.rtf"} << "letter.rtf" + notATable + "заголовка «Таблица 1.»)";
    QTest::newRow("heading cut short")
        << QStringList{"--table", "short.txt"}
        << "short.txt" + notATable + "строки «за интервал времени <t> с» после «Значения перемещения частицы»)";
    QTest::newRow("bad interval in the heading")
        << QStringList{"--table", "interval.txt"}
        << "interval.txt: интервал в заголовке «пять» — не целое число секунд больше нуля";
    QTest::newRow("bad value line")
        << QStringList{"--table", "value.txt", "--radius", "0.x"}
        << "value.txt: строка 6: «5,6x» — не длина шага в мкм (ожидалась строка значения вида 5,32)";
    QTest::newRow("heading only") << QStringList{"--table", "empty.txt"} << "empty.txt: в таблице нет длин шагов";
    QTest::newRow("table with zero temperature")
        << QStringList{"--table", "good.txt", "--temperature", "0"} << "--temperature" + positive + "«0»";
}

// Each bad text or file is named with the reason, nothing goes to standard output, and the exit
// code is 2.
void TestLabCli::RejectsBadInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto put = [&](const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    const QByteArray heading = "Таблица 1.\r\nЗначения перемещения частицы\r\n";
    put("notes.txt", "Shopping list\r\n  5,6\r\n");
    put("letter.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Dear reader,\\par  5,6\\par}");
    put("short.txt", heading + " r, мкм\r\n  5,6\r\n");
    put("interval.txt", heading + "за интервал времени пять с \r\n r, мкм\r\n  5,6\r\n");
    put("value.txt", heading + "за интервал времени 5 с \r\n r, мкм\r\n  4,96\r\n  5,6x\r\n");
    put("empty.txt", heading + "за интервал времени 5 с \r\n r, мкм\r\n");
    put("good.txt", heading + "за интервал времени 5 с \r\n r, мкм\r\n  4,96\r\n  5,6\r\n");
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    QVERIFY(QFile::link("a.csv", dir.filePath("link.csv")));

    const LabResult run = RunLab(args, dir.path());
    QCOMPARE(QString::fromUtf8(run.Err), "altavan-lab: " + message + "\n");
    QCOMPARE(run.Out, QByteArray());
    QCOMPARE(run.ExitCode, 2);
}

void TestLabCli::SameSeedSameFilesWhateverThreads_data()
{
    QTest::addColumn<QStringList>("walk");
    QTest::newRow("program") << QStringList{"--model", "program"};
    QTest::newRow("brownian") << QStringList{"--model", "brownian"};
    QTest::newRow("brownian through a camera")
        << QStringList{"--model", "brownian", "--no-walls", "--exposure", "2,5", "--localisation-error", "0.05"};
}

// One seed gives byte-identical files on one thread and on two, in either walk, nothing beside
// them, and the summary names the seed.
void TestLabCli::SameSeedSameFilesWhateverThreads()
{
    QFETCH(QStringList, walk);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto run = [&](const QString& threads, const QString& seed) {
        const QString tag = threads + "-" + seed;
        const LabResult result = RunLab(walk + QStringList{"--seed", seed, "--particles", "300", "--moves", "200",
                                                           "--threads", threads, "--trajectories", "t" + tag + ".csv",
                                                           "--msd", "m" + tag + ".csv"},
                                        dir.path());
        if (result.ExitCode != 0) {
            qWarning("%s", result.Err.constData());
        }
        return result;
    };
    const auto content = [&](const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };

    const LabResult one = run("1", "42");
    QCOMPARE(one.ExitCode, 0);
    QVERIFY2(one.Out.contains("зерно 42"), one.Out.constData());
    QCOMPARE(run("2", "42").ExitCode, 0);
    QCOMPARE(run("2", "43").ExitCode, 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"m1-42.csv", "m2-42.csv", "m2-43.csv", "t1-42.csv", "t2-42.csv", "t2-43.csv"}));

    const QByteArray trajectories = content("t1-42.csv");
    QCOMPARE(trajectories, content("t2-42.csv"));
    QCOMPARE(content("m1-42.csv"), content("m2-42.csv"));
    QVERIFY(trajectories != content("t2-43.csv"));
    const QList<QByteArray> rows = trajectories.split('\n');
    QCOMPARE(rows.size(), 300 * 201 + 2);
    QCOMPARE(rows.first(), QByteArray("particle,frame,t_s,x_um,y_um,step_um"));
    // Frame 0 of the first particle: the field's centre, 150 pixels of 0.07 µm (but for a
    // camera's noise and blur), and no step.
    if (!walk.contains("--exposure"))
        QCOMPARE(rows[1], QByteArray("0,0,0,10.5,10.5,"));
    QVERIFY(rows[1].startsWith("0,0,0,") && rows[1].endsWith(","));
    if (walk.contains("brownian")) {
        // A Brownian step is the distance between the rows' positions, to the last digits.
        for (int row = 2; row < 202; ++row) {
            const QList<QByteArray> before = rows[row - 1].split(',');
            const QList<QByteArray> after = rows[row].split(',');
            const double distance = std::hypot(after[3].toDouble() - before[3].toDouble(),
                                               after[4].toDouble() - before[4].toDouble());
            QVERIFY2(std::fabs(after[5].toDouble() - distance) < 1e-12 * distance, rows[row].constData());
        }
    }
    const QList<QByteArray> msd = content("m1-42.csv").split('\n');
    QCOMPARE(msd.first(), QByteArray("lag_s,msd_um2,model_um2,particles"));
    QVERIFY(msd.size() > 2);
}

void TestLabCli::FailedWriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing folder") << "missing/t.csv"
                                    << "не удаётся создать файл «%1/missing/t.csv»: нет такого файла или папки";
    QTest::newRow("full device") << "/dev/full" << "не удаётся записать файл «/dev/full»: на диске нет места";
}

// A write that fails gives exit code 1 with the system's reason and leaves no file behind.
void TestLabCli::FailedWriteLeavesNoFile()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const LabResult run = RunLab({"--seed", "1", "--particles", "2000", "--moves", "300", "--trajectories", target,
                                  "--msd", "m.csv"},
                                 dir.path());
    QCOMPARE(QString::fromUtf8(run.Err), "altavan-lab: " + QString(message).replace("%1", dir.path()) + "\n");
    QCOMPARE(run.ExitCode, 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

void TestLabCli::InterruptLeavesNoFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("Ctrl+C") << int(SIGINT) << 130;
    QTest::newRow("terminal closed") << int(SIGHUP) << 129;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    QTest::newRow("Ctrl+\\") << int(SIGQUIT) << 131;
}

// A signal that ends the program during a run stops it with 128 + the signal's number and
// removes the half-written files.
void TestLabCli::InterruptLeavesNoFile()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(ALTAVAN_LAB_PROGRAM), {"--seed", "1", "--particles", "1000000", "--moves", "1000",
                                                        "--trajectories", "t.csv", "--msd", "m.csv"});
    QVERIFY(process.waitForStarted());
    // Wait until the trajectories are being written under their temporary name.
    const auto writing = [&] {
        for (const QFileInfo& info : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (info.fileName().startsWith(".t.csv.") && info.size() > 0) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(writing(), 30000);
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), "altavan-lab: прервано, файлы не записаны\n");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// `--trajectories - | head`: the reader goes away mid-run; the program says so, exits with 1 and
// leaves no file.
void TestLabCli::BrokenPipeLeavesNoFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start(QStringLiteral("bash"),
                {"-c", "\"$0\" --seed 1 --particles 1000 --moves 1000 --trajectories - --msd m.csv | head -c 1000 "
                       ">/dev/null; exit ${PIPESTATUS[0]}",
                 QStringLiteral(ALTAVAN_LAB_PROGRAM)});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(shell.readAllStandardError()),
             "altavan-lab: стандартный вывод закрыт: программа, читавшая его, завершилась раньше\n");
    QCOMPARE(shell.exitCode(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestLabCli::ClosedOutputIsAWriteFailure_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("full");
    QTest::newRow("table") << QStringList{"--table", "table.txt"} << false;
    QTest::newRow("tracks") << QStringList{"--tracks", "tracks.csv"} << false;
    QTest::newRow("file alone") << QStringList{"table.txt"} << false;
    QTest::newRow("experiment") << QStringList{"--seed", "1", "--particles", "10", "--moves", "10"} << false;
    QTest::newRow("synthetic recording") << QStringList{"--render", "r.tif", "--frames", "2", "--size", "16x16"} << false;
    QTest::newRow("table to a full device") << QStringList{"--table", "table.txt"} << true;
    QTest::newRow("tracks to a full device") << QStringList{"--tracks", "tracks.csv"} << true;
}

// `... | head` whose reader is gone before the summary comes: whatever the source, the program
// is not killed by SIGPIPE but says so and exits with 1; a summary that cannot be written for
// another reason is said to be so.
void TestLabCli::ClosedOutputIsAWriteFailure()
{
    QFETCH(QStringList, args);
    QFETCH(bool, full);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile table(dir.filePath("table.txt"));
    QVERIFY(table.open(QIODevice::WriteOnly));
    table.write("Таблица 1.\r\nЗначения перемещения частицы\r\nза интервал времени 5 с \r\n r, мкм\r\n  4,96\r\n  5,6\r\n");
    table.close();
    QCOMPARE(RunLab({"--seed", "1", "--particles", "3", "--moves", "30", "--model", "brownian", "--no-walls",
                     "--trajectories", "tracks.csv"},
                    dir.path())
                 .ExitCode,
             0);
    // A pipe with no reader at all: every write to it fails with EPIPE, with no race.
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    ::close(ends[0]);
    QProcess process;
    process.setWorkingDirectory(dir.path());
    if (full) {
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    } else {
        process.setChildProcessModifier([&] { ::dup2(ends[1], STDOUT_FILENO); });
    }
    process.start(QStringLiteral(ALTAVAN_LAB_PROGRAM), args);
    QVERIFY(process.waitForFinished(60000));
    ::close(ends[1]);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             full ? "altavan-lab: не удаётся вывести сводку\n"
                  : "altavan-lab: сводку не вывести: программа, читавшая её, завершилась раньше\n");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
}

void TestLabCli::RefusesWhatIsNoFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QList<QPair<QString, QString>> inputs = {
        {"fifo", QString::fromUtf8("это канал (FIFO), а не файл")},
        {"silent", QString::fromUtf8("это канал (FIFO), а не файл")},
        {"/dev/zero", QString::fromUtf8("это устройство, а не файл")},
        {"socket", QString::fromUtf8("это сокет, а не файл")},
    };
    const QList<QStringList> ways = {{"--recording"}, {"--tracks"}, {"--table"}, {}};
    for (const auto& [input, what] : inputs) {
        for (const QStringList& way : ways) {
            const QString row = (way.isEmpty() ? QStringLiteral("alone") : way[0]) + ", " + input;
            QTest::newRow(qPrintable(row)) << QStringList(way + QStringList{input}) << input + ": " + what;
        }
    }
}

// What is no regular file is refused at once with exit 2, by its name and what it is, however it
// is given: a FIFO without a writer (an open that would wait), one whose writer never sends (a
// read that would wait), a device without end and a socket.
void TestLabCli::RefusesWhatIsNoFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto local = [&](const char* name) { return QFile::encodeName(dir.filePath(name)); };
    QCOMPARE(::mkfifo(local("fifo").constData(), 0600), 0);
    QCOMPARE(::mkfifo(local("silent").constData(), 0600), 0);
    const int writer = ::open(local("silent").constData(), O_RDWR);
    QVERIFY(writer >= 0);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = local("socket");
    QVERIFY(std::size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const LabResult result = RunLab(args, dir.path(), HeadlessEnvironment());
    ::close(writer);
    ::close(socket);
    QCOMPARE(QString::fromUtf8(result.Err), "altavan-lab: " + message + "\n");
    QCOMPARE(result.ExitCode, 2);
    QVERIFY(result.Out.isEmpty());
}

void TestLabCli::ThreadsThatCannotStart_data()
{
    QTest::addColumn<int>("processes");
    QTest::addColumn<QString>("threads");
    // One process: not even the run's own thread starts; two: its workers do not.
    QTest::newRow("no thread") << 1 << "1";
    QTest::newRow("no worker") << 2 << "4";
}

// Under a process limit (as an ordinary user: root is exempt) threads that cannot start end the
// run with exit code 1 and a message, and the opened files are removed.
void TestLabCli::ThreadsThatCannotStart()
{
    QFETCH(int, processes);
    QFETCH(QString, threads);
    if (::geteuid() != 0) {
        QSKIP("needs root to run the program as user nobody");
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        QSKIP("no user nobody");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::WriteOther | QFileDevice::ExeOther));
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    // LeakSanitizer's check at exit needs a thread of its own, which the limit refuses too.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains("ASAN_OPTIONS")) {
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    }
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([uid, gid, processes] {
        const rlimit limit{rlim_t(processes), rlim_t(processes)};
        if (::setrlimit(RLIMIT_NPROC, &limit) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 ||
            ::setuid(uid) != 0) {
            ::_exit(99);
        }
    });
    process.start(QStringLiteral(ALTAVAN_LAB_PROGRAM), {"--seed", "1", "--particles", "1000", "--moves", "1000",
                                                        "--threads", threads, "--trajectories", "t.csv"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(error.startsWith("altavan-lab: не удалось запустить поток ") &&
                 error.endsWith(": системе не хватает ресурсов (предел числа процессов или памяти)\n"),
             qPrintable(error));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestLabCli::WithoutAScreenIsTheCommandLine_data()
{
    // An X display number that nothing serves.
    int unused = 90;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)) ||
           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(unused))) {
        ++unused;
    }
    const QString staleDisplay = QStringLiteral(":%1").arg(unused);
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("platform");
    QTest::newRow("no display") << QString() << QString();
    QTest::newRow("display not answering") << staleDisplay << QString();
    QTest::newRow("offscreen platform") << QString() << "offscreen";
    QTest::newRow("offscreen with a stale display") << staleDisplay << "offscreen";
}

// Without arguments and without a screen that answers, the program runs the default experiment
// as the command line does, instead of aborting or opening a window nobody can see or close.
void TestLabCli::WithoutAScreenIsTheCommandLine()
{
    QFETCH(QString, display);
    QFETCH(QString, platform);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    if (!display.isEmpty()) {
        environment.insert("DISPLAY", display);
    }
    if (!platform.isEmpty()) {
        environment.insert("QT_QPA_PLATFORM", platform);
    }
    const LabResult run = RunLab({}, QString(), environment);
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(QString::fromUtf8(run.Err), QString());
    QVERIFY2(run.Out.startsWith("Опыт: частиц 100, перемещений каждой 1 000, стенки есть, зерно "), run.Out.constData());
    QVERIFY2(run.Out.contains("\nχ² = "), run.Out.constData());
}

QTEST_GUILESS_MAIN(TestLabCli)
#include "test_lab_cli.moc"
