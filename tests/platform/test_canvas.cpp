/*
 * Checks the Canvas raster: its starting state, and how Rectangle, Ellipse and MoveTo/LineTo paint
 * pen outlines and brush interiors into a clipped pixel buffer. Most tests draw with a red pen and
 * a navy brush on white, then compare the whole buffer, rendered as rows of characters, with an
 * expected picture. Clipping is checked by drawing the same shape on a large and a small canvas,
 * or from a near and a far start, and requiring identical visible pixels. The last tests push
 * 64-bit extreme coordinates through every drawing call, and the resulting pixels and pen position
 * must still match.
 */
#include "platform/canvas.h"

#include <QtTest>

#include <cstdint>
#include <limits>

using namespace altavan;

namespace {

// The int64 limits used as coordinates, so that box spans and line steps reach about 2^64 and
// probe overflow in clipping and stepping.
constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();

// The canvas as rows of characters: '.' white, '#' black, 'R' red, 'N' navy, 'g' grey.
QStringList Picture(const Canvas& canvas)
{
    QStringList rows;
    for (int y = 0; y < canvas.Height(); ++y) {
        QString row;
        for (int x = 0; x < canvas.Width(); ++x) {
            // Any colour outside the five mapped ones shows as '?', so an unexpected colour fails
            // the picture comparison visibly.
            switch (canvas.Pixel(x, y)) {
            case White: row += '.'; break;
            case Black: row += '#'; break;
            case Red: row += 'R'; break;
            case Navy: row += 'N'; break;
            case Grey: row += 'g'; break;
            default: row += '?'; break;
            }
        }
        rows << row;
    }
    return rows;
}

// A canvas with a red pen and a navy brush, the colours that show outline and interior apart.
Canvas Painted(int width, int height)
{
    Canvas canvas(width, height);
    canvas.SetPenColor(Red);
    canvas.SetBrushColor(Navy);
    return canvas;
}

// Whether the pixel (x, y) exists and has the colour c.
bool Is(const Canvas& canvas, int x, int y, Rgb c)
{
    // The bounds are checked before Pixel is called, so neighbour probes at the buffer edge, such
    // as x - 1 at x = 0, are simply false.
    return x >= 0 && y >= 0 && x < canvas.Width() && y < canvas.Height() && canvas.Pixel(x, y) == c;
}

} // namespace

// Each private slot is a QtTest test; a slot named X_data supplies the rows that X runs once each.
class TestCanvas : public QObject {
    Q_OBJECT

private slots:
    void StartsWithBlackPenWhiteBrushAtOrigin();
    void Rectangle_data();
    void Rectangle();
    void EllipseOfTheParticle();
    void EllipseOfATrajectoryDot();
    void EllipseRimIsSymmetricThinAndClosed_data();
    void EllipseRimIsSymmetricThinAndClosed();
    void EllipseIsClipped();
    void LineTo_data();
    void LineTo();
    void LineMatchesUnclippedDrawing_data();
    void LineMatchesUnclippedDrawing();
    void FarLineMatchesNearLineOfTheSameCourse_data();
    void FarLineMatchesNearLineOfTheSameCourse();
    void ExtremeCoordinatesAreSafe();
};

void TestCanvas::StartsWithBlackPenWhiteBrushAtOrigin()
{
    // The third constructor argument fills the buffer, which the all-grey picture at the end
    // confirms; 4 x 3 gives 12 pixels.
    Canvas canvas(4, 3, Grey);
    QCOMPARE(canvas.Width(), 4);
    QCOMPARE(canvas.Height(), 3);
    QCOMPARE(canvas.Pixels().size(), size_t(12));
    QCOMPARE(canvas.PenColor(), Black);
    QCOMPARE(canvas.BrushColor(), White);
    QCOMPARE(canvas.PenWidth(), 1);
    QCOMPARE(canvas.PenX(), int64_t(0));
    QCOMPARE(canvas.PenY(), int64_t(0));
    // MoveTo only moves the pen: the picture stays grey.
    canvas.MoveTo(3, 2);
    QCOMPARE(canvas.PenX(), int64_t(3));
    QCOMPARE(canvas.PenY(), int64_t(2));
    QCOMPARE(Picture(canvas), QStringList({"gggg", "gggg", "gggg"}));
}

