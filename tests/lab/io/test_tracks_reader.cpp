// Tracks files of the tools students use, small and hand-made: the layouts recognised by their
// column names in any order with extra columns, the units they state, and files refused.

#include "lab/io/tracks/tracks_reader.h"

#include <QtTest>

#include <cmath>
#include <string>

using namespace altavan;

Q_DECLARE_METATYPE(std::string)

class TestTracksReader : public QObject {
    Q_OBJECT

private slots:
    // Each layout: tracks, their points in frame order, the positions' unit and the frame
    // interval the file's own times give.
    void Layouts_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("tracks");
        QTest::addColumn<double>("secondX");
        QTest::addColumn<bool>("micrometres");
        QTest::addColumn<double>("interval");
        const double none = std::nan("");
        // The Python library's table as pandas writes it: an unnamed index, columns in its own
        // order, mass and size besides; rows grouped by frame, not by particle.
        QTest::newRow("python") << std::string(",y,x,mass,size,frame,particle\n"
                                               "0,10.5,20.25,300,1.2,0,7\n"
                                               "1,50,60,310,1.1,0,8\n"
                                               "2,11,21.5,305,1.2,1,7\n"
                                               "3,51,61,300,1.3,1,8\n"
                                               "4,12,22,301,1.2,2,7\n")
                                << int(TracksLayout::Python) << 2 << 21.5 << false << none;
        // The spot export: names, short names and units after the header, a spot with no track.
        QTest::newRow("trackmate") << std::string(
                                          "LABEL,ID,TRACK_ID,QUALITY,POSITION_X,POSITION_Y,POSITION_Z,POSITION_T,FRAME\r\n"
                                          "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame\r\n"
                                          "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame\r\n"
                                          ",,,(quality),(micron),(micron),(micron),(sec),\r\n"
                                          "ID1,1,0,5.0,1.5,2.0,0,0.05,1\r\n"
                                          "ID0,0,0,5.0,1.0,2.0,0,0.0,0\r\n"
                                          "ID9,9,,5.0,9.0,9.0,0,0.0,0\r\n"
                                          "ID2,2,1,5.0,7.0,8.0,0,0.0,0\r\n"
                                          "ID3,3,1,5.0,7.2,8.1,0,0.05,1\r\n")
                                   << int(TracksLayout::TrackMate) << 2 << 1.5 << true << 0.05;
        // Positions in nanometres: µm after reading.
        QTest::newRow("trackmate nm") << std::string("TRACK_ID,POSITION_X,POSITION_Y,FRAME\n"
                                                     "Track ID,X,Y,Frame\n"
                                                     "Track ID,X,Y,Frame\n"
                                                     ",(nm),(nm),\n"
                                                     "3,1000,0,4\n"
                                                     "3,2500,0,5\n")
                                      << int(TracksLayout::TrackMate) << 1 << 2.5 << true << none;
        // The lab's own trajectories: µm and seconds.
        QTest::newRow("lab") << std::string("particle,frame,t_s,x_um,y_um,step_um\n"
                                            "0,0,0,0,0,\n"
                                            "0,1,2,0.31,0.1,0.3257\n"
                                            "0,2,4,0.5,0.2,0.2147\n")
                             << int(TracksLayout::Lab) << 1 << 0.31 << true << 2.0;
        // The lab's columns without their times, or with times missing or too far apart to
        // subtract: the interval from the times there are, if any.
        QTest::newRow("lab without times") << std::string("particle,frame,x_um,y_um\n0,0,0,0\n0,1,0.31,0\n")
                                           << int(TracksLayout::Lab) << 1 << 0.31 << true << none;
        QTest::newRow("lab with a time missing") << std::string("particle,frame,t_s,x_um,y_um\n0,0,0,0,0\n0,1,0.05,0.31,0\n"
                                                                "0,2,,0.5,0\n0,3,0.15,0.6,0\n")
                                                 << int(TracksLayout::Lab) << 1 << 0.31 << true << 0.05;
        QTest::newRow("lab with times beyond any step") << std::string("particle,frame,t_s,x_um,y_um\n0,0,-1e308,0,0\n"
                                                                       "0,1,1e308,0.31,0\n")
                                                        << int(TracksLayout::Lab) << 1 << 0.31 << true << none;
        // Semicolons between fields and decimal commas, as a spreadsheet saves in Russian.
        QTest::newRow("semicolons") << std::string("particle;frame;x;y\n1;0;1,5;2\n1;1;2,5;3\n")
                                    << int(TracksLayout::Python) << 1 << 2.5 << false << none;
    }
    void Layouts()
    {
        QFETCH(std::string, text);
        QFETCH(int, layout);
        QFETCH(int, tracks);
        QFETCH(double, secondX);
        QFETCH(bool, micrometres);
        QFETCH(double, interval);
        const TracksFile file = ParseTracks(text, "tracks.csv");
        QCOMPARE(int(file.Layout), layout);
        QCOMPARE(int(file.Tracks.size()), tracks);
        const Track& first = file.Tracks[0];
        QVERIFY(first.Points.size() >= 2);
        QCOMPARE(first.Points[1].Frame, first.Points[0].Frame + 1);
        QCOMPARE(first.Points[1].XUm, secondX);
        QCOMPARE(file.InMicrometres, micrometres);
        QCOMPARE(std::isnan(file.FrameIntervalS), std::isnan(interval));
        if (!std::isnan(interval)) {
            QVERIFY(std::fabs(file.FrameIntervalS - interval) < 1e-12);
        }
        QVERIFY(!file.ProgramModel);
    }

    // The unlinked spot of the spot export is counted and left out.
    void UnlinkedSpotsLeftOut()
    {
        const TracksFile file = ParseTracks("TRACK_ID,POSITION_X,POSITION_Y,FRAME\n0,1,1,0\nNone,5,5,0\n0,2,2,1\n", "s.csv");
        QCOMPARE(file.Unlinked, int64_t(1));
        QCOMPARE(int(file.Tracks.size()), 1);
        QVERIFY(!file.InMicrometres);
    }

    // The main program's walk: whole-pixel steps take a handful of lengths; a Brownian walk's
    // lengths are all different.
    void ProgramModelRecognised()
    {
        std::string program = "particle,frame,t_s,x_um,y_um,step_um\n0,0,0,0,0,\n";
        std::string brownian = program;
        const char* lengths[] = {"0.35", "0.7", "1.05", "1.4"};
        for (int i = 1; i <= 20; ++i) {
            program += "0," + std::to_string(i) + "," + std::to_string(i) + ",0,0," + lengths[i % 4] + "\n";
            brownian += "0," + std::to_string(i) + "," + std::to_string(i) + ",0,0,0." + std::to_string(100 + 37 * i) + "\n";
        }
        const TracksFile file = ParseTracks(program, "p.csv");
        QVERIFY(file.ProgramModel);
        QCOMPARE(file.DistinctSteps, int64_t(4));
        QVERIFY(!ParseTracks(brownian, "b.csv").ProgramModel);
    }

    // Files that are not tracks, or broken ones: refused with the file's name and the reason.
    void Refused_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << std::string("\n\n") << "файл пуст";
        QTest::newRow("binary") << std::string("PK\x03\x04\0\0x,y", 9) << "двоичные";
        QTest::newRow("a saved table") << std::string("Таблица 1.\nЗначения перемещения частицы\n") << "нет нужных столбцов";
        QTest::newRow("a letter in x") << std::string("x,y,frame,particle\n1,2,0,1\nabc,2,1,1\n") << "строка 3: «abc» — не координата x";
        QTest::newRow("half frame") << std::string("x,y,frame,particle\n1,2,0.5,1\n") << "не номер кадра";
        QTest::newRow("short row") << std::string("x,y,frame,particle\n1,2\n") << "столбцов 2";
        QTest::newRow("frame twice") << std::string("x,y,frame,particle\n1,2,0,a\n1,2,0,a\n") << "кадр 0 встречается дважды";
        QTest::newRow("header only") << std::string("x,y,frame,particle\n") << "нет ни одной точки";
        QTest::newRow("uneven times") << std::string("particle,frame,t_s,x_um,y_um\n0,0,0,0,0\n0,1,1,0,0\n0,2,3,0,0\n")
                                      << "непостоянно";
    }
    void Refused()
    {
        QFETCH(std::string, text);
        QFETCH(QString, reason);
        try {
            ParseTracks(text, "beads.csv");
            QFAIL("accepted");
        } catch (const TracksError& error) {
            const QString message = QString::fromStdString(error.what());
            QVERIFY2(message.startsWith("beads.csv: "), qPrintable(message));
            QVERIFY2(message.contains(reason), qPrintable(message));
        }
    }
};

QTEST_APPLESS_MAIN(TestTracksReader)
#include "test_tracks_reader.moc"
