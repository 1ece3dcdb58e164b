#include "app/application.h"
#include "platform/controls.h"
#include "app/form1.h"
#include "platform/extended.h"
#include "results/table_text.h"
#include "results/value_text.h"
#include "support/main_window.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTextEdit>

#include <cstdint>
#include <memory>
#include <vector>

#include <malloc.h>
#include <unistd.h>

using namespace altavan;

namespace {

// Resident memory of this process in bytes. Free memory is handed back to the system first,
// so that what an earlier case freed cannot hide what this one keeps.
int64_t ResidentBytes()
{
    ::malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

// The step length a run draws after the re-seed `seed`: the angle is the first draw, the
// length the second, from Round(mean - 4) up to Round(mean + 4) - 1.
double StepLengthAfter(uint32_t seed, double meanStep)
{
    RandomGenerator generator;
    generator.SetSeed(seed);
    generator.Random(360);
    const auto bound = [](Extended value) { return int32_t(uint32_t(Round(value))); };
    return generator.RandomRange(bound(Sub(meanStep, 4)), bound(Add(meanStep, 4)));
}

// AddressSanitizer keeps freed memory in quarantine and pads every block, so resident memory
// says nothing about the program's own use there; LeakSanitizer checks that build instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MemoryMeasurable = false;
#else
constexpr bool MemoryMeasurable = true;
#endif
#else
constexpr bool MemoryMeasurable = true;
#endif

constexpr int Moves = 200000;
// Where memory is first measured: long after every lazy allocation of the window was made.
constexpr int BaselineMoves = 2000;
// What the growth may be: a little for the allocator, and for each value line its text, its
// slot and its paragraph in the results box, whose layout takes about half a kilobyte.
constexpr int64_t SlackBytes = 4 << 20;
constexpr int64_t BytesPerLine = 1024;

} // namespace

class TestLongRun : public QObject, public MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { ConfigureApplication(); }
    void cleanup() { Close(); }
    void MemoryStaysFlatAndTheTableStaysRight_data();
    void MemoryStaysFlatAndTheTableStaysRight();
};

void TestLongRun::MemoryStaysFlatAndTheTableStaysRight_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("walls");
    // A mean step of about 5e11 pixels and a radius of a million: every move ends at both
    // walls of each direction, and the particle lies far outside the field it is clipped to.
    QTest::newRow("wall to wall") << QStringList{"500", "350000", "1e-30", "5", "1"} << true;
    // Last, since the memory its results box frees stays with the process and would hide growth
    // of a case after it.
    QTest::newRow("defaults") << QStringList{"500", "0,35", "1e-3", "5", "5"} << false;
}

void TestLongRun::MemoryStaysFlatAndTheTableStaysRight()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, walls);
    // The window stays hidden: painting it 200 000 times would take minutes, and painting is
    // tried by the other tests; everything else of the run is the same.
    QVERIFY(Open(Hidden));
    auto seeds = std::make_shared<std::vector<uint32_t>>();
    Form->Simulation.Generator() = RandomGenerator([seeds] {
        seeds->push_back(uint32_t(seeds->size()) * 2654435761u + 12345u);
        return seeds->back();
    });
    SetTexts(texts);

    int pauses = 0;
    int64_t baselineBytes = 0;
    size_t baselineLines = 0;
    Form->PauseHook = [&](int64_t) {
        ++pauses;
        if (pauses == BaselineMoves + 1) {
            baselineBytes = ResidentBytes();
            baselineLines = seeds->size();
        }
        if (pauses == Moves + 1)
            Form->Button1->click();
    };
    QElapsedTimer elapsed;
    elapsed.start();
    Form->Button1->click();
    const int64_t grownBytes = ResidentBytes() - baselineBytes;
    const size_t lines = seeds->size();
    qInfo().noquote() << Moves << "moves in" << elapsed.elapsed() << "ms;" << lines << "value lines; memory grew by"
                      << grownBytes / 1024 << "KiB over the last" << lines - baselineLines << "lines";

    QVERIFY2(Boxes.Seen.isEmpty(), qPrintable(Boxes.Seen.join(" / ")));
    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Simulation.MoveCount(), Moves + 1);
    QCOMPARE(Form->Label15->text(), QString::number(Moves));
    // Without walls, most moves take a new direction; between walls, only the first one does.
    if (walls)
        QCOMPARE(lines, size_t(1));
    else
        QVERIFY(lines > size_t(Moves) / 2);
    if (MemoryMeasurable) {
        const int64_t allowed = SlackBytes + BytesPerLine * int64_t(lines - baselineLines);
        QVERIFY2(grownBytes <= allowed, qPrintable(QStringLiteral("memory grew by %1 bytes, %2 allowed")
                                                       .arg(grownBytes)
                                                       .arg(allowed)));
    } else {
        qInfo("Resident memory is not compared in a build with AddressSanitizer.");
    }

    // The box holds the heading and one line per new direction, the last one included.
    const QString table = Form->RichEdit1->toPlainText();
    const QString heading = Shown(TableHeading(texts[3].toStdString()));
    QVERIFY(table.startsWith(heading));
    const QStringList shown = table.mid(heading.size()).split('\n');
    QCOMPARE(size_t(shown.size()), lines + 1);
    QCOMPARE(shown.last(), QString());
    const double meanStep = Form->Simulation.Params().MeanStep();
    const std::string separator = Form->DecimalSeparator();
    const QString last = "  " + QString::fromStdString(ValueText(StepLengthAfter(seeds->back(), meanStep),
                                                                 Form->Simulation.Params().Scale, separator));
    QCOMPARE(shown[shown.size() - 2], last);
    const QString first = "  " + QString::fromStdString(ValueText(StepLengthAfter(seeds->front(), meanStep),
                                                                  Form->Simulation.Params().Scale, separator));
    QCOMPARE(shown.first(), first);
}

QTEST_MAIN(TestLongRun)
#include "test_long_run.moc"
