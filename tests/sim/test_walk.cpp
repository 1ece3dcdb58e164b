/*
 * Tests the particle's walk apart from the window: placing it at the centre, where a bad start
 * fails, how a new direction comes from the generator, which step lengths can come up, how walls
 * are met, and the replay after a wall. The hand-worked Lcg predicts the generator's draws from a
 * seed. SeedQueue with FromQueue hands out the seeds for re-seeds and counts them, so each test
 * can tell a move that draws a new direction from a replay. DiscBox predicts the box the drawn
 * particle fills.
 */
#include "support/thrown.h"
#include "sim/walk.h"
#include "sim_support.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

using namespace altavan;

namespace {

// Kept as long double so the expected angle is worked out in the same extended precision as the
// walk's and rounded to double only at the end; the exact comparison of StepAngle needs that.
constexpr long double PiExtended = 3.14159265358979323846264338327950288L;

// The generator worked by hand: seed := seed * 134775813 + 1, a draw below n the upper half of n * seed.
struct Lcg {
    uint32_t Seed;

    // The next draw below n.
    int32_t Below(int32_t n)
    {
        // uint32_t arithmetic wraps modulo 2^32, so every seed, 0xFFFFFFFF included, gives a next
        // seed.
        Seed = Seed * 134775813u + 1u;
        // Takes the upper 32 bits of the 64-bit product n * seed, so the result lies in [0, n):
        // with n = 360 and seed 2^31 the draw is 180.
        return static_cast<int32_t>((uint64_t(uint32_t(n)) * Seed) >> 32);
    }
};

// Seeds handed out one per re-seed; asking for more than given fails the test.
struct SeedQueue {
    std::vector<uint32_t> Seeds;
    // The count of re-seeds so far; tests compare it with the number of new directions recorded.
    size_t Used = 0;
};

// A generator that re-seeds from the queue.
RandomGenerator FromQueue(const std::shared_ptr<SeedQueue>& queue)
{
    // The lambda holds the shared_ptr, so the queue lives as long as any copy of the generator,
    // and the test can still read Used afterwards.
    return RandomGenerator([queue] {
        if (queue->Used >= queue->Seeds.size())
            throw std::logic_error("a re-seed that was not expected");
        return queue->Seeds[queue->Used++];
    });
}

// The box DrawParticle fills for a disc round (x, y), rounding each corner, clipped to the field.
QRect DiscBox(double x, double y, double r)
{
    // std::nearbyint in the default rounding mode sends halves to the even neighbour, as the
    // walk's rounding does.
    const auto round = [](long double v) { return int(std::nearbyint(v)); };
    // QRect's bottom-right corner is inclusive, hence the - 1: for (150, 150) and radius 5 the box
    // runs from 145 to 154, as the start check expects.
    const QRect box(QPoint(round((long double)x - r), round((long double)y - r)),
                    QPoint(round((long double)x + r) - 1, round((long double)y + r) - 1));
    // A disc reaching past an edge is cut to the field's square.
    return box & QRect(0, 0, Fields::Size, Fields::Size);
}

} // namespace

// Lets Parameters serve as a column of the data-driven start-fault test.
Q_DECLARE_METATYPE(Parameters)

class TestWalk : public QObject {
    Q_OBJECT

private slots:
    void StartDrawsParticleAtCentre();
    void StartFaultsAtTheirPoints_data();
    void StartFaultsAtTheirPoints();
    void NewDirectionTakesFirstTwoDrawsAfterReseed_data();
    void NewDirectionTakesFirstTwoDrawsAfterReseed();
    void StepLengthsSpanEightValues_data();
    void StepLengthsSpanEightValues();
    void WallsCompareRoundedValues_data();
    void WallsCompareRoundedValues();
    void MoveAfterWallReplaysMirroredStep();
    void RunCountsMovesAndKeepsOneParticle();
};

void TestWalk::StartDrawsParticleAtCentre()
{
    Fields fields;
    Walk walk;
    walk.Start(DefaultParameters(), fields);
    QCOMPARE(walk.PositionX, 150.0);
    QCOMPARE(walk.PositionY, 150.0);
    // Default parameters give a mean step of about 80.0207 pixels, the value the later tests use
    // for their 76 to 83 step lengths.
    QVERIFY(std::fabs(walk.MeanStep - 80.0207) < 1e-4);
    QVERIFY(walk.PixelRadius == 5.0);
    QCOMPARE(walk.Interval, 5);
    QCOMPARE(ParticleBounds(fields), QRect(QPoint(145, 145), QPoint(154, 154)));
    // (15, 100) lies on a grey grid line of the fresh picture.
    QCOMPARE(fields.Trajectory().Pixel(15, 100), Grey);
    walk.StartTrajectory(fields);
    QCOMPARE(fields.Trajectory().PenX(), int64_t(150));
    QCOMPARE(fields.Trajectory().PenY(), int64_t(150));
    QCOMPARE(fields.Trajectory().PenColor(), Red);
    QCOMPARE(fields.Trajectory().Pixel(151, 151), Black);
}

