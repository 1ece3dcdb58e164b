#include "lab/engine/normal.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace altavan;

// The ziggurat's deviates against the standard normal distribution on a large seeded sample:
// its moments, its whole distribution function, and the tail beyond the base layer.
class TestNormal : public QObject {
    Q_OBJECT

private slots:
    void SampleIsStandardNormal();
};

// Four million deviates: the mean, variance and fourth moment each within five of their standard
// errors, the Kolmogorov–Smirnov distance below its 0,1 % critical value, and as many deviates
// beyond the tail's start R on each side as the normal distribution puts there.
void TestNormal::SampleIsStandardNormal()
{
    constexpr int64_t Count = 4000000;
    const double n = double(Count);
    NormalDeviates normal(SeedStream(20001, 3));
    std::vector<double> sample(Count);
    double sum = 0;
    double squares = 0;
    double fourth = 0;
    int64_t above = 0;
    int64_t below = 0;
    for (double& z : sample) {
        z = normal.Next();
        QVERIFY(std::isfinite(z));
        sum += z;
        squares += z * z;
        fourth += z * z * z * z;
        above += z > ziggurat::TailStart;
        below += z < -ziggurat::TailStart;
    }
    const double mean = sum / n;
    QVERIFY2(std::fabs(mean) < 5 / std::sqrt(n), qPrintable(QString::number(mean)));
    // Var(z²) = 2 and Var(z⁴) = 105 − 9 = 96 for the standard normal.
    QVERIFY2(std::fabs(squares / n - 1) < 5 * std::sqrt(2 / n), qPrintable(QString::number(squares / n)));
    QVERIFY2(std::fabs(fourth / n - 3) < 5 * std::sqrt(96 / n), qPrintable(QString::number(fourth / n)));

    // Each side beyond R holds Φ(−R) of the deviates.
    const double tailShare = 0.5 * std::erfc(ziggurat::TailStart / std::sqrt(2.0));
    const double expected = tailShare * n;
    for (const int64_t count : {above, below})
        QVERIFY2(std::fabs(double(count) - expected) < 5 * std::sqrt(expected),
                 qPrintable(QStringLiteral("%1 beyond R, %2 expected").arg(count).arg(expected)));

    std::sort(sample.begin(), sample.end());
    double distance = 0;
    for (int64_t i = 0; i < Count; ++i) {
        const double cdf = 0.5 * std::erfc(-sample[size_t(i)] / std::sqrt(2.0));
        distance = std::max({distance, cdf - double(i) / n, double(i + 1) / n - cdf});
    }
    // 1,95 / √n: the distance the normal distribution exceeds once in a thousand samples.
    QVERIFY2(distance * std::sqrt(n) < 1.95, qPrintable(QString::number(distance * std::sqrt(n))));
}

QTEST_GUILESS_MAIN(TestNormal)
#include "test_normal.moc"