void TestCanvas::Rectangle_data()
{
    // Each box is x1, y1, x2, y2 on a 7 x 6 canvas; pixels span x1 to x2 - 1 and y1 to y2 - 1, so
    // {1, 1, 6, 5} covers columns 1..5 and rows 1..4, with the outline in red and the interior in
    // navy.
    QTest::addColumn<QList<qint64>>("box");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("outline and interior, right and bottom excluded")
        << QList<qint64>{1, 1, 6, 5}
        << QStringList{".......", ".RRRRR.", ".RNNNR.", ".RNNNR.", ".RRRRR.", "......."};
    QTest::newRow("swapped corners are normalised")
        << QList<qint64>{6, 5, 1, 1}
        << QStringList{".......", ".RRRRR.", ".RNNNR.", ".RNNNR.", ".RRRRR.", "......."};
    // With only two columns, both are edges and no interior remains.
    QTest::newRow("two pixels wide is all outline")
        << QList<qint64>{2, 1, 4, 4}
        << QStringList{".......", "..RR...", "..RR...", "..RR...", ".......", "......."};
    QTest::newRow("zero width draws nothing")
        << QList<qint64>{3, 1, 3, 5}
        << QStringList{".......", ".......", ".......", ".......", ".......", "......."};
    QTest::newRow("zero height draws nothing")
        << QList<qint64>{1, 2, 6, 2}
        << QStringList{".......", ".......", ".......", ".......", ".......", "......."};
    // The box covers columns -3..2 and rows -2..1; only its lower right corner shows, with row 0
    // interior up to the right edge at column 2 and row 1 the bottom edge.
    QTest::newRow("clipped at the top left")
        << QList<qint64>{-3, -2, 3, 2}
        << QStringList{"NNR....", "RRR....", ".......", ".......", ".......", "......."};
    QTest::newRow("clipped at the bottom right")
        << QList<qint64>{4, 3, 9, 8}
        << QStringList{".......", ".......", ".......", "....RRR", "....RNN", "....RNN"};
    QTest::newRow("far corners fill everything with the brush")
        << QList<qint64>{-1000000000000000, -1000000000000000, 1000000000000000, 1000000000000000}
        << QStringList{"NNNNNNN", "NNNNNNN", "NNNNNNN", "NNNNNNN", "NNNNNNN", "NNNNNNN"};
    QTest::newRow("64-bit extremes") << QList<qint64>{Min64, Min64, Max64, Max64}
                                     << QStringList{"NNNNNNN", "NNNNNNN", "NNNNNNN", "NNNNNNN", "NNNNNNN",
                                                    "NNNNNNN"};
    // The right edge sits at x = 1 because x = 2 is excluded, while the top and bottom rows lie
    // far off the buffer, leaving column 0 interior.
    QTest::newRow("outline row far away, edge column inside")
        << QList<qint64>{Min64, Min64, 2, Max64}
        << QStringList{"NR.....", "NR.....", "NR.....", "NR.....", "NR.....", "NR....."};
    // x1 = 7 equals the canvas width, so no column of the box is inside.
    QTest::newRow("entirely outside") << QList<qint64>{7, 0, Max64, 6}
                                      << QStringList{".......", ".......", ".......", ".......", ".......",
                                                     "......."};
}

void TestCanvas::Rectangle()
{
    QFETCH(QList<qint64>, box);
    QFETCH(QStringList, expected);
    Canvas canvas = Painted(7, 6);
    canvas.Rectangle(box[0], box[1], box[2], box[3]);
    QCOMPARE(Picture(canvas), expected);
    // Rectangle leaves the pen where it was.
    QCOMPARE(canvas.PenX(), int64_t(0));
}

void TestCanvas::EllipseOfTheParticle()
{
    // The particle at (150, 150) with radius 5: the box (145, 145)-(155, 155).
    Canvas canvas = Painted(300, 300);
    // Box 145..155 paints the 10 x 10 pixels 145..154; the 12 x 12 window adds a blank border to
    // show nothing spills past the box.
    canvas.Ellipse(145, 145, 155, 155);
    QStringList rows;
    for (int y = 144; y < 156; ++y) {
        QString row;
        for (int x = 144; x < 156; ++x)
            row += canvas.Pixel(x, y) == Red ? 'R' : canvas.Pixel(x, y) == Navy ? 'N' : '.';
        rows << row;
    }
    const QStringList expected{
        "............",
        "....RRRR....",
        "..RRNNNNRR..",
        "..RNNNNNNR..",
        ".RNNNNNNNNR.",
        ".RNNNNNNNNR.",
        ".RNNNNNNNNR.",
        ".RNNNNNNNNR.",
        "..RNNNNNNR..",
        "..RRNNNNRR..",
        "....RRRR....",
        "............",
    };
    QCOMPARE(rows, expected);
    // The window holds 4 + 8 + 8 + 4 x 10 + 8 + 8 + 4 = 80 painted pixels, so a total of 80
    // non-white pixels proves nothing was painted elsewhere.
    int touched = 0;
    for (Rgb pixel : canvas.Pixels())
        touched += pixel != White;
    QCOMPARE(touched, 80);
}