void TestWalk::StartFaultsAtTheirPoints_data()
{
    QTest::addColumn<Parameters>("params");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("fresh");
    Parameters params = DefaultParameters();
    params.ParticleRadius = 0;
    QTest::newRow("radius 0,0: before the fields") << params << "Floating point division by zero" << false;
    params = DefaultParameters();
    params.Viscosity = -1e-3;
    QTest::newRow("negative viscosity: before the fields") << params << "Invalid floating point operation" << false;
    params = DefaultParameters();
    params.Interval = 0;
    QTest::newRow("interval 00: after the fresh picture") << params << "Invalid floating point operation" << true;
}

void TestWalk::StartFaultsAtTheirPoints()
{
    QFETCH(Parameters, params);
    QFETCH(QString, error);
    QFETCH(bool, fresh);
    Fields fields;
    // An old particle at (40, 40) and a red line along y = 20 stand for an earlier run, so the
    // checks below can tell whether Start reached the fresh picture before failing.
    fields.DrawParticle(40, 40, 5);
    fields.StartTrajectory(20, 20);
    fields.ExtendTrajectory(100, 20);
    Walk walk;
    QCOMPARE(ErrorText([&] { walk.Start(params, fields); }), error);
    // The fresh picture has the grid and no particle; before it, the old drawing stays.
    QCOMPARE(ParticleBounds(fields).isNull(), fresh);
    // (50, 20) lies on the old red line: white once the picture is fresh, still red when Start
    // failed before it.
    QCOMPARE(fields.Trajectory().Pixel(50, 20), fresh ? White : Red);
    QCOMPARE(fields.Trajectory().Pixel(15, 100), fresh ? Grey : White);
}

void TestWalk::NewDirectionTakesFirstTwoDrawsAfterReseed_data()
{
    QTest::addColumn<uint32_t>("seed");
    QTest::newRow("seed 0") << 0u;
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 12345") << 12345u;
    // 2^31 and 2^32 - 1 make the seed update wrap and give upper-half products.
    QTest::newRow("seed 2^31") << 0x80000000u;
    QTest::newRow("seed 2^32-1") << 0xFFFFFFFFu;
}

void TestWalk::NewDirectionTakesFirstTwoDrawsAfterReseed()
{
    QFETCH(uint32_t, seed);
    Lcg lcg{seed};
    // The first draw after the re-seed is the angle in degrees and the second the length: 76 plus
    // a draw below 8, so 76 to 83 with the default mean step.
    const int32_t degrees = lcg.Below(360);
    const int32_t length = 76 + lcg.Below(84 - 76);

    auto queue = std::make_shared<SeedQueue>();
    queue->Seeds = {seed};
    RandomGenerator generator = FromQueue(queue);
    // A seed already set before the move, which the re-seed from the queue must replace.
    generator.SetSeed(777);
    Walk walk;
    walk.MeanStep = 80.02073737545313;
    walk.Interval = 5;
    walk.PositionX = 150;
    walk.PositionY = 120;
    std::vector<double> recorded;
    walk.Move(generator, [&](double stepLength) {
        // Recorded before the particle moves.
        QCOMPARE(walk.PositionX, 150.0);
        QCOMPARE(walk.PositionY, 120.0);
        recorded.push_back(stepLength);
    });

    QCOMPARE(queue->Used, size_t(1));
    // The length handed to the callback is the one drawn, once per new direction.
    QCOMPARE(recorded, std::vector<double>{double(length)});
    QCOMPARE(walk.StepLength, double(length));
    QVERIFY(walk.StepAngle == double(degrees * PiExtended / 180));
    // Positions and velocities go through cos and sin, so they are compared within 1e-9 rather
    // than exactly.
    const double angle = degrees * 3.141592653589793 / 180;
    QVERIFY(std::fabs(walk.PositionX - (150 + std::cos(angle) * length)) < 1e-9);
    QVERIFY(std::fabs(walk.PositionY - (120 + std::sin(angle) * length)) < 1e-9);
    // The velocity is the step spread over the interval: length / 5 pixels per part of the move.
    QVERIFY(std::fabs(walk.VelocityX - std::cos(angle) * length / 5) < 1e-9);
    QVERIFY(std::fabs(walk.VelocityY - std::sin(angle) * length / 5) < 1e-9);
}

