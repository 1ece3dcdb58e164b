// The readers of the lab's own settings: one rule for every number and every count, whichever
// setting and interface they serve; the errors carry the settings they name.

#include "lab/settings/render_settings.h"
#include "lab/settings/tracks_settings.h"
#include "lab/settings/values.h"

#include <QtTest>

#include <cmath>
#include <string>
#include <type_traits>

using namespace altavan;

Q_DECLARE_METATYPE(altavan::Bound)

namespace {

// The value read, or the reason it was refused.
template <typename Read>
QString Outcome(Read read)
{
    try {
        const auto value = read();
        if constexpr (std::is_integral_v<decltype(value)>) {
            return QString::number(value);
        } else {
            return QString::number(value, 'g', 17);
        }
    } catch (const SettingsError& error) {
        return "! " + QString::fromStdString(error.Reason().Worded(SettingTitle));
    }
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // A leading sign and blanks around are taken, a comma or a point, an exponent; blanks
    // inside, two marks, an empty text, NaN and infinities are not.
    void Numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Bound>("bound");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("comma") << "0,5" << Bound::AboveZero << "0.5";
        QTest::newRow("point") << "0.5" << Bound::AboveZero << "0.5";
        QTest::newRow("plus") << "+0,5" << Bound::AboveZero << "0.5";
        QTest::newRow("blank before") << " 0,5" << Bound::AboveZero << "0.5";
        QTest::newRow("blanks after") << "0,5 \t" << Bound::AboveZero << "0.5";
        QTest::newRow("exponent") << "1e-3" << Bound::AboveZero << "0.001";
        QTest::newRow("signed exponent after a comma") << "-1,5E+2" << Bound::Any << "-150";
        QTest::newRow("bare mark after") << "5." << Bound::Any << "5";
        QTest::newRow("bare mark before") << ",5" << Bound::Any << "0.5";
        QTest::newRow("minus zero is zero") << "-0" << Bound::FromZero << "0";
        QTest::newRow("empty") << "" << Bound::Any << "! значение не задано";
        QTest::newRow("blanks only") << "  " << Bound::Any << "! значение не задано";
        QTest::newRow("blank inside") << "0 ,5" << Bound::Any << "! «0 ,5» — не число";
        QTest::newRow("blank after the sign") << "+ 0,5" << Bound::Any << "! «+ 0,5» — не число";
        QTest::newRow("two marks") << "0,5.1" << Bound::Any << "! «0,5.1» — не число";
        QTest::newRow("two signs") << "+-1" << Bound::Any << "! «+-1» — не число";
        QTest::newRow("exponent without digits") << "1e" << Bound::Any << "! «1e» — не число";
        QTest::newRow("mark alone") << "," << Bound::Any << "! «,» — не число";
        QTest::newRow("NaN") << "nan" << Bound::Any << "! «nan» — не число";
        QTest::newRow("infinity") << "-inf" << Bound::Any << "! «-inf» — не число";
        QTest::newRow("hexadecimal") << "0x10" << Bound::Any << "! «0x10» — не число";
        QTest::newRow("unit") << "0,1 мкм" << Bound::Any << "! «0,1 мкм» — не число";
        QTest::newRow("beyond doubles") << "1e999" << Bound::Any << "! «1e999» вне пределов чисел с плавающей точкой";
        QTest::newRow("negative from zero") << "-0,1" << Bound::FromZero << "! «-0,1» — нужно число не меньше нуля";
        QTest::newRow("zero above zero") << "0,0" << Bound::AboveZero << "! «0,0» — нужно число больше нуля";
        QTest::newRow("negative above zero") << "-2" << Bound::AboveZero << "! «-2» — нужно число больше нуля";
    }
    void Numbers()
    {
        QFETCH(QString, text);
        QFETCH(Bound, bound);
        QFETCH(QString, outcome);
        QCOMPARE(Outcome([&] { return ReadNumber(Setting::SearchRange, text.toStdString(), bound); }), outcome);
    }

