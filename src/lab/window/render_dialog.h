#pragma once

#include "lab/jobs/background_job.h"
#include "lab/settings/render_settings.h"
#include "lab/window/job_poll.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

QT_BEGIN_NAMESPACE
class QLabel;
class QProgressBar;
class QPushButton;
QT_END_NAMESPACE

namespace altavan {

class EditBox;

// "Создать запись": a synthetic recording of beads whose truth is known, so that a class can
// practise on it: the renderer's settings in boxes, the file chosen in the save dialog, the
// recording made on a thread of its own with its progress and "Отмена".
class RenderDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally; the path of the recording once one is written, empty when the
    // dialog is closed without one. `summary`, when given, receives what was written with the
    // beads' true D, for the window's status line.
    static std::optional<QString> Run(QWidget* parent, QString* summary = nullptr);
    // Stops a recording being made; it leaves no file.
    ~RenderDialog() override;
    // Closing (Esc, the window's close button, "Закрыть") first stops a recording being made.
    void reject() override;

private:
    explicit RenderDialog(QWidget* parent);

    // Builds the boxes with their defaults, key filters and Enter's order, and the buttons.
    void BuildLayout();
    // Shows the D that T, η and a give, or a dash while they are not numbers the lab takes.
    void ShowDiffusion();
    // The button handlers.
    void CreateClick();
    void CancelClick();
    // The poll's look at the recording being made: its progress, and its end.
    void PollRender();
    // Stops the recording being made and waits for its thread; nothing is left behind.
    void StopRender();
    // The recording the boxes ask for; a bad box gets a warning naming it and the focus, and the
    // answer is empty.
    std::optional<RenderSettings> ReadSettings();
    // The texts of T, a and η, with the lab's interval and scale.
    BoxTexts BeadTexts() const;
    // Shows the warning of a settings error, naming its box, and gives that box the focus.
    void WarnAboutBox(const SettingsError& error);
    // Enables the controls for idle or making a recording.
    void SetRunning(bool running);

    EditBox* BeadsBox = nullptr;
    EditBox* FramesBox = nullptr;
    EditBox* WidthBox = nullptr;
    EditBox* HeightBox = nullptr;
    EditBox* SpotWidthBox = nullptr;
    EditBox* PhotonsBox = nullptr;
    EditBox* BackgroundBox = nullptr;
    EditBox* ReadNoiseBox = nullptr;
    EditBox* DriftBox = nullptr;
    EditBox* ExposureBox = nullptr;
    EditBox* PixelSizeBox = nullptr;
    EditBox* FrameIntervalBox = nullptr;
    EditBox* TemperatureBox = nullptr;
    EditBox* ViscosityBox = nullptr;
    EditBox* RadiusBox = nullptr;
    EditBox* SeedBox = nullptr;
    // Every box with the name its messages give it, in Enter's order.
    std::vector<std::pair<Setting, EditBox*>> Boxes;
    QLabel* Diffusion = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* Status = nullptr;
    QPushButton* CreateButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* CloseButton = nullptr;

    // The recording being made: the job (false once cancelled) with what it was asked.
    struct Rendering {
        RenderSettings Settings;
        std::string Path;
        std::unique_ptr<BackgroundJob<bool>> Job;
    };
    std::optional<Rendering> Running;
    JobPoll Poll;
    // The last file chosen, and the recording written with its summary.
    QString LastPath;
    QString Written;
    QString Summary;
};

} // namespace altavan
