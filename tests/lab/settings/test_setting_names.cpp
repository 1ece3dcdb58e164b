// One reader of the settings' texts for both interfaces, each naming the settings its own way:
// the command line by its options, the window by its boxes, and the window never by an option.

#include "lab/cli/setting_names.h"
#include "lab/io/tracks/tracks_reader.h"
#include "lab/jobs/recording_analysis.h"
#include "lab/settings/locating_settings.h"
#include "lab/settings/tracks_settings.h"
#include "lab/window/setting_names.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <string>

using namespace altavan;

Q_DECLARE_METATYPE(altavan::Setting)

namespace {

// What the locating reader gives for one text: the value read, or the error worded with `names`.
QString Locating(Setting setting, const std::string& text, SettingNames names)
{
    LocatingTexts texts;
    std::optional<std::string>* slot = setting == Setting::Diameter      ? &texts.Diameter
                                       : setting == Setting::MinMass     ? &texts.MinMass
                                       : setting == Setting::SearchRange ? &texts.SearchRange
                                       : setting == Setting::Memory      ? &texts.Memory
                                                                         : &texts.MinLength;
    *slot = text;
    try {
        const LocatingSetup setup = ReadLocatingTexts(texts);
        if (setting == Setting::SearchRange && setup.AutoSearchRange) {
            return QStringLiteral("авто");
        }
        const double value = setting == Setting::Diameter      ? setup.Locate.Diameter
                             : setting == Setting::MinMass     ? setup.Locate.MinMass
                             : setting == Setting::SearchRange ? setup.Link.SearchRange
                             : setting == Setting::Memory      ? setup.Link.Memory
                                                               : setup.Link.MinLength;
        return QString::number(value);
    } catch (const SettingsError& error) {
        return QString::fromStdString(error.Worded(names));
    }
}

// The message of the NamingError `raise` throws, worded with `names`.
QString Worded(const std::function<void()>& raise, SettingNames names)
{
    try {
        raise();
    } catch (const NamingError& error) {
        return QString::fromStdString(error.Worded(names));
    }
    return QString();
}

// A recording of blank frames: no bead, so no track.
class BlankRecording : public RecordingReader {
public:
    BlankRecording()
    {
        Shape.Width = 32;
        Shape.Height = 32;
        Shape.Frames = 5;
    }
    const RecordingInfo& Info() const override { return Shape; }
    bool Next(Frame& frame) override
    {
        if (Given == Shape.Frames) {
            return false;
        }
        frame = Frame{Given++, Shape.Width, Shape.Height, 16, std::vector<uint16_t>(32 * 32, 100)};
        return true;
    }

private:
    RecordingInfo Shape;
    int64_t Given = 0;
};

} // namespace

class TestSettingNames : public QObject {
    Q_OBJECT

private slots:
    // Every setting has a name in each interface; the window's are never options.
    void EveryTableNamesEverySetting()
    {
        for (int i = 0; i < SettingCount; ++i) {
            const auto setting = Setting(i);
            const QString option = QString::fromStdString(OptionName(setting));
            QVERIFY2(option.startsWith("--") && option.size() > 2, qPrintable(QString::number(i)));
            for (const SettingNames window : {BoxName, TrackBoxName}) {
                const QString box = QString::fromStdString(window(setting));
                QVERIFY2(!box.isEmpty() && !box.contains("--"), qPrintable(box));
            }
        }
    }