    // Counts follow the numbers for the sign and the blanks, and take digits alone.
    void Counts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("minimum");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("plain") << "5" << 1LL << "5";
        QTest::newRow("plus") << "+5" << 1LL << "5";
        QTest::newRow("blanks around") << " 5 " << 1LL << "5";
        QTest::newRow("zero where allowed") << "0" << 0LL << "0";
        QTest::newRow("plus zero") << "+0" << 0LL << "0";
        QTest::newRow("empty") << "" << 1LL << "! значение не задано; нужно целое число от 1 до 1000";
        QTest::newRow("decimal mark") << "5,0" << 1LL << "! «5,0» — не целое число";
        QTest::newRow("exponent") << "1e3" << 1LL << "! «1e3» — не целое число";
        QTest::newRow("blank inside") << "1 000" << 1LL << "! «1 000» — не целое число";
        QTest::newRow("below") << "-2" << 0LL << "! «-2» вне пределов 0 … 1000";
        QTest::newRow("above") << "1001" << 1LL << "! «1001» вне пределов 1 … 1000";
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << 1LL
                                        << "! «99999999999999999999» вне пределов 1 … 1000";
        QTest::newRow("beyond 63 bits, negative") << "-9223372036854775809" << 0LL
                                                  << "! «-9223372036854775809» вне пределов 0 … 1000";
    }
    void Counts()
    {
        QFETCH(QString, text);
        QFETCH(qlonglong, minimum);
        QFETCH(QString, outcome);
        QCOMPARE(Outcome([&] { return ReadCount(Setting::Memory, text.toStdString(), minimum, 1000); }), outcome);
    }

    // A seed is a count from 0 to 2^64 - 1.
    void Seeds()
    {
        const auto seed = [](const std::string& text) { return Outcome([&] { return SeedValue(Setting::Seed, text); }); };
        QCOMPARE(seed(" +18446744073709551615"), QString("18446744073709551615"));
        QCOMPARE(seed("-1"), QString("! «-1» — не целое число от 0 до 18446744073709551615"));
        QCOMPARE(seed("18446744073709551616"), QString("! «18446744073709551616» вне пределов 0 … 18446744073709551615"));
    }

    // Tracks' own numbers are read by the same rule (a plus was taken only here before, and is
    // now everywhere); T, η and a keep the main program's boxes' rules and texts; what is missing
    // and what is not used is told by setting.
    void TracksReadTheirNumbers()
    {
        TrackTexts texts;
        texts.PixelSize = "+0,1";
        texts.FrameInterval = " 0.04";
        texts.Exposure = "0,01 ";
        const TrackSetup setup = ReadTrackTexts(texts, false, std::nan(""));
        QCOMPARE(setup.PixelSizeUm, 0.1);
        QCOMPARE(setup.Settings.FrameIntervalS, 0.04);
        QCOMPARE(setup.Settings.ExposureS, 0.01);
        QCOMPARE(setup.Missing, (std::vector<Setting>{Setting::Temperature, Setting::Viscosity, Setting::ParticleRadius}));
        QVERIFY(setup.Warnings.empty());

        const TrackSetup micrometres = ReadTrackTexts(texts, true, std::nan(""));
        QVERIFY(std::isnan(micrometres.PixelSizeUm));
        QCOMPARE(micrometres.Warnings.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(micrometres.Warnings[0].Worded(SettingTitle)),
                 QString("размер пикселя: координаты в файле уже в мкм, размер пикселя не нужен"));

        texts.Temperature = "293,5";
        try {
            ReadTrackTexts(texts, false, std::nan(""));
            QFAIL("a temperature that is no whole number was taken");
        } catch (const SettingsError& error) {
            QCOMPARE(error.Settings(), std::vector<Setting>{Setting::Temperature});
            QCOMPARE(QString::fromStdString(error.Reason().Worded(SettingTitle)), QString("«293,5» — не целое число"));
        }
    }

    // The five parameters name the one at fault, or the four together the model cannot take.
    void ParametersNameTheirSetting()
    {
        try {
            ReadParameterTexts(BoxTexts{"500", "0,35", "1e-3", "5", "x"});
            QFAIL("a scale that is no number was taken");
        } catch (const SettingsError& error) {
            QCOMPARE(error.Settings(), std::vector<Setting>{Setting::Scale});
            QCOMPARE(QString::fromUtf8(error.what()), QString("масштаб: «x» — не целое число"));
        }
        RenderTexts render;
        render.Beads = "+0";
        render.Drift = " -0,25";
        const RenderSettings s = ReadRenderTexts(render);
        QCOMPARE(s.Beads, 0);
        QCOMPARE(s.DriftPxPerFrame, -0.25);
    }
};

QTEST_APPLESS_MAIN(TestSettings)
#include "test_settings.moc"
