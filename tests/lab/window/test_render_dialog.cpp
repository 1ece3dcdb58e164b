// "Создать запись" as a teacher drives it: the boxes typed into, the real save dialog answered,
// the recording read back as the renderer draws those settings; a bad box warned about with
// nothing written; a cancel or a close while the recording is made leaving no file.

#include "lab/engine/experiment.h"
#include "lab/report/figures_text.h"
#include "lab/io/recording/recording.h"
#include "lab/window/render_dialog.h"
#include "platform/controls.h"
#include "results/save_dialog.h"
#include "support/real_box.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace altavan;

namespace {

// Every file in a folder, the temporary ones too.
QStringList Files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Acts on the modal window of a kind once it is up; notes a problem when none comes.
template <typename Window>
void WhenModal(const std::function<void(Window*)>& act, QStringList& problems, int tries = 500)
{
    QTimer::singleShot(10, [act, &problems, tries] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (window != nullptr && window->isVisible()) {
            act(window);
        } else if (tries > 0) {
            WhenModal<Window>(act, problems, tries - 1);
        } else {
            problems << QString("no %1 came").arg(Window::staticMetaObject.className());
        }
    });
}

// Types into a box of the dialog as a user does: the box's text selected, then the keys.
void Type(QDialog* dialog, const char* name, const QString& keys, QStringList& problems)
{
    auto* box = dialog->findChild<EditBox*>(name);
    if (box == nullptr) {
        problems << QString("no box %1").arg(name);
        return;
    }
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, keys);
}

// Answers the next save dialog: the folder, the type at `typeIndex` and the name typed, then
// Enter.
void AnswerSaveDialog(const QString& folder, int typeIndex, const QString& name, QStringList& problems)
{
    WhenModal<QFileDialog>(
        [folder, typeIndex, name, &problems](QFileDialog* dialog) {
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (types == nullptr || edit == nullptr) {
                problems << "save dialog without its boxes";
                dialog->reject();
                return;
            }
            dialog->setDirectory(folder);
            // The type chosen by keys, as a user does: the dialog then changes the name's extension.
            types->setFocus();
            while (types->currentIndex() < typeIndex) {
                QTest::keyClick(types, Qt::Key_Down);
            }
            while (types->currentIndex() > typeIndex) {
                QTest::keyClick(types, Qt::Key_Up);
            }
            if (!name.isNull()) {
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, name);
            }
            QTest::keyClick(edit, Qt::Key_Return);
        },
        problems);
}