void TestWalk::StepLengthsSpanEightValues_data()
{
    QTest::addColumn<double>("meanStep");
    QTest::addColumn<int>("lowest");
    QTest::newRow("default 80.02: 76 to 83") << 80.02073737545313 << 76;
    QTest::newRow("mean step 0: -4 to 3") << 0.0 << -4;
    // Round(-1.5) = -2 and Round(6.5) = 6, halves to the even neighbour.
    QTest::newRow("mean step 2.5: -2 to 5") << 2.5 << -2;
    QTest::newRow("mean step 11.5: 8 to 15") << 11.5 << 8;
}

void TestWalk::StepLengthsSpanEightValues()
{
    QFETCH(double, meanStep);
    QFETCH(int, lowest);
    auto queue = std::make_shared<SeedQueue>();
    for (uint32_t seed = 0; seed < 2000; ++seed)
        queue->Seeds.push_back(seed * 2654435761u);
    RandomGenerator generator = FromQueue(queue);
    std::set<int> lengths;
    for (size_t i = 0; i < queue->Seeds.size(); ++i) {
        // A fresh Walk for every move, so each Move draws a new direction and takes one seed.
        Walk walk;
        walk.MeanStep = meanStep;
        walk.Interval = 5;
        walk.Move(generator, [](double) {});
        lengths.insert(int(walk.StepLength));
    }
    std::set<int> expected;
    for (int length = lowest; length < lowest + 8; ++length)
        expected.insert(length);
    // Equality of the sets checks both that no length falls outside the eight and that each of
    // them occurs.
    QCOMPARE(lengths, expected);
}

void TestWalk::WallsCompareRoundedValues_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPointF>("expectedPosition");
    QTest::addColumn<QPointF>("velocitySigns");
    QTest::addColumn<bool>("bounced");
    // 295.5 rounds to the even 296, past 300 - 5 = 295, so the particle is set to 295 and
    // VelocityX changes sign.
    QTest::newRow("right: 295.5 rounds to 296, set to 295") << 5.0 << QPointF(295.5, 150) << QPointF(295, 150)
                                                            << QPointF(-1, 1) << true;
    QTest::newRow("right: 295.4 stays") << 5.0 << QPointF(295.4, 150) << QPointF(295.4, 150) << QPointF(1, 1)
                                        << false;
    // 4.5 rounds to the even 4, below the radius 5, so the particle is set to 5.
    QTest::newRow("left: 4.5 rounds to 4, set to 5") << 5.0 << QPointF(4.5, 150) << QPointF(5, 150)
                                                     << QPointF(-1, 1) << true;
    QTest::newRow("left: 5.5 stays") << 5.0 << QPointF(5.5, 150) << QPointF(5.5, 150) << QPointF(1, 1) << false;
    QTest::newRow("bottom: 310 set to 295") << 5.0 << QPointF(150, 310) << QPointF(150, 295) << QPointF(1, -1)
                                            << true;
    QTest::newRow("top: -20 set to 5") << 5.0 << QPointF(150, -20) << QPointF(150, 5) << QPointF(1, -1) << true;
    QTest::newRow("corner: both set down and mirrored") << 5.0 << QPointF(297, 2) << QPointF(295, 5)
                                                        << QPointF(-1, -1) << true;
    // Round(294.5) = 294: a rounded 295 is beyond the wall, a rounded 294 is not.
    QTest::newRow("radius 5.5: 294.6 set to 294.5") << 5.5 << QPointF(294.6, 150) << QPointF(294.5, 150)
                                                    << QPointF(-1, 1) << true;
    QTest::newRow("radius 5.5: 294.5 stays") << 5.5 << QPointF(294.5, 150) << QPointF(294.5, 150)
                                             << QPointF(1, 1) << false;
    // Set down at the right wall, the particle meets the left test too and ends mirrored twice.
    QTest::newRow("radius 160: both walls of each pair") << 160.0 << QPointF(150, 150) << QPointF(160, 160)
                                                         << QPointF(1, 1) << true;
}

void TestWalk::WallsCompareRoundedValues()
{
    QFETCH(double, radius);
    QFETCH(QPointF, position);
    QFETCH(QPointF, expectedPosition);
    QFETCH(QPointF, velocitySigns);
    QFETCH(bool, bounced);
    Walk walk;
    walk.PixelRadius = radius;
    walk.PositionX = position.x();
    walk.PositionY = position.y();
    // Non-zero velocities of opposite signs, so each mirroring shows up as a sign change.
    walk.VelocityX = 3.25;
    walk.VelocityY = -1.5;
    walk.HitWalls();
    // Exact comparison of doubles; on failure the message prints 17 digits so the difference is
    // visible.
    QVERIFY2(walk.PositionX == expectedPosition.x(), qPrintable(QString::number(walk.PositionX, 'g', 17)));
    QVERIFY2(walk.PositionY == expectedPosition.y(), qPrintable(QString::number(walk.PositionY, 'g', 17)));
    QCOMPARE(walk.VelocityX, 3.25 * velocitySigns.x());
    QCOMPARE(walk.VelocityY, -1.5 * velocitySigns.y());
    QCOMPARE(walk.Bounced, bounced);
}