void TestCanvas::EllipseOfATrajectoryDot()
{
    // A dot of radius 3 at (3, 3): the box (0, 0)-(6, 6).
    Canvas canvas = Painted(7, 7);
    // Box 0..6 again excludes its right and bottom edges, leaving row 6 and column 6 white.
    canvas.Ellipse(0, 0, 6, 6);
    QCOMPARE(Picture(canvas), QStringList({
                                  ".RRRR..",
                                  "RNNNNR.",
                                  "RNNNNR.",
                                  "RNNNNR.",
                                  "RNNNNR.",
                                  ".RRRR..",
                                  ".......",
                              }));
}

void TestCanvas::EllipseRimIsSymmetricThinAndClosed_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("10 x 10") << 10 << 10;
    QTest::newRow("6 x 6") << 6 << 6;
    QTest::newRow("7 x 7") << 7 << 7;
    QTest::newRow("7 x 5") << 7 << 5;
    QTest::newRow("30 x 12") << 30 << 12;
    QTest::newRow("12 x 31") << 12 << 31;
    QTest::newRow("101 x 100") << 101 << 100;
    QTest::newRow("3 x 3") << 3 << 3;
}

void TestCanvas::EllipseRimIsSymmetricThinAndClosed()
{
    QFETCH(int, width);
    QFETCH(int, height);
    // A 2-pixel margin on every side lets the checks below see any pixel painted outside the box.
    Canvas canvas = Painted(width + 4, height + 4);
    canvas.Ellipse(2, 2, 2 + width, 2 + height);
    const int w = canvas.Width();
    const int h = canvas.Height();
    int rimPixels = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgb c = canvas.Pixel(x, y);
            const bool inBox = x >= 2 && x < 2 + width && y >= 2 && y < 2 + height;
            QVERIFY2(inBox || c == White, qPrintable(QString("(%1, %2) outside the box").arg(x).arg(y)));
            if (inBox) {
                // Mirror images inside the box have the same colour.
                QCOMPARE(canvas.Pixel(2 + width - 1 - (x - 2), y), c);
                QCOMPARE(canvas.Pixel(x, 2 + height - 1 - (y - 2)), c);
            }
            // The outline parts the brush from the outside.
            if (c == Navy)
                QVERIFY(!Is(canvas, x - 1, y, White) && !Is(canvas, x + 1, y, White) && !Is(canvas, x, y - 1, White)
                        && !Is(canvas, x, y + 1, White));
            if (c != Red)
                continue;
            ++rimPixels;
            // Closed: every rim pixel has at least two rim pixels among its eight neighbours.
            int rimNeighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    rimNeighbours += (dx || dy) && Is(canvas, x + dx, y + dy, Red);
            QVERIFY2(rimNeighbours >= 2, qPrintable(QString("rim pixel (%1, %2) is an end").arg(x).arg(y)));
            // Thin: no 2 x 2 block of rim once the shape is large enough to have an inside.
            if (width > 4 && height > 4)
                QVERIFY(!(Is(canvas, x + 1, y, Red) && Is(canvas, x, y + 1, Red) && Is(canvas, x + 1, y + 1, Red)));
        }
    }
    QVERIFY(rimPixels > 0);
    // The ellipse touches all four sides of its box.
    for (int side = 0; side < 4; ++side) {
        bool touches = false;
        // k runs to the longer side, and the k < width and k < height guards stop the scan of the
        // shorter one.
        for (int k = 0; k < std::max(width, height); ++k) {
            // Sides 0 to 3 are the top row y = 2, the bottom row y = 1 + height, the left column x
            // = 2 and the right column x = 1 + width.
            if (side == 0) touches |= k < width && Is(canvas, 2 + k, 2, Red);
            if (side == 1) touches |= k < width && Is(canvas, 2 + k, 1 + height, Red);
            if (side == 2) touches |= k < height && Is(canvas, 2, 2 + k, Red);
            if (side == 3) touches |= k < height && Is(canvas, 1 + width, 2 + k, Red);
        }
        QVERIFY2(touches, qPrintable(QString("side %1 not touched").arg(side)));
    }
}