// Clicks a button of the dialog, noting a problem when it is not there to click.
void Click(QDialog* dialog, const char* name, QStringList& problems)
{
    auto* button = dialog->findChild<QPushButton*>(name);
    if (button == nullptr || !button->isEnabled()) {
        problems << QString("button %1 not there to click").arg(name);
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

// Waits until the dialog's recording is under way: its progress moved and its files begun.
bool WaitForWriting(QDialog* dialog, const QString& folder)
{
    auto* progress = dialog->findChild<QProgressBar*>("progress");
    return QTest::qWaitFor([&] { return progress->value() > 0 && Files(folder).size() == 2; }, 30000);
}

} // namespace

class TestRenderDialog : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { SetSaveDialogHook({}); }

    // Every box typed reaches the recording: its frames are the renderer's for those settings
    // sample for sample, the truth lies beside it, and the D shown is the beads' own.
    void WritesTheRecordingTyped_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("depth");
        QTest::newRow("TIFF, a bare name") << 0 << "beads" << "beads.tif" << 16;
        QTest::newRow("video, a bare name") << 1 << "beads" << "beads.mkv" << 8;
        QTest::newRow("video, the name proposed") << 1 << QString() << "beads.mkv" << 8;
        QTest::newRow("TIFF chosen, .avi typed") << 0 << "film.avi" << "film.avi" << 8;
    }
    void WritesTheRecordingTyped()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(int, depth);
        QTemporaryDir folder;
        RenderSettings expected;
        expected.Beads = 4;
        expected.Frames = 5;
        expected.Width = 48;
        expected.Height = 32;
        expected.SpotWidthPx = 1.2;
        expected.Photons = 1500;
        expected.Background = 10;
        expected.ReadNoise = 1;
        expected.DriftPxPerFrame = -0.5;
        expected.ExposureS = 0.01;
        expected.PixelSizeUm = 0.1;
        expected.FrameIntervalS = 0.05;
        expected.DiffusionUm2PerS = ModelDiffusion(Parameters{300, 0.5, 2e-3, 5, 5}) * 1e12;
        expected.BitDepth = depth;
        expected.Seed = 17;
        const QString diffusion = QString::fromStdString(Number(expected.DiffusionUm2PerS, 4));

        QStringList problems;
        QString shownBefore;
        QString shownAfter;
        WhenModal<RenderDialog>(
            [&](RenderDialog* dialog) {
                shownBefore = dialog->findChild<QLabel*>("diffusion")->text();
                const std::pair<const char*, QString> typed[] = {
                    {"beads", "4"},          {"frames", "5"},        {"width", "48"},        {"height", "32"},
                    {"spotWidth", "1,2"},    {"photons", "1500"},    {"background", "10"},   {"readNoise", "1"},
                    {"drift", "-0,5"},       {"exposure", "0,01"},   {"pixelSize", "0,1"},   {"frameInterval", "0,05"},
                    {"temperature", "300"},  {"viscosity", "2e-3"},  {"radius", "0,5"},      {"seed", "17"},
                };
                for (const auto& [box, keys] : typed) {
                    Type(dialog, box, keys, problems);
                }
                shownAfter = dialog->findChild<QLabel*>("diffusion")->text();
                AnswerSaveDialog(folder.path(), type, name, problems);
                Click(dialog, "create", problems);
                if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 60000)) {
                    problems << "the recording did not end";
                    dialog->reject();
                }
            },
            problems);
        QString summary;
        const std::optional<QString> written = RenderDialog::Run(nullptr, &summary);
        QCOMPARE(problems, QStringList());
        QCOMPARE(shownBefore, QStringLiteral("Истинный D = 1,046 мкм²/с"));
        QCOMPARE(shownAfter, QStringLiteral("Истинный D = %1 мкм²/с").arg(diffusion));
        QVERIFY(written);
        QCOMPARE(*written, folder.filePath(file));
        QVERIFY2(summary.contains(QStringLiteral("D = %1 мкм²/с").arg(diffusion)) && summary.contains("зерно 17"),
                 qPrintable(summary));
        QCOMPARE(Files(folder.path()), (QStringList{file, file + ".truth.csv"}));

        const std::unique_ptr<RecordingReader> reader = RecordingReader::Open(written->toStdString());
        QCOMPARE(reader->Info().BitDepth, depth);
        QCOMPARE(reader->Info().Width, 48);
        QCOMPARE(reader->Info().Height, 32);
        Renderer renderer(expected);
        Frame drawn;
        Frame read;
        std::vector<TruePosition> truth;
        int frames = 0;
        while (renderer.Next(drawn, truth)) {
            QVERIFY(reader->Next(read));
            QVERIFY2(read.Pixels == drawn.Pixels, qPrintable(QString("frame %1").arg(frames)));
            ++frames;
        }
        QVERIFY(!reader->Next(read));
        QCOMPARE(frames, 5);
        QFile truthFile(folder.filePath(file + ".truth.csv"));
        QVERIFY(truthFile.open(QIODevice::ReadOnly));
        QCOMPARE(truthFile.readAll().trimmed().split('\n').size(), 1 + 4 * 5);
    }

    // The boxes take the characters of their kind only.
    void KeysFiltered_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("count") << "beads" << "-1,2x" << "12";
        // The lab's own decimals take a point as its readers do; the bead's radius, read as the main
        // program's box, takes a comma alone as that box does.
        QTest::newRow("decimal") << "spotWidth" << "1.5e-" << "1.5";
        QTest::newRow("radius") << "radius" << "0.35" << "035";
        QTest::newRow("signed") << "drift" << "-0,3e" << "-0,3";
        QTest::newRow("viscosity") << "viscosity" << "1,5e-3x" << "1,5e-3";
    }
    void KeysFiltered()
    {
        QFETCH(QString, box);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QStringList problems;
        QString shown;
        WhenModal<RenderDialog>(
            [&](RenderDialog* dialog) {
                Type(dialog, qPrintable(box), keys, problems);
                shown = dialog->findChild<EditBox*>(box)->text();
                Click(dialog, "close", problems);
            },
            problems);
        QVERIFY(!RenderDialog::Run(nullptr));
        QCOMPARE(problems, QStringList());
        QCOMPARE(shown, text);
    }

    // Enter leads from box to box, across the groups and on to "Создать…" without pressing it;
    // Enter there presses it.
    void EnterLeadsOn()
    {
        int asked = 0;
        SetSaveDialogHook([&asked](const SaveDialogRequest&) {
            ++asked;
            return SaveDialogAnswer{};
        });
        QStringList problems;
        QStringList focused;
        int askedBeforeCreate = -1;
        WhenModal<RenderDialog>(
            [&](RenderDialog* dialog) {
                for (const char* box : {"beads", "exposure", "radius", "seed"}) {
                    auto* edit = dialog->findChild<EditBox*>(box);
                    edit->setFocus(Qt::OtherFocusReason);
                    QTest::keyClick(edit, Qt::Key_Return);
                    focused << (dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString());
                }
                askedBeforeCreate = asked;
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
                Click(dialog, "close", problems);
            },
            problems);
        QVERIFY(!RenderDialog::Run(nullptr));
        QCOMPARE(problems, QStringList());
        QCOMPARE(focused, (QStringList{"frames", "pixelSize", "seed", "create"}));
        QCOMPARE(askedBeforeCreate, 0);
        QCOMPARE(asked, 1);
    }

    // A bad box: the warning names it and it gets the focus; no file is asked for or written.
    void BadBoxWarns_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("no frames") << QStringList{"frames", "0"} << "Кадров: «0» вне пределов 1 … 100000000" << "frames";
        QTest::newRow("empty width") << QStringList{"width", ""} << "Ширина кадра: значение не задано" << "width";
        QTest::newRow("frame too large") << QStringList{"width", "8000", "height", "8000"}
                                         << "Ширина кадра: кадр 8000 × 8000 — больше 33554432 пикселей" << "width";
        QTest::newRow("no spot") << QStringList{"spotWidth", "0"} << "Ширина пятна: «0» — нужно число больше нуля"
                                 << "spotWidth";
        QTest::newRow("exposure too long") << QStringList{"exposure", "0,1"}
                                           << "Экспозиция: экспозиция «0,1» с длиннее интервала между кадрами"
                                           << "exposure";
        QTest::newRow("zero viscosity") << QStringList{"viscosity", "0"}
                                        << "Вязкость среды: Вы ввели не допустимое значение!" << "viscosity";
        QTest::newRow("seed too large") << QStringList{"seed", "18446744073709551616"} << "Зерно: " << "seed";
    }
    void BadBoxWarns()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        QTemporaryDir folder;
        bool asked = false;
        SetSaveDialogHook([&asked](const SaveDialogRequest&) {
            asked = true;
            return SaveDialogAnswer{};
        });
        QStringList problems;
        std::shared_ptr<SeenBox> seen;
        QString focus;
        WhenModal<RenderDialog>(
            [&](RenderDialog* dialog) {
                for (int i = 0; i + 1 < typed.size(); i += 2) {
                    Type(dialog, qPrintable(typed[i]), typed[i + 1], problems);
                }
                // The focus elsewhere, so that the warning is what gives it to the box.
                dialog->findChild<EditBox*>("beads")->setFocus(Qt::OtherFocusReason);
                seen = AnswerNextBox(Qt::Key_Return);
                Click(dialog, "create", problems);
                focus = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
                Click(dialog, "close", problems);
            },
            problems);
        QVERIFY(!RenderDialog::Run(nullptr));
        QCOMPARE(problems, QStringList());
        QVERIFY(seen && seen->Shown);
        QVERIFY2(seen->Text.startsWith(message), qPrintable(seen->Text));
        QCOMPARE(seen->Title, QStringLiteral("Создать запись"));
        QCOMPARE(focus, focused);
        QVERIFY(!asked);
        QCOMPARE(Files(folder.path()), QStringList());
    }

    // A name of another format: the error box names it, nothing starts and nothing is written.
    void OtherFormatRefused()
    {
        QTemporaryDir folder;
        QStringList problems;
        std::shared_ptr<SeenBox> seen;
        bool idle = false;
        WhenModal<RenderDialog>(
            [&](RenderDialog* dialog) {
                AnswerSaveDialog(folder.path(), 0, "beads.png", problems);
                seen = AnswerNextBox(Qt::Key_Return);
                Click(dialog, "create", problems);
                idle = dialog->findChild<QPushButton*>("create")->isEnabled() &&
                       !dialog->findChild<QPushButton*>("cancel")->isEnabled();
                Click(dialog, "close", problems);
            },
            problems);
        QVERIFY(!RenderDialog::Run(nullptr));
        QCOMPARE(problems, QStringList());
        QVERIFY(seen && seen->Shown);
        QVERIFY2(seen->Text.contains(folder.filePath("beads.png") + "» — запись делается в .tif, .tiff, .mkv или .avi"),
                 qPrintable(seen->Text));
        QVERIFY(idle);
        QCOMPARE(Files(folder.path()), QStringList());
    }

    // "Отмена" while the recording is made stops it and leaves no file; the dialog stays for
    // another try. Closing it while a recording is made does the same.
    void CancelLeavesNoFile()
    {
        QTemporaryDir folder;
        QStringList problems;
        QStringList filesAfterCancel;
        QString statusAfterCancel;
        bool idleAfterCancel = false;
        QPointer<RenderDialog> shown;
        WhenModal<RenderDialog>(
            [&](RenderDialog* dialog) {
                shown = dialog;
                Type(dialog, "frames", "1000000", problems);
                Type(dialog, "width", "64", problems);
                Type(dialog, "height", "64", problems);
                AnswerSaveDialog(folder.path(), 0, "long", problems);
                Click(dialog, "create", problems);
                if (!WaitForWriting(dialog, folder.path())) {
                    problems << "the recording did not start";
                }
                Click(dialog, "cancel", problems);
                filesAfterCancel = Files(folder.path());
                statusAfterCancel = dialog->findChild<QLabel*>("status")->text();
                idleAfterCancel = dialog->findChild<QPushButton*>("create")->isEnabled() &&
                                  !dialog->findChild<QPushButton*>("cancel")->isEnabled() &&
                                  dialog->findChild<QProgressBar*>("progress")->value() == 0;

                // Again, into a video, and the dialog closed by Esc midway.
                AnswerSaveDialog(folder.path(), 1, "long", problems);
                Click(dialog, "create", problems);
                if (!WaitForWriting(dialog, folder.path())) {
                    problems << "the second recording did not start";
                }
                QTest::keyClick(dialog, Qt::Key_Escape);
            },
            problems);
        QVERIFY(!RenderDialog::Run(nullptr));
        QCOMPARE(problems, QStringList());
        QCOMPARE(filesAfterCancel, QStringList());
        QCOMPARE(statusAfterCancel, QStringLiteral("Запись отменена, файлы не записаны."));
        QVERIFY(idleAfterCancel);
        QCOMPARE(Files(folder.path()), QStringList());
        QVERIFY(shown.isNull());
    }
};

QTEST_MAIN(TestRenderDialog)
#include "test_render_dialog.moc"
