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

// A recording of five blank frames: no bead, so no track. It may not say how long it is.
class BlankRecording : public RecordingReader {
public:
    explicit BlankRecording(bool saysLength = true)
    {
        Shape.Width = 32;
        Shape.Height = 32;
        Shape.Frames = saysLength ? Length : -1;
    }
    const RecordingInfo& Info() const override { return Shape; }
    bool Next(Frame& frame) override
    {
        if (Given == Length) {
            return false;
        }
        frame = Frame{Given++, Shape.Width, Shape.Height, 16, std::vector<uint16_t>(32 * 32, 100)};
        return true;
    }

private:
    static constexpr int64_t Length = 5;
    RecordingInfo Shape;
    int64_t Given = 0;
};

// What the locating reader makes of the part's texts: "first … last X,Y,W,H", or the error as
// the command line words it.
QString Part(const QString& first, const QString& last, const QString& roi)
{
    LocatingTexts texts;
    const auto given = [](const QString& text) {
        return text == "-" ? std::nullopt : std::optional<std::string>(text.toStdString());
    };
    texts.FirstFrame = given(first);
    texts.LastFrame = given(last);
    texts.Roi = given(roi);
    try {
        const RecordingPart part = ReadLocatingTexts(texts).Part;
        const std::optional<PixelRegion>& r = part.Region;
        return QString("%1 … %2 %3")
            .arg(part.FirstFrame)
            .arg(part.LastFrame ? QString::number(*part.LastFrame) : "end")
            .arg(r ? QString("%1,%2,%3,%4").arg(r->X).arg(r->Y).arg(r->Width).arg(r->Height) : "whole");
    } catch (const SettingsError& error) {
        return QString::fromStdString(error.Worded(OptionName));
    }
}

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

    // The beads' contrast and the colour channel by their words, blanks around them allowed;
    // absent, auto and luma; anything else refused with the words listed.
    void ContrastAndChannelWords_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        QTest::newRow("contrast absent") << Setting::Contrast << QString() << "auto luma";
        QTest::newRow("auto") << Setting::Contrast << "auto" << "auto luma";
        QTest::newRow("bright") << Setting::Contrast << "bright" << "bright luma";
        QTest::newRow("dark, blanks") << Setting::Contrast << " dark " << "dark luma";
        QTest::newRow("contrast in Russian")
            << Setting::Contrast << "тёмные" << "--contrast: «тёмные» — нужно одно из: auto, bright, dark";
        QTest::newRow("contrast empty") << Setting::Contrast << "" << "--contrast: значение не задано";
        QTest::newRow("red") << Setting::Channel << "red" << "auto red";
        QTest::newRow("green") << Setting::Channel << "green" << "auto green";
        QTest::newRow("blue") << Setting::Channel << "blue" << "auto blue";
        QTest::newRow("luma") << Setting::Channel << "luma" << "auto luma";
        QTest::newRow("alpha") << Setting::Channel << "alpha"
                               << "--channel: «alpha» — нужно одно из: luma, red, green, blue";
    }
    void ContrastAndChannelWords()
    {
        QFETCH(Setting, setting);
        QFETCH(QString, text);
        QFETCH(QString, read);
        LocatingTexts texts;
        if (!text.isNull()) {
            (setting == Setting::Contrast ? texts.Contrast : texts.Channel) = text.toStdString();
        }
        QString got;
        try {
            const LocatingSetup setup = ReadLocatingTexts(texts);
            const char* const channels[] = {"luma", "red", "green", "blue"};
            got = QString(!setup.Contrast                        ? "auto"
                          : *setup.Contrast == BeadContrast::Dark ? "dark"
                                                                  : "bright") +
                  " " + channels[int(setup.Channel)];
        } catch (const SettingsError& error) {
            got = QString::fromStdString(error.Worded(OptionName));
        }
        QCOMPARE(got, read);
    }

    // The frames and the region of a recording to analyse: "-" for a text not given.
    void PartTexts_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("roi");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("none") << "-" << "-" << "-" << "0 … end whole";
        QTest::newRow("one frame") << "7" << "7" << "-" << "7 … 7 whole";
        QTest::newRow("blanks in the region") << "-" << "3" << " 10, 20 ,100,80 " << "0 … 3 10,20,100,80";
        QTest::newRow("last before first") << "5" << "4" << "-"
                                           << "--first-frame, --last-frame: последний кадр 4 раньше первого 5";
        QTest::newRow("negative last") << "-" << "-1" << "-"
                                                       << "--last-frame: «-1» вне пределов 0 … 999999999999";
        QTest::newRow("frame with a mark") << "1,5" << "-" << "-" << "--first-frame: «1,5» — не целое число";
        QTest::newRow("zero width") << "-" << "-" << "0,0,0,5"
                                    << "--roi: «0,0,0,5» — ширина и высота области не меньше 1 пикселя";
        QTest::newRow("left of the frame") << "-" << "-" << "-1,0,5,5"
                                           << "--roi: «-1,0,5,5» — угол области левее или выше кадра: X и Y от 0";
        const QString form = " — нужно X,Y,W,H: левый верхний угол, ширина и высота в пикселях, целые числа через "
                             "запятую, например 10,20,100,80";
        QTest::newRow("three numbers") << "-" << "-" << "1,2,3" << "--roi: «1,2,3»" + form;
        QTest::newRow("five numbers") << "-" << "-" << "1,2,3,4,5" << "--roi: «1,2,3,4,5»" + form;
        QTest::newRow("size as WxH") << "-" << "-" << "1,2,30x40" << "--roi: «1,2,30x40»" + form;
        QTest::newRow("a decimal") << "-" << "-" << "1,2,3.5,4" << "--roi: «1,2,3.5,4»" + form;
        QTest::newRow("empty part") << "-" << "-" << "1,,3,4" << "--roi: «1,,3,4»" + form;
    }
    void PartTexts()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, roi);
        QFETCH(QString, outcome);
        QCOMPARE(Part(first, last, roi), outcome);
    }

    // A part beyond a recording is named by the setting at fault in each interface: before any
    // frame is read where the recording says its length or size, once it ends where it does not.
    void PartBeyondTheRecording_data()
    {
        QTest::addColumn<bool>("saysLength");
        QTest::addColumn<qlonglong>("first");
        QTest::addColumn<qlonglong>("last");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("boxes");
        const QString five = " нет: в записи всего 5 кадров, номера 0 … 4";
        QTest::newRow("first, length said") << true << 5LL << -1LL << "" << "--first-frame: кадра 5" + five
                                            << "С этого кадра: кадра 5" + five;
        QTest::newRow("first, length found") << false << 7LL << -1LL << "" << "--first-frame: кадра 7" + five
                                             << "С этого кадра: кадра 7" + five;
        QTest::newRow("last, length said") << true << 0LL << 5LL << "" << "--last-frame: кадра 5" + five
                                           << "По этот кадр: кадра 5" + five;
        QTest::newRow("last, length found") << false << 2LL << 9LL << "" << "--last-frame: кадра 9" + five
                                            << "По этот кадр: кадра 9" + five;
        const QString outside = "область 30,0,3,32 выходит за кадр 32 × 32 пикселей (нужно X + W ≤ 32, Y + H ≤ 32)";
        QTest::newRow("region one pixel too wide") << true << 0LL << -1LL << "30,0,3,32" << "--roi: " + outside
                                                   << "Область кадра: " + outside;
    }
    void PartBeyondTheRecording()
    {
        QFETCH(bool, saysLength);
        QFETCH(qlonglong, first);
        QFETCH(qlonglong, last);
        QFETCH(QString, region);
        QFETCH(QString, options);
        QFETCH(QString, boxes);
        const auto analyse = [&] {
            BlankRecording recording(saysLength);
            RecordingAnalysisSettings settings;
            settings.Locate.MinMass = 1000;
            settings.PixelSizeUm = 0.1;
            settings.Tracks.FrameIntervalS = 0.1;
            settings.Part.FirstFrame = first;
            settings.Part.LastFrame = last < 0 ? std::nullopt : std::optional<int64_t>(last);
            if (!region.isEmpty()) {
                const QStringList n = region.split(',');
                settings.Part.Region = PixelRegion{n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()};
            }
            AnalyseRecordingFrames(recording, "blank.tif", settings, [](int64_t) {}, std::atomic<bool>(false));
        };
        QCOMPARE(Worded(analyse, OptionName), options);
        QCOMPARE(Worded(analyse, TrackBoxName), boxes);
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