    // The texts through the one reader of locating and linking: the same outcome, each
    // interface naming the setting its own way.
    void LocatingSideBySide_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("boxes");
        QTest::newRow("empty") << Setting::SearchRange << ""
                               << "--search-range: значение не задано" << "Дальность поиска: значение не задано";
        QTest::newRow("blanks only") << Setting::MinMass << " "
                                     << "--min-mass: значение не задано" << "Минимальная яркость: значение не задано";
        QTest::newRow("plus") << Setting::SearchRange << "+0,5" << "0.5" << "0.5";
        QTest::newRow("blank before") << Setting::SearchRange << " 0,5" << "0.5" << "0.5";
        QTest::newRow("comma") << Setting::SearchRange << "0,5" << "0.5" << "0.5";
        QTest::newRow("zero range") << Setting::SearchRange << "0" << "--search-range: «0» — нужно число больше нуля"
                                    << "Дальность поиска: «0» — нужно число больше нуля";
        // The search range found from the steps, by either word in any case.
        QTest::newRow("auto") << Setting::SearchRange << "auto" << "авто" << "авто";
        QTest::newRow("АВТО with blanks") << Setting::SearchRange << " АВТО " << "авто" << "авто";
        QTest::newRow("Авто") << Setting::SearchRange << "Авто" << "авто" << "авто";
        QTest::newRow("another word") << Setting::SearchRange << "автомат" << "--search-range: «автомат» — не число"
                                      << "Дальность поиска: «автомат» — не число";
        QTest::newRow("even diameter")
            << Setting::Diameter << "10" << "--diameter: «10» — нужно нечётное число пикселей, не меньше 3"
            << "Диаметр: «10» — нужно нечётное число пикселей, не меньше 3";
        QTest::newRow("diameter too large") << Setting::Diameter << "1003" << "--diameter: «1003» вне пределов 1 … 1001"
                                            << "Диаметр: «1003» вне пределов 1 … 1001";
        QTest::newRow("odd diameter with a plus") << Setting::Diameter << "+9" << "9" << "9";
        QTest::newRow("memory 0") << Setting::Memory << "0" << "0" << "0";
        QTest::newRow("memory below 0") << Setting::Memory << "-1" << "--memory: «-1» вне пределов 0 … 1000"
                                        << "Пропуск кадров: «-1» вне пределов 0 … 1000";
        QTest::newRow("min length 0") << Setting::MinLength << "0" << "--min-length: «0» вне пределов 1 … 100000000"
                                      << "Минимальная длина: «0» вне пределов 1 … 100000000";
        QTest::newRow("min mass 0") << Setting::MinMass << "0" << "0" << "0";
    }
    void LocatingSideBySide()
    {
        QFETCH(Setting, setting);
        QFETCH(QString, text);
        QFETCH(QString, options);
        QFETCH(QString, boxes);
        QCOMPARE(Locating(setting, text.toStdString(), OptionName), options);
        QCOMPARE(Locating(setting, text.toStdString(), TrackBoxName), boxes);
    }

    // An absent text is the default, and no minimum mass or search range is the automatic one.
    void LocatingDefaults()
    {
        const LocatingSetup setup = ReadLocatingTexts({});
        QCOMPARE(setup.Locate.Diameter, LocateSettings{}.Diameter);
        QCOMPARE(setup.Link.SearchRange, LinkSettings{}.SearchRange);
        QCOMPARE(setup.Link.Memory, LinkSettings{}.Memory);
        QCOMPARE(setup.Link.MinLength, LinkSettings{}.MinLength);
        QVERIFY(setup.AutoMinMass);
        QVERIFY(setup.AutoSearchRange);
        LocatingTexts texts;
        texts.MinMass = "250";
        texts.SearchRange = "4";
        QVERIFY(!ReadLocatingTexts(texts).AutoMinMass);
        QVERIFY(!ReadLocatingTexts(texts).AutoSearchRange);
    }

    // Errors that name another setting than the one at fault, from the settings, the tracks
    // reader and the recording's analysis: the command line keeps its texts, the window names
    // its boxes and no option.
    void OtherSettingsNamed()
    {
        TrackTexts tolerance;
        tolerance.PixelSize = "0,1";
        tolerance.FrameInterval = "0,1";
        tolerance.RadiusTolerance = "0,01";
        const auto noRadius = [&] { ReadTrackTexts(tolerance, false, std::nan("")); };
        QCOMPARE(Worded(noRadius, OptionName), QString("--radius-tolerance: нужен и сам радиус, --radius"));
        QCOMPARE(Worded(noRadius, TrackBoxName), QString("Допуск радиуса: нужен и сам радиус, Радиус шариков"));

        const auto uneven = [] {
            ParseTracks("particle,frame,t_s,x_um,y_um\n0,0,0,0,0\n0,1,1,0,0\n0,2,3,0,0\n", "beads.csv");
        };
        const QString times = "beads.csv: время между соседними кадрами непостоянно (от 1 до 2 с); укажите ";
        QCOMPARE(Worded(uneven, OptionName), times + "--frame-interval");
        QCOMPARE(Worded(uneven, TrackBoxName), times + "Интервал между кадрами");

        const auto noTracks = [] {
            BlankRecording recording;
            RecordingAnalysisSettings settings;
            settings.Locate.MinMass = 1000;
            settings.PixelSizeUm = 0.1;
            settings.Tracks.FrameIntervalS = 0.1;
            AnalyseRecordingFrames(recording, "blank.tif", settings, [](int64_t) {}, std::atomic<bool>(false));
        };
        const QString found = "blank.tif: найдено бусин 0 на 5 кадрах, но ни один трек не дал двух смещений подряд — D "
                              "не оценить ";
        QCOMPARE(Worded(noTracks, OptionName), found + "(--diameter, --min-mass, --search-range)");
        QCOMPARE(Worded(noTracks, TrackBoxName), found + "(Диаметр, Минимальная яркость, Дальность поиска)");
    }
};

QTEST_APPLESS_MAIN(TestSettingNames)
#include "test_setting_names.moc"
