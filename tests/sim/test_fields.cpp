/*
 * Checks how Fields draws on its two 300-pixel canvases: the particle field, a black ground with a
 * white disc, and the trajectory field, with its grid, dots and segments. The trajectory canvas's
 * pen keeps its colour and position between calls. That is why the pen left by earlier drawing
 * colours the right and bottom edges of a fresh picture, and why a segment drawn after DrawGrid
 * starts from the corner at 300,300. Coordinates are rounded half to even before drawing, both for
 * the corners of the particle box and for the trajectory start.
 */
#include "sim/fields.h"
#include "sim_support.h"

#include <QtTest>

#include <set>

using namespace altavan;

namespace {

// The colours found in the half-open box [x1, x2) x [y1, y2) of a canvas, clipped to it.
std::set<Rgb> ColoursIn(const Canvas& canvas, int x1, int y1, int x2, int y2)
{
    std::set<Rgb> colours;
    // The box is clipped to the canvas, so boxes round dots near an edge stay inside the pixel
    // range.
    for (int y = std::max(y1, 0); y < std::min(y2, canvas.Height()); ++y)
        for (int x = std::max(x1, 0); x < std::min(x2, canvas.Width()); ++x)
            colours.insert(canvas.Pixel(x, y));
    return colours;
}

} // namespace

class TestFields : public QObject {
    Q_OBJECT

private slots:
    void NewFieldsHaveThePanelColours();
    void FreshPictureEdgesKeepThePreviousPen_data();
    void FreshPictureEdgesKeepThePreviousPen();
    void ParticleBoxCornersAreRoundedEach_data();
    void ParticleBoxCornersAreRoundedEach();
    void EraseRemovesTheDiscExactly();
    void FirstTwoDotsAreOutlinedRedLaterOnesBlack();
    void SegmentAfterGridStartsAtFieldCorner();
    void TrajectoryStartIsRoundedHalfToEven();
};

void TestFields::NewFieldsHaveThePanelColours()
{
    Fields fields;
    QVERIFY(AllOf(fields.Particle(), Black));
    QVERIFY(AllOf(fields.Trajectory(), White));
    QCOMPARE(fields.Particle().Width(), 300);
    QCOMPARE(fields.Trajectory().Height(), 300);
}

void TestFields::FreshPictureEdgesKeepThePreviousPen_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<Rgb>("edge");
    // 0: nothing drawn yet; 1: an earlier fresh picture; 2: a started trajectory; 3: after a segment.
    QTest::newRow("first picture: pen black") << 0 << Black;
    QTest::newRow("after an earlier grid: grey") << 1 << Grey;
    QTest::newRow("after a trajectory start: red") << 2 << Red;
    QTest::newRow("after a run's segment: black") << 3 << Black;
}

// ClearFields draws the right and bottom edges of the trajectory field in whatever pen colour was
// left behind; the grid then draws over everything else in grey.
void TestFields::FreshPictureEdgesKeepThePreviousPen()
{
    QFETCH(int, before);
    QFETCH(Rgb, edge);
    Fields fields;
    if (before == 1) {
        fields.ClearFields();
        fields.DrawGrid();
    } else if (before >= 2) {
        fields.StartTrajectory(150, 150);
        if (before == 3)
            fields.ExtendTrajectory(200, 170);
    }
    // A particle is drawn first so the check can show that ClearFields removes it.
    fields.DrawParticle(150, 150, 5);
    fields.ClearFields();
    fields.DrawGrid();
    QVERIFY(AllOf(fields.Particle(), Black));
    QCOMPARE(FirstFreshPictureFault(fields.Trajectory(), edge), QString());
    // After the grid the pen is grey at 300,300, one past the last pixel, which is where the next
    // segment starts.
    QCOMPARE(fields.Trajectory().PenColor(), Grey);
    QCOMPARE(fields.Trajectory().PenX(), int64_t(300));
    QCOMPARE(fields.Trajectory().PenY(), int64_t(300));
}

void TestFields::ParticleBoxCornersAreRoundedEach_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("r");
    QTest::addColumn<QRect>("bounds");
    // The box runs from x - r to x + r - 1 on each axis, so centre 150 with radius 5 covers 145 to
    // 154.
    QTest::newRow("start of a run") << 150.0 << 150.0 << 5.0 << QRect(QPoint(145, 145), QPoint(154, 154));
    // 145.5 and 155.5 round to the even 146 and 156, not Round(150.5) - 5 = 145.
    QTest::newRow("halves from each corner") << 150.5 << 140.5 << 5.0 << QRect(QPoint(146, 136), QPoint(155, 145));
    // Discs that cross the canvas edge are clipped; centre 2,1 with radius 5 starts at 0,0.
    QTest::newRow("cut off at the top-left") << 2.0 << 1.0 << 5.0 << QRect(QPoint(0, 0), QPoint(6, 5));
    QTest::newRow("cut off at the bottom-right") << 298.0 << 297.0 << 5.0 << QRect(QPoint(293, 292), QPoint(299, 299));
}

