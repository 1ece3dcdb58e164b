#include <QtTest>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// The bound on the program's peak memory for any run it accepts, in kilobytes.
constexpr long MemoryBoundKb = 300 * 1024;

// Runs the built altavan-lab with the arguments, its output thrown away; its exit status and its
// peak resident memory in kilobytes, as the system counted it.
std::pair<int, long> PeakMemory(const QStringList& args, const QString& folder)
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

} // namespace

// The program's memory stays bounded whatever the moves and threads: long paths, many threads,
// the most moves it accepts, and the files written besides.
class TestLabMemory : public QObject {
    Q_OBJECT

private slots:
    void PeakMemoryIsBounded_data();
    void PeakMemoryIsBounded();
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

QTEST_GUILESS_MAIN(TestLabMemory)
#include "test_lab_memory.moc"