void TestCanvas::EllipseIsClipped()
{
    // The particle half over the left edge: the visible half equals that of an unclipped disc.
    Canvas clipped = Painted(10, 12);
    // Box -5..5 on a 10-wide canvas is the box 5..15 shifted left by 10, so clipped column x must
    // equal whole column x + 10.
    clipped.Ellipse(-5, 1, 5, 11);
    Canvas whole = Painted(20, 12);
    whole.Ellipse(5, 1, 15, 11);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 10; ++x)
            QCOMPARE(clipped.Pixel(x, y), whole.Pixel(x + 10, y));

    Canvas huge = Painted(5, 5);
    // A box of about 2e15 around the buffer puts the rim far away, so every visible pixel is
    // interior.
    huge.Ellipse(-1000000000000000, -1000000000000000, 1000000000000000, 1000000000000000);
    QCOMPARE(Picture(huge), QStringList({"NNNNN", "NNNNN", "NNNNN", "NNNNN", "NNNNN"}));

    // A far ellipse whose rim passes through the buffer: the rim crosses it, brush on the inner side.
    Canvas edge = Painted(5, 5);
    // The box is centred on x = 1 with its top at y = 2 and radii near 2e15, so across the buffer
    // the rim is practically flat along row 2.
    edge.Ellipse(-2000000000000000, 2, 2000000000000002, 4000000000000000);
    QCOMPARE(Picture(edge), QStringList({".....", ".....", "RRRRR", "NNNNN", "NNNNN"}));
}

void TestCanvas::LineTo_data()
{
    QTest::addColumn<QList<qint64>>("ends");
    QTest::addColumn<QStringList>("expected");
    // Each row is start x, y then end x, y on a 6 x 5 canvas; the end pixel is never drawn, so the
    // line from x 1 to 5 lights columns 1..4.
    QTest::newRow("horizontal, end excluded")
        << QList<qint64>{1, 2, 5, 2} << QStringList{"......", "......", ".RRRR.", "......", "......"};
    // Drawing starts at the start point, so leftwards from 5 lights columns 5..2 and leaves 1 out.
    QTest::newRow("horizontal leftwards")
        << QList<qint64>{5, 2, 1, 2} << QStringList{"......", "......", "..RRRR", "......", "......"};
    QTest::newRow("vertical, end excluded")
        << QList<qint64>{3, 0, 3, 4} << QStringList{"...R..", "...R..", "...R..", "...R..", "......"};
    QTest::newRow("vertical upwards")
        << QList<qint64>{3, 4, 3, 0} << QStringList{"......", "...R..", "...R..", "...R..", "...R.."};
    QTest::newRow("diagonal down right")
        << QList<qint64>{0, 0, 4, 4} << QStringList{"R.....", ".R....", "..R...", "...R..", "......"};
    QTest::newRow("diagonal up right")
        << QList<qint64>{1, 4, 5, 0} << QStringList{"......", "....R.", "...R..", "..R...", ".R...."};
    // From (0, 0) to (4, 1) the ideal y at x = 0..3 is 0, 0.25, 0.5, 0.75; the tie at 0.5 goes to
    // row 0, giving three pixels on row 0 and one on row 1.
    QTest::newRow("shallow, a tie takes the upper pixel")
        << QList<qint64>{0, 0, 4, 1} << QStringList{"RRR...", "...R..", "......", "......", "......"};
    QTest::newRow("shallow rising, a tie takes the upper pixel")
        << QList<qint64>{0, 1, 4, 0} << QStringList{"..RR..", "RR....", "......", "......", "......"};
    // From (0, 0) to (1, 4) the ideal x at y = 2 is exactly 0.5, and the tie goes to column 0.
    QTest::newRow("steep, a tie takes the left pixel")
        << QList<qint64>{0, 0, 1, 4} << QStringList{"R.....", "R.....", "R.....", ".R....", "......"};
    QTest::newRow("steep leftwards, a tie takes the left pixel")
        << QList<qint64>{1, 0, 0, 4} << QStringList{".R....", ".R....", "R.....", "R.....", "......"};
    // The ideal y at x = 0..4 is 0, 0.4, 0.8, 1.2, 1.6, which rounds to rows 0, 0, 1, 1, 2.
    QTest::newRow("slope 2 of 5")
        << QList<qint64>{0, 0, 5, 2} << QStringList{"RR....", "..RR..", "....R.", "......", "......"};
    // A zero-length line has no pixel before its end, so it draws nothing.
    QTest::newRow("same point draws nothing")
        << QList<qint64>{2, 2, 2, 2} << QStringList{"......", "......", "......", "......", "......"};
    QTest::newRow("one step draws the start only")
        << QList<qint64>{2, 2, 3, 3} << QStringList{"......", "......", "..R...", "......", "......"};
}

