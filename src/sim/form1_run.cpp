#include "platform/controls.h"
#include "app/form1.h"
#include "platform/convert.h"
#include "platform/messagebox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace altavan {

namespace {

// The pause between drawing the start position and the first move.
constexpr int64_t StartPauseMs = 500;
// Each second of the registration interval is shown for half a second.
constexpr int64_t PauseMsPerSecond = 500;
// Exit code of a pause whose time is up; clearing Running or leaving the program gives another.
constexpr int PauseDone = 0;
constexpr int PauseCut = 1;

} // namespace

bool TForm1::IsRunning() const
{
    return Simulation.IsRunning();
}

void TForm1::SetRunning(bool running)
{
    Simulation.SetRunning(running);
    if (!running) {
        // A run nested in another's pause stops both, so every waiting pause ends.
        for (QEventLoop* pause : ActivePauses)
            pause->exit(PauseCut);
    }
}

void TForm1::Button1Click()
{
    switch (Run::Check(ParameterTexts())) {
    case Warning::EmptyBox:
        ShowWarning(this, QStringLiteral("Проверьте, правильно ли вы ввели данные?"));
        return;
    case Warning::ZeroValue:
        ShowWarning(this, QStringLiteral("Вы ввели не допустимое значение! Попробуйте еще раз."));
        return;
    case Warning::None:
        break;
    }
    if (IsRunning()) {
        SetRunning(false);
        Button1->setText(QStringLiteral("Построить"));
        Edit1->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        RunLoop();
    } catch (...) {
        // A failed start or run goes back to idle; the fields stay as the error left them.
        SetRunning(false);
        Button1->setText(QStringLiteral("Построить"));
        RefreshFields();
        throw;
    }
}

void TForm1::ReadParameters()
{
    Simulation.ReadParameters(ParameterTexts(), DecimalSeparator());
}

BoxTexts TForm1::ParameterTexts() const
{
    return {Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString(),
            Edit4->text().toStdString(), Edit5->text().toStdString()};
}

void TForm1::ClearFields()
{
    Simulation.Drawing().ClearFields();
    RefreshFields();
}

void TForm1::DrawGrid()
{
    Simulation.Drawing().DrawGrid();
    RefreshFields();
}

void TForm1::Button3Click()
{
    SetRunning(false);
    Button1->setText(QStringLiteral("Построить"));
    ShowCounter(0);
    ClearFields();
    DrawGrid();
}

void TForm1::RunLoop()
{
    ResetValueLines();
    ShowCounter(0);
    Button1->setText(QStringLiteral("Стоп"));
    Simulation.Begin();
    ReadParameters();
    Simulation.PlaceParticle();
    ShowCounter(Simulation.MoveCount());
    RefreshFields();
    // The window keeps painting during the start pause, but clicks and keys wait for the first
    // move's dispatch: whatever the user does then, the run makes its first move and shows it.
    Pause(StartPauseMs, QEventLoop::ExcludeUserInputEvents);
    Simulation.BeginMoves();
    const int64_t stepPause = int64_t(Simulation.Params().Interval) * PauseMsPerSecond;
    while (IsRunning()) {
        ShowCounter(Simulation.MoveCount());
        Simulation.Iterate(DecimalSeparator());
        RefreshFields();
        Pause(stepPause);
        QCoreApplication::processEvents();
        ShowTable();
    }
}

void TForm1::Pause(int64_t ms, QEventLoop::ProcessEventsFlags flags)
{
    if (PauseHook) {
        PauseHook(ms);
        return;
    }
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(PauseDone); });
    ActivePauses.push_back(&loop);
    // A timer waits at most INT_MAX ms, so a long pause is waited for in pieces.
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    int code = PauseDone;
    while (code == PauseDone && !deadline.hasExpired()) {
        timer.start(static_cast<int>(std::min<int64_t>(deadline.remainingTime(), INT_MAX)));
        code = loop.exec(flags);
    }
    ActivePauses.erase(std::find(ActivePauses.begin(), ActivePauses.end(), &loop));
}

void TForm1::ShowCounter(int32_t value)
{
    Label15->setText(QString::fromStdString(IntToStr(value)));
    Label15->adjustSize();
}

} // namespace altavan
