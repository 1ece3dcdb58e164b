/*
 * Checks a seeded linear congruential generator against draws worked out by hand. Random(n) first
 * advances the seed, then scales it by n, and RandomRange maps two bounds onto such a draw. A
 * generator can be given a seed source, which Randomize reads, and the tests pass lambdas to fix
 * the seed. Seed exposes the current state so each test can count the steps a call takes. The last
 * test checks that the default source and HighResolutionSeed move with the clock.
 */
#include "platform/random.h"

#include <QtTest>

#include <chrono>
#include <thread>

using namespace altavan;

// The expected draws below were worked out by hand from the generator's definition:
// seed := seed * 134775813 + 1 (mod 2^32), then draw = (uint32(n) * seed) >> 32.
class TestRandom : public QObject {
    Q_OBJECT

private slots:
    void FirstDrawsFromSeedZero();
    void RandomRange_data();
    void RandomRange();
    void NegativeBoundDrawsBelowItsUnsignedValue();
    void RandomizeTakesTheSeedFromItsSource();
    void DefaultSourceFollowsTheClock();
};

void TestRandom::FirstDrawsFromSeedZero()
{
    // With a source that gives 0, the seed reads 0 before any draw.
    RandomGenerator generator([] { return 0u; });
    QCOMPARE(generator.Seed(), 0u);
    QCOMPARE(generator.Random(360), 0); // seed 1: 360 * 1 >> 32
    QCOMPARE(generator.Seed(), 1u);
    // The new seed is 1 × 134775813 + 1 = 134775814.
    QCOMPARE(generator.Random(360), 11); // seed 134775814: 48519293040 >> 32
    QCOMPARE(generator.Seed(), 134775814u);
    QCOMPARE(generator.Random(360), 309);
    QCOMPARE(generator.Seed(), 3698175007u);
    QCOMPARE(generator.Random(360), 72);
    QCOMPARE(generator.Random(360), 98);
    QCOMPARE(generator.Random(360), 241);
    QCOMPARE(generator.Seed(), 2884733762u);
    // The seed is below 2^32, so Random(1) is always 0.
    QCOMPARE(generator.Random(1), 0);
}

void TestRandom::RandomRange_data()
{
    // Five range draws each from seed 0x12345678.
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::addColumn<QList<int>>("expected");
    // The draws fall in [76, 84): the upper bound itself is never returned.
    QTest::newRow("lo < hi never gives hi") << 76 << 84 << QList<int>{82, 79, 82, 83, 83};
    // Bound order does not matter, since swapped bounds give the same draws.
    QTest::newRow("swapped bounds give the same draws") << 84 << 76 << QList<int>{82, 79, 82, 83, 83};
    // Equal bounds always return lo.
    QTest::newRow("equal bounds give lo") << 80 << 80 << QList<int>{80, 80, 80, 80, 80};
    QTest::newRow("around zero") << -4 << 4 << QList<int>{2, -1, 2, 3, 3};
    // hi − lo is 2^32 − 1, so the offset from INT32_MIN can pass INT32_MAX and wrap. For example,
    // the first draw below 2^32 − 1 from this seed is 3411775576, and INT32_MIN + 3411775576 =
    // 1264291928.
    QTest::newRow("whole 32-bit range wraps around")
        << int(INT32_MIN) << int(INT32_MAX) << QList<int>{1264291928, -100682307, 1503954102, 1918694291, 1711870436};
    QTest::newRow("whole 32-bit range swapped")
        << int(INT32_MAX) << int(INT32_MIN) << QList<int>{1264291928, -100682307, 1503954102, 1918694291, 1711870436};
}

void TestRandom::RandomRange()
{
    QFETCH(int, lo);
    QFETCH(int, hi);
    QFETCH(QList<int>, expected);
    RandomGenerator generator;
    generator.SetSeed(0x12345678u);
    QList<int> draws;
    for (int i = 0; i < expected.size(); ++i)
        draws << generator.RandomRange(lo, hi);
    QCOMPARE(draws, expected);
    // Every draw advances the seed once, equal bounds included.
    QCOMPARE(generator.Seed(), 3859354085u);
}

void TestRandom::NegativeBoundDrawsBelowItsUnsignedValue()
{
    RandomGenerator generator;
    generator.SetSeed(0x12345678u);
    // Below 2^32 - 1: 3411775576, 2046801341, 3651437750 as signed 32-bit values.
    QCOMPARE(generator.Random(-1), int32_t(3411775576u - 4294967296ll));
    QCOMPARE(generator.Random(-1), 2046801341);
    QCOMPARE(generator.Random(-1), int32_t(3651437750u - 4294967296ll));
}

void TestRandom::RandomizeTakesTheSeedFromItsSource()
{
    uint32_t counter = 1000;
    RandomGenerator generator([&counter] { return counter++; });
    // The seed goes 1000 and then 1001 although draws come in between, so only Randomize reads the
    // source, once per call.
    generator.Randomize();
    QCOMPARE(generator.Seed(), 1000u);
    generator.Random(360);
    generator.Random(8);
    generator.Randomize();
    QCOMPARE(generator.Seed(), 1001u);
    // Re-seeding with the same value repeats the draws.
    RandomGenerator first([] { return 0xCAFEu; });
    RandomGenerator second([] { return 0xCAFEu; });
    first.Randomize();
    second.Randomize();
    QCOMPARE(first.Random(360), second.Random(360));
    QCOMPARE(first.RandomRange(76, 84), second.RandomRange(76, 84));
}

void TestRandom::DefaultSourceFollowsTheClock()
{
    RandomGenerator generator;
    generator.Randomize();
    const uint32_t firstSeed = generator.Seed();
    // The pause gives the clock-based default source time to move before it is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    generator.Randomize();
    QVERIFY(generator.Seed() != firstSeed);
    const uint32_t before = HighResolutionSeed();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // At least the 2 ms slept, counted in nanoseconds (the low 32 bits wrap only every 4.3 s).
    const uint32_t elapsed = HighResolutionSeed() - before;
    QVERIFY(elapsed >= 2000000u);
}

QTEST_GUILESS_MAIN(TestRandom)
#include "test_random.moc"