void TestCanvas::LineTo()
{
    QFETCH(QList<qint64>, ends);
    QFETCH(QStringList, expected);
    Canvas canvas = Painted(6, 5);
    canvas.MoveTo(ends[0], ends[1]);
    canvas.LineTo(ends[2], ends[3]);
    QCOMPARE(Picture(canvas), expected);
    // LineTo leaves the pen at the end point, ready for a following LineTo.
    QCOMPARE(canvas.PenX(), int64_t(ends[2]));
    QCOMPARE(canvas.PenY(), int64_t(ends[3]));
}

void TestCanvas::LineMatchesUnclippedDrawing_data()
{
    // A line drawn on a large canvas and on a small window of it, shifted: the window must show
    // exactly the large canvas's pixels, whatever part of the line it cuts out.
    QTest::addColumn<QList<qint64>>("ends");
    QTest::addColumn<int>("windowX");
    QTest::addColumn<int>("windowY");
    QTest::newRow("shallow through the middle") << QList<qint64>{0, 10, 399, 133} << 150 << 20;
    QTest::newRow("steep through the middle") << QList<qint64>{390, 0, 17, 399} << 100 << 170;
    QTest::newRow("ties all along") << QList<qint64>{0, 0, 398, 199} << 37 << 0;
    QTest::newRow("rising ties") << QList<qint64>{0, 399, 398, 200} << 37 << 316;
    QTest::newRow("end inside the window") << QList<qint64>{3, 300, 260, 80} << 180 << 40;
    QTest::newRow("start inside the window") << QList<qint64>{210, 120, 3, 399} << 180 << 40;
    QTest::newRow("corner grazing") << QList<qint64>{0, 0, 399, 387} << 100 << 15;
}

void TestCanvas::LineMatchesUnclippedDrawing()
{
    QFETCH(QList<qint64>, ends);
    QFETCH(int, windowX);
    QFETCH(int, windowY);
    Canvas large = Painted(400, 400);
    large.MoveTo(ends[0], ends[1]);
    large.LineTo(ends[2], ends[3]);
    // Shifting both ends by the window offset must reproduce the large canvas exactly, including
    // tie decisions, wherever the window cuts the line.
    Canvas window = Painted(97, 83);
    window.MoveTo(ends[0] - windowX, ends[1] - windowY);
    window.LineTo(ends[2] - windowX, ends[3] - windowY);
    int drawn = 0;
    for (int y = 0; y < window.Height(); ++y) {
        for (int x = 0; x < window.Width(); ++x) {
            QCOMPARE(window.Pixel(x, y), large.Pixel(x + windowX, y + windowY));
            drawn += window.Pixel(x, y) == Red;
        }
    }
    // Guards against a vacuous pass where the line misses the window.
    QVERIFY(drawn > 0);
}