void TestWalk::MoveAfterWallReplaysMirroredStep()
{
    // A seed whose direction points right enough to cross the right wall from x = 260.
    uint32_t seed = 0;
    for (;; ++seed) {
        Lcg lcg{seed};
        const int32_t degrees = lcg.Below(360);
        // Within 30 degrees of the x axis, cos is above 0.866, so even the shortest step of 76
        // carries x from 260 past 325, beyond the wall at 295.
        if (degrees < 30 || degrees > 330)
            break;
    }
    auto queue = std::make_shared<SeedQueue>();
    queue->Seeds = {seed};
    RandomGenerator generator = FromQueue(queue);
    Fields fields;
    Walk walk;
    walk.Start(DefaultParameters(), fields);
    // The start drew the particle at the centre; it is erased before being moved, so that only one
    // disc is on the particle field.
    fields.EraseParticle(walk.PositionX, walk.PositionY, walk.PixelRadius);
    walk.PositionX = 260;
    fields.DrawParticle(walk.PositionX, walk.PositionY, walk.PixelRadius);
    int32_t moveCount = 1;
    int recorded = 0;
    const auto record = [&](double) { ++recorded; };

    walk.Step(fields, generator, moveCount, record);
    QVERIFY(walk.Bounced);
    QCOMPARE(walk.PositionX, 295.0);
    QVERIFY(walk.VelocityX < 0);
    QCOMPARE(recorded, 1);
    QCOMPARE(moveCount, 2);

    const double velocityX = walk.VelocityX;
    const double velocityY = walk.VelocityY;
    const double y = walk.PositionY;
    walk.Step(fields, generator, moveCount, record);
    // The replay takes no seed from the queue and records no length, yet it still counts as a
    // move.
    QCOMPARE(queue->Used, size_t(1));
    QCOMPARE(recorded, 1);
    QCOMPARE(moveCount, 3);
    // The replay repeats the mirrored velocity over the interval of 5, worked out in long double
    // like the walk, so equality is exact.
    QVERIFY(walk.PositionX == double(5 * (long double)velocityX + 295));
    QVERIFY(walk.PositionY == double(5 * (long double)velocityY + y));
    QVERIFY(walk.VelocityX == velocityX);
    QVERIFY(!walk.Bounced);
    // After the replay only the disc at the new position is on the field; the one at the wall was
    // erased.
    QCOMPARE(ParticleBounds(fields), DiscBox(walk.PositionX, walk.PositionY, 5));
}

void TestWalk::RunCountsMovesAndKeepsOneParticle()
{
    auto queue = std::make_shared<SeedQueue>();
    for (uint32_t seed = 1; seed <= 200; ++seed)
        queue->Seeds.push_back(seed * 40503u);
    RandomGenerator generator = FromQueue(queue);
    Fields fields;
    Walk walk;
    walk.Start(DefaultParameters(), fields);
    walk.StartTrajectory(fields);
    int32_t moveCount = 1;
    std::vector<double> recorded;
    int replays = 0;
    for (int i = 0; i < 200; ++i) {
        // Bounced is read before the step, since it tells whether this move will replay rather
        // than draw.
        if (walk.Bounced)
            ++replays;
        walk.Step(fields, generator, moveCount, [&](double length) { recorded.push_back(length); });
        // After each move the rounded position keeps the radius of 5 from every wall.
        QVERIFY(std::nearbyint(walk.PositionX) >= 5 && std::nearbyint(walk.PositionX) <= 295);
        QVERIFY(std::nearbyint(walk.PositionY) >= 5 && std::nearbyint(walk.PositionY) <= 295);
        QCOMPARE(ParticleBounds(fields), DiscBox(walk.PositionX, walk.PositionY, 5));
    }
    QCOMPARE(moveCount, 201);
    QVERIFY(replays > 0);
    QCOMPARE(recorded.size(), size_t(200 - replays));
    // Each recorded length took exactly one re-seed.
    QCOMPARE(queue->Used, recorded.size());
    for (double length : recorded)
        QVERIFY(length >= 76 && length <= 83);
    // After drawn moves the trajectory pen is black, not the red of the start.
    QCOMPARE(fields.Trajectory().PenColor(), Black);
}

QTEST_APPLESS_MAIN(TestWalk)
#include "test_walk.moc"
