#pragma once

#include "platform/controls.h"
#include "app/form1.h"
#include "help/form2.h"
#include "help/form3.h"

#include "support/box_recorder.h"
#include "support/seeds.h"

#include <QStringList>
#include <QTest>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace altavan {

// Texts the main window shows: the start button's two captions and the two warnings of a press.
inline const QString Build = QStringLiteral("Построить");
inline const QString Stop = QStringLiteral("Стоп");
inline const QString EmptyBoxText = QStringLiteral("Проверьте, правильно ли вы ввели данные?");
inline const QString ZeroBoxText = QStringLiteral("Вы ввели не допустимое значение! Попробуйте еще раз.");

// The text a box shows for a program text: one paragraph per carriage return.
inline QString Shown(const std::string& text)
{
    return QString::fromStdString(text).replace('\r', '\n');
}

// How MainWindowFixture::Open builds the windows; combine with |.
enum MainWindowOption : unsigned {
    // The About and Instructions windows too, as the program builds them.
    HelpWindows = 1u << 0,
    // The run re-seeds with CountingGenerator.
    CountingSeeds = 1u << 1,
    // Wait until the window is on the screen, not until it is active: on a real X server with no
    // window manager nothing activates it.
    ExposedIsEnough = 1u << 2,
    // Not shown at all.
    Hidden = 1u << 3,
};

// The main window of a test, built and removed as the program does, with its message boxes
// noted instead of shown; a test class derives from it (after QObject) or holds one.
class MainWindowFixture {
public:
    // The main window while open.
    TForm1* Form = nullptr;
    // The message boxes while open.
    BoxRecorder Boxes;
    // The length in ms of every pause since RecordPauses, oldest first.
    std::vector<int64_t> Pauses;
    // What happens at each recorded pause, inside the run, after the pause is noted.
    std::function<void()> OnPause;

    ~MainWindowFixture() { Close(); }

    // Builds the windows `options` ask for, records the boxes and shows the main window,
    // waiting until it is active; call through QVERIFY.
    bool Open(unsigned options = 0)
    {
        Close();
        Boxes.Install();
        Form = new TForm1;
        if (options & HelpWindows) {
            new TForm2;
            new TForm3;
            OwnsHelpWindows = true;
        }
        if (options & CountingSeeds)
            Form->Simulation.Generator() = CountingGenerator();
        if (options & Hidden)
            return true;
        Form->show();
        return options & ExposedIsEnough ? QTest::qWaitForWindowExposed(Form) : QTest::qWaitForWindowActive(Form);
    }

    // Ends any run, deletes the windows Open built and shows real boxes again.
    void Close()
    {
        if (Form != nullptr) {
            Form->SetRunning(false);
            if (OwnsHelpWindows) {
                delete Form3;
                delete Form2;
            }
            delete Form;
            Form = nullptr;
            OwnsHelpWindows = false;
            Boxes.Remove();
        }
        Pauses.clear();
        OnPause = nullptr;
    }

    // Replaces the run's real pauses: each is noted in Pauses and runs OnPause. A run still
    // going after `limit` pauses is ended, so that one a test forgot to stop cannot go on for ever.
    void RecordPauses(size_t limit = 1000)
    {
        Pauses.clear();
        Form->PauseHook = [this, limit](int64_t ms) {
            Pauses.push_back(ms);
            if (OnPause)
                OnPause();
            if (Pauses.size() > limit)
                Form->SetRunning(false);
        };
    }

    // At the recorded pause after `moves` moves (0: the start pause), `action` runs inside the run.
    void At(size_t moves, const std::function<void()>& action)
    {
        OnPause = [this, moves, action] {
            if (Pauses.size() == moves + 1)
                action();
        };
    }

    // Puts the five texts into the parameter boxes Edit1 to Edit5.
    void SetTexts(const QStringList& texts)
    {
        EditBox* boxes[] = {Form->Edit1, Form->Edit2, Form->Edit3, Form->Edit4, Form->Edit5};
        for (int i = 0; i < 5; ++i)
            boxes[i]->setText(texts[i]);
    }

private:
    bool OwnsHelpWindows = false;
};

} // namespace altavan