void TestCanvas::FarLineMatchesNearLineOfTheSameCourse_data()
{
    // From a start `steps` whole periods (dx, dy) before the near start, on the same lattice line;
    // both lines end at the same point, so their visible pixels must agree.
    QTest::addColumn<qint64>("nearX");
    QTest::addColumn<qint64>("nearY");
    QTest::addColumn<qint64>("dx");
    QTest::addColumn<qint64>("dy");
    QTest::addColumn<qint64>("steps");
    QTest::addColumn<qint64>("endSteps");
    QTest::newRow("slope 1/3 from 1e15") << qint64(-30) << qint64(40) << qint64(3) << qint64(1)
                                         << qint64(1000000000000000) << qint64(120);
    QTest::newRow("slope 2/7 with ties from 1e17") << qint64(-14) << qint64(260) << qint64(7) << qint64(-2)
                                                   << qint64(100000000000000000) << qint64(60);
    QTest::newRow("steep 5/2 from 1e15") << qint64(310) << qint64(-25) << qint64(-2) << qint64(5)
                                         << qint64(1000000000000000) << qint64(80);
    // nearX = -1 with steps = INT64_MAX puts the far start at -1 - INT64_MAX = INT64_MIN.
    QTest::newRow("diagonal from near INT64_MIN") << qint64(-1) << qint64(-1) << qint64(1) << qint64(1)
                                                  << qint64(Max64) << qint64(400);
    QTest::newRow("horizontal from 4e18") << qint64(-1) << qint64(7) << qint64(1) << qint64(0)
                                          << qint64(4000000000000000000) << qint64(500);
    // The far start y is 300 + (INT64_MAX - 300) = INT64_MAX.
    QTest::newRow("vertical from INT64_MAX") << qint64(299) << qint64(300) << qint64(0) << qint64(-1)
                                             << qint64(Max64 - 300) << qint64(400);
    QTest::newRow("to a far end") << qint64(-30) << qint64(40) << qint64(3) << qint64(1) << qint64(10)
                                  << qint64(1000000000000000);
}

void TestCanvas::FarLineMatchesNearLineOfTheSameCourse()
{
    QFETCH(qint64, nearX);
    QFETCH(qint64, nearY);
    QFETCH(qint64, dx);
    QFETCH(qint64, dy);
    QFETCH(qint64, steps);
    QFETCH(qint64, endSteps);
    // For the first row the shared end is (-30 + 3 x 120, 40 + 1 x 120) = (330, 160).
    const qint64 endX = nearX + dx * endSteps;
    const qint64 endY = nearY + dy * endSteps;
    Canvas near = Painted(300, 300);
    near.MoveTo(nearX, nearY);
    near.LineTo(endX, endY);
    Canvas far = Painted(300, 300);
    // The far start lies steps whole periods back along the same direction, so wherever both lines
    // cross the buffer they must light the same pixels.
    far.MoveTo(nearX - dx * steps, nearY - dy * steps);
    far.LineTo(endX, endY);
    QCOMPARE(far.PenX(), int64_t(endX));
    QCOMPARE(far.PenY(), int64_t(endY));
    int drawn = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            QCOMPARE(far.Pixel(x, y), near.Pixel(x, y));
            drawn += far.Pixel(x, y) == Red;
        }
    }
    // More than 50 red pixels makes sure a real stretch of both lines crosses the 300 x 300
    // buffer.
    QVERIFY(drawn > 50);
}

void TestCanvas::ExtremeCoordinatesAreSafe()
{
    // These calls feed spans near 2^64 through every drawing method; the checks below require the
    // expected pen position and pixels afterwards.
    Canvas canvas = Painted(300, 300);
    canvas.MoveTo(Min64, Max64);
    canvas.LineTo(Max64, Min64);
    canvas.LineTo(Min64, Min64);
    canvas.LineTo(Max64, Max64);
    canvas.Ellipse(Max64, Max64, Min64, Min64);
    canvas.Ellipse(Min64, 0, Max64, 1);
    canvas.Rectangle(Max64, Min64, Min64, Max64);
    canvas.Rectangle(Max64 - 1, Max64 - 1, Max64, Max64);
    // The pen is still at the end of the last LineTo, (INT64_MAX, INT64_MAX).
    QCOMPARE(canvas.PenX(), Max64);
    QCOMPARE(canvas.PenY(), Max64);
    // The last rectangle covers everything with its brush.
    for (Rgb pixel : canvas.Pixels())
        QCOMPARE(pixel, Navy);

    // The anti-diagonal from (INT64_MIN, INT64_MAX) runs through (0, -1), so x + y == -1 never
    // meets the buffer; the main diagonal lights (k, k).
    Canvas lines = Painted(300, 300);
    lines.MoveTo(Min64, Max64);
    lines.LineTo(Max64, Min64);
    // MoveTo keeps the two lines apart; without it the second would start from (INT64_MAX,
    // INT64_MIN).
    lines.MoveTo(Min64, Min64);
    lines.LineTo(Max64, Max64);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            QCOMPARE(lines.Pixel(x, y), x == y ? Red : White);
}

// Runs the tests with a non-GUI Qt application object; the moc include supplies the meta-object
// code for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestCanvas)
#include "test_canvas.moc"