void TestFields::ParticleBoxCornersAreRoundedEach()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, r);
    QFETCH(QRect, bounds);
    Fields fields;
    fields.ClearFields();
    fields.DrawParticle(x, y, r);
    QCOMPARE(BoundsOf(fields.Particle(), White), bounds);
    // Only black and white appear, so the disc adds no third colour at its rim.
    QCOMPARE(ColoursIn(fields.Particle(), 0, 0, 300, 300), (std::set<Rgb>{Black, White}));
}

void TestFields::EraseRemovesTheDiscExactly()
{
    Fields fields;
    fields.ClearFields();
    // The centre and radius are off the pixel grid, so the field returns to all black only if
    // erasing covers exactly the pixels that drawing set.
    fields.DrawParticle(150.5, 87.25, 5.5);
    QVERIFY(!AllOf(fields.Particle(), Black));
    fields.EraseParticle(150.5, 87.25, 5.5);
    QVERIFY(AllOf(fields.Particle(), Black));
}

void TestFields::FirstTwoDotsAreOutlinedRedLaterOnesBlack()
{
    Fields fields;
    fields.ClearFields();
    fields.DrawGrid();
    const QPoint points[] = {{152, 152}, {232, 152}, {232, 232}, {152, 232}};
    fields.StartTrajectory(points[0].x(), points[0].y());
    for (int i = 0; i < 4; ++i) {
        const QPoint p = points[i];
        fields.MarkTrajectoryPoint(p.x(), p.y());
        // The dot alone, before the segment runs into it: filled black, outlined in the pen colour.
        const std::set<Rgb> dot = ColoursIn(fields.Trajectory(), p.x() - 3, p.y() - 3, p.x() + 3, p.y() + 3);
        QCOMPARE(fields.Trajectory().Pixel(p.x(), p.y()), Black);
        // The first two marks show one red among the dot's colours and later marks show none,
        // because each segment leaves the pen black.
        QCOMPARE(dot.count(Red), size_t(i < 2 ? 1 : 0));
        // The first point is the start itself, so no segment is drawn to it.
        if (i > 0)
            fields.ExtendTrajectory(p.x(), p.y());
    }
    // The segments are red between the dots, and the pen is black after each of them.
    QCOMPARE(fields.Trajectory().Pixel(190, 152), Red);
    QCOMPARE(fields.Trajectory().Pixel(232, 190), Red);
    QCOMPARE(fields.Trajectory().Pixel(190, 232), Red);
    QCOMPARE(fields.Trajectory().PenColor(), Black);
}

void TestFields::SegmentAfterGridStartsAtFieldCorner()
{
    Fields fields;
    // The start is drawn before the fresh picture, so ClearFields and DrawGrid move the pen to
    // 300,300 and turn it grey.
    fields.StartTrajectory(150, 150);
    fields.ClearFields();
    fields.DrawGrid();
    // A dot drawn now takes the grid's grey for its outline.
    fields.MarkTrajectoryPoint(200, 200);
    const std::set<Rgb> dot = ColoursIn(fields.Trajectory(), 197, 197, 203, 203);
    QVERIFY(dot.count(Grey) == 1 && dot.count(Red) == 0);
    fields.ExtendTrajectory(200, 200);
    // The segment runs from the corner to 200,200, so 299,299 and 250,250 lie on it, while 160,160
    // lies between the old start and the new point and stays white.
    QCOMPARE(fields.Trajectory().Pixel(299, 299), Red);
    QCOMPARE(fields.Trajectory().Pixel(250, 250), Red);
    QCOMPARE(fields.Trajectory().Pixel(160, 160), White);
    QCOMPARE(fields.Trajectory().PenX(), int64_t(200));
}

void TestFields::TrajectoryStartIsRoundedHalfToEven()
{
    Fields fields;
    fields.StartTrajectory(150.5, 151.5);
    // 150.5 rounds to 150 and 151.5 to 152, the even neighbour in each case.
    QCOMPARE(fields.Trajectory().PenX(), int64_t(150));
    QCOMPARE(fields.Trajectory().PenY(), int64_t(152));
    QCOMPARE(fields.Trajectory().PenColor(), Red);
    fields.ExtendTrajectory(160.5, 152);
    QCOMPARE(fields.Trajectory().PenX(), int64_t(160));
    QCOMPARE(fields.Trajectory().Pixel(155, 152), Red);
    // The segment's end pixel is not drawn, so 160,152 stays white while 155,152 is red.
    QCOMPARE(fields.Trajectory().Pixel(160, 152), White);
}

QTEST_APPLESS_MAIN(TestFields)
#include "test_fields.moc"
