#include "lab/window/render_dialog.h"

#include "lab/engine/experiment.h"
#include "lab/report/figures_text.h"
#include "lab/jobs/recording_render.h"
#include "lab/window/box_keys.h"
#include "lab/window/setting_names.h"
#include "platform/controls.h"
#include "platform/guard.h"
#include "platform/messagebox.h"
#include "results/save_dialog.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <thread>

namespace altavan {

namespace {

// How often the dialog looks at a recording being made, in ms.
constexpr int PollMs = 50;

// What each kind of box lets through besides backspace, as the lab window's boxes of that kind.
constexpr const char* Digits = "0123456789";
constexpr const char* Decimal = "0123456789,";
constexpr const char* Signed = "0123456789,-";
constexpr const char* Exponent = "0123456789,-e";


const QString TiffFilter = QStringLiteral("Стопка TIFF, 16 бит (*.tif *.tiff)");
const QString VideoFilter = QStringLiteral("Видео FFV1 без потерь, 8 бит (*.mkv *.avi)");

} // namespace

// Shared by the dialog and the thread; the dialog waits for the thread before letting it go.
struct RenderDialog::Rendering {
    RenderSettings Settings;
    std::string Path;
    std::atomic<int64_t> Done{0};
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> Finished{false};
    // Set by the thread before Finished; false only when cancelled.
    bool Written = false;
    std::exception_ptr Error;
    std::thread Thread;
};

std::optional<QString> RenderDialog::Run(QWidget* parent, QString* summary)
{
    RenderDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    if (summary != nullptr) {
        *summary = dialog.Summary;
    }
    return dialog.Written;
}

RenderDialog::RenderDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("renderDialog"));
    setWindowTitle(QStringLiteral("Создать запись"));
    BuildLayout();
    Poll.setInterval(PollMs);
    connect(&Poll, &QTimer::timeout, this, [this] { Guard([this] { PollRender(); }); });
    SetRunning(false);
    ShowDiffusion();
    BeadsBox->setFocus(Qt::OtherFocusReason);
}

RenderDialog::~RenderDialog()
{
    StopRender();
}

void RenderDialog::BuildLayout()
{
    const auto makeButton = [this](const QString& name, const QString& caption) {
        auto* button = new PushButton(caption, this);
        button->setObjectName(name);
        button->setFont(TimesFont(17, true, true));
        return button;
    };
    CreateButton = makeButton(QStringLiteral("create"), QStringLiteral("Создать…"));
    CancelButton = makeButton(QStringLiteral("cancel"), QStringLiteral("Отмена"));
    CloseButton = makeButton(QStringLiteral("close"), QStringLiteral("Закрыть"));

    const auto addBox = [this](QFormLayout* form, const QString& object, const QString& label, const std::string& name,
                               const char* accepted, const QString& text, const QString& hint) {
        auto* box = new EditBox(this);
        box->setObjectName(object);
        box->setFont(TimesFont(15, false, false));
        box->setText(text);
        box->setToolTip(hint);
        box->setFixedWidth(150);
        const std::size_t index = Boxes.size();
        FilterKeys(box, accepted, [this, index] {
            // Enter leads from box to box and on to "Создать…".
            QWidget* next = index + 1 < Boxes.size() ? static_cast<QWidget*>(Boxes[index + 1].second) : CreateButton;
            next->setFocus(Qt::OtherFocusReason);
        });
        auto* caption = new QLabel(label, this);
        caption->setFont(TimesFont(17, false, false));
        form->addRow(caption, box);
        Boxes.emplace_back(name, box);
        return box;
    };

    const RenderSettings d;
    const auto n = BoxName;
    auto* frames = new QFormLayout;
    BeadsBox = addBox(frames, QStringLiteral("beads"), QStringLiteral("Бусин:"), n(Setting::Beads), Digits,
                      QString::number(d.Beads), QStringLiteral("Сколько бусин в поле; 0 — один фон"));
    FramesBox = addBox(frames, QStringLiteral("frames"), QStringLiteral("Кадров:"), n(Setting::Frames), Digits,
                       QString::number(d.Frames), QStringLiteral("Длина записи в кадрах"));
    WidthBox = addBox(frames, QStringLiteral("width"), QStringLiteral("Ширина кадра, пикс.:"), n(Setting::Width),
                      Digits, QString::number(d.Width), QStringLiteral("Ширина кадра в пикселях камеры"));
    HeightBox = addBox(frames, QStringLiteral("height"), QStringLiteral("Высота кадра, пикс.:"), n(Setting::Height),
                       Digits, QString::number(d.Height), QStringLiteral("Высота кадра в пикселях камеры"));
    SpotWidthBox = addBox(frames, QStringLiteral("spotWidth"), QStringLiteral("Ширина пятна σ, пикс.:"),
                          n(Setting::SpotWidth), Decimal, BoxNumber(d.SpotWidthPx),
                          QStringLiteral("Стандартное отклонение гауссова пятна бусины"));
    PhotonsBox = addBox(frames, QStringLiteral("photons"), QStringLiteral("Фотонов от бусины:"), n(Setting::Photons),
                        Decimal, BoxNumber(d.Photons), QStringLiteral("Фотонов от бусины за кадр; один отсчёт на фотон"));
    BackgroundBox = addBox(frames, QStringLiteral("background"), QStringLiteral("Фон, фотонов на пиксель:"),
                           n(Setting::Background), Decimal, BoxNumber(d.Background),
                           QStringLiteral("Фотонов фона на пиксель за кадр"));
    ReadNoiseBox = addBox(frames, QStringLiteral("readNoise"), QStringLiteral("Шум считывания, отсчётов:"),
                          n(Setting::ReadNoise), Decimal, BoxNumber(d.ReadNoise),
                          QStringLiteral("Стандартное отклонение шума считывания камеры"));
    DriftBox = addBox(frames, QStringLiteral("drift"), QStringLiteral("Снос по x, пикс. за кадр:"), n(Setting::Drift),
                      Signed, BoxNumber(d.DriftPxPerFrame), QStringLiteral("Снос столика вдоль x; со знаком"));
    ExposureBox = addBox(frames, QStringLiteral("exposure"), QStringLiteral("Экспозиция, с:"), n(Setting::Exposure),
                         Decimal, BoxNumber(d.ExposureS),
                         QStringLiteral("0 — мгновенные кадры; не больше интервала между кадрами"));

    auto* beads = new QFormLayout;
    const BoxTexts& lab = DefaultBoxTexts;
    PixelSizeBox = addBox(beads, QStringLiteral("pixelSize"), QStringLiteral("Размер пикселя, мкм:"),
                          n(Setting::PixelSize), Decimal, BoxNumber(d.PixelSizeUm),
                          QStringLiteral("Размер пикселя камеры в образце"));
    FrameIntervalBox = addBox(beads, QStringLiteral("frameInterval"), QStringLiteral("Интервал между кадрами, с:"),
                              n(Setting::FrameInterval), Decimal, BoxNumber(d.FrameIntervalS),
                              QStringLiteral("Время от кадра до кадра"));
    TemperatureBox = addBox(beads, QStringLiteral("temperature"), QStringLiteral("Температура, К:"),
                            n(Setting::Temperature), Digits, QString::fromStdString(lab.Temperature),
                            QStringLiteral("Температура. Целое число"));
    ViscosityBox = addBox(beads, QStringLiteral("viscosity"), QStringLiteral("Вязкость среды, Па·с:"),
                          n(Setting::Viscosity), Exponent, QString::fromStdString(lab.Viscosity),
                          QStringLiteral("Вязкость среды"));
    RadiusBox = addBox(beads, QStringLiteral("radius"), QStringLiteral("Радиус частицы, мкм:"),
                       n(Setting::ParticleRadius), Decimal, QString::fromStdString(lab.ParticleRadius),
                       QStringLiteral("Радиус бусины"));
    SeedBox = addBox(beads, QStringLiteral("seed"), QStringLiteral("Зерно:"), n(Setting::Seed), Digits, QString(),
                     QStringLiteral("Зерно записи; пустое поле: новое зерно, оно показывается после записи"));
    Diffusion = new QLabel(this);
    Diffusion->setObjectName(QStringLiteral("diffusion"));
    Diffusion->setFont(TimesFont(17, true, false));
    Diffusion->setToolTip(QStringLiteral("D бусин по Стоксу — Эйнштейну: его и должен найти анализ записи"));
    beads->addRow(Diffusion);
    for (EditBox* box : {TemperatureBox, ViscosityBox, RadiusBox}) {
        connect(box, &QLineEdit::textChanged, this, [this] { Guard([this] { ShowDiffusion(); }); });
    }

    const auto group = [this](const QString& title, QFormLayout* form) {
        auto* box = new QGroupBox(title, this);
        box->setFont(TimesFont(17, true, true));
        box->setLayout(form);
        return box;
    };
    auto* groups = new QHBoxLayout;
    groups->addWidget(group(QStringLiteral("Кадры"), frames));
    groups->addWidget(group(QStringLiteral("Калибровка и бусины"), beads), 0, Qt::AlignTop);

    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("progress"));
    Progress->setValue(0);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("status"));
    Status->setFont(TimesFont(15, false, false));
    Status->setWordWrap(true);
    Status->setText(QStringLiteral("Запись и рядом с ней истинные положения бусин (ИМЯ.truth.csv)."));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CreateButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(Progress);
    layout->addWidget(Status);
    layout->addLayout(buttons);

    for (std::size_t i = 0; i + 1 < Boxes.size(); ++i) {
        setTabOrder(Boxes[i].second, Boxes[i + 1].second);
    }
    setTabOrder(Boxes.back().second, CreateButton);
    const auto wire = [this](QPushButton* button, void (RenderDialog::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    wire(CreateButton, &RenderDialog::CreateClick);
    wire(CancelButton, &RenderDialog::CancelClick);
    connect(CloseButton, &QPushButton::clicked, this, &RenderDialog::reject);
}

BoxTexts RenderDialog::BeadTexts() const
{
    return BoxTexts{TemperatureBox->text().toStdString(), RadiusBox->text().toStdString(),
                    ViscosityBox->text().toStdString(), DefaultBoxTexts.Interval, DefaultBoxTexts.Scale};
}

void RenderDialog::ShowDiffusion()
{
    QString shown = QStringLiteral("—");
    try {
        shown = QString::fromStdString(Number(ModelDiffusion(ReadParameterTexts(BeadTexts())) * 1e12, 4));
    } catch (const SettingsError&) {
        // Half-typed boxes: the dash until they hold numbers again.
    }
    Diffusion->setText(QStringLiteral("Истинный D = %1 мкм²/с").arg(shown));
}

void RenderDialog::SetRunning(bool running)
{
    for (const auto& [name, box] : Boxes) {
        box->setEnabled(!running);
    }
    CreateButton->setEnabled(!running);
    CancelButton->setEnabled(running);
}

void RenderDialog::WarnAboutBox(const std::string& message)
{
    ShowWarning(this, QString::fromStdString(message), windowTitle());
    for (const auto& [name, box] : Boxes) {
        if (message.rfind(name, 0) == 0) {
            box->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

std::optional<RenderSettings> RenderDialog::ReadSettings()
{
    const auto text = [](const EditBox* box) { return std::optional<std::string>(box->text().toStdString()); };
    RenderTexts texts;
    texts.Beads = text(BeadsBox);
    texts.Frames = text(FramesBox);
    texts.Width = text(WidthBox);
    texts.Height = text(HeightBox);
    texts.SpotWidth = text(SpotWidthBox);
    texts.Photons = text(PhotonsBox);
    texts.Background = text(BackgroundBox);
    texts.ReadNoise = text(ReadNoiseBox);
    texts.Drift = text(DriftBox);
    texts.PixelSize = text(PixelSizeBox);
    texts.FrameInterval = text(FrameIntervalBox);
    texts.Exposure = text(ExposureBox);
    texts.Bead = BeadTexts();
    try {
        RenderSettings settings = ReadRenderTexts(texts);
        const std::string seed = SeedBox->text().toStdString();
        settings.Seed = seed.empty() ? ClockSeed() : SeedValue(Setting::Seed, seed);
        return settings;
    } catch (const SettingsError& error) {
        WarnAboutBox(error.Worded(BoxName));
        return std::nullopt;
    }
}

void RenderDialog::CreateClick()
{
    if (Running) {
        return;
    }
    const std::optional<RenderSettings> settings = ReadSettings();
    if (!settings) {
        return;
    }
    SaveDialogRequest request;
    request.Title = QStringLiteral("Создать запись");
    request.ProposedPath = LastPath.isEmpty() ? QStringLiteral("beads.tif") : LastPath;
    request.Filters = QStringList{TiffFilter, VideoFilter};
    const QString lastSuffix = QFileInfo(LastPath).suffix().toLower();
    request.SelectedFilter =
        lastSuffix == QStringLiteral("mkv") || lastSuffix == QStringLiteral("avi") ? VideoFilter : TiffFilter;
    const SaveDialogAnswer answer = RunSaveDialog(this, request);
    if (answer.Path.isEmpty()) {
        return;
    }
    QString path = answer.Path;
    // A bare name takes the extension of the type chosen, which decides the format.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += answer.SelectedFilter == VideoFilter ? QStringLiteral(".mkv") : QStringLiteral(".tif");
    }
    LastPath = path;
    // Another extension is refused here, before anything starts.
    RenderBitDepth(path.toStdString());

    auto rendering = std::make_unique<Rendering>();
    rendering->Settings = *settings;
    rendering->Path = path.toStdString();
    Rendering* shared = rendering.get();
    rendering->Thread = std::thread([shared] {
        try {
            shared->Written = RenderRecordingFile(
                shared->Settings, shared->Path, [shared](int64_t done) { shared->Done.store(done); }, shared->Cancelled);
        } catch (...) {
            shared->Error = std::current_exception();
        }
        shared->Finished.store(true);
    });
    Running = std::move(rendering);
    SetRunning(true);
    Progress->setRange(0, static_cast<int>(settings->Frames));
    Progress->setValue(0);
    Status->setText(QStringLiteral("Запись %1…").arg(path));
    Poll.start();
}

void RenderDialog::PollRender()
{
    if (!Running) {
        return;
    }
    Progress->setValue(static_cast<int>(Running->Done.load()));
    if (!Running->Finished.load()) {
        return;
    }
    Poll.stop();
    Running->Thread.join();
    const std::unique_ptr<Rendering> rendering = std::move(Running);
    SetRunning(false);
    if (rendering->Error) {
        Progress->setValue(0);
        Status->setText(QStringLiteral("Запись не сделана."));
        std::rethrow_exception(rendering->Error);
    }
    Written = QString::fromStdString(rendering->Path);
    Summary = QString::fromStdString(RenderedSummary(rendering->Settings, rendering->Path)).trimmed();
    Status->setText(Summary);
    accept();
}

void RenderDialog::StopRender()
{
    if (!Running) {
        return;
    }
    Poll.stop();
    // The thread finds the request before its next frame and removes what it wrote.
    Running->Cancelled.store(true);
    Running->Thread.join();
    Running.reset();
}

void RenderDialog::CancelClick()
{
    if (!Running) {
        return;
    }
    StopRender();
    SetRunning(false);
    Progress->setValue(0);
    Status->setText(QStringLiteral("Запись отменена, файлы не записаны."));
}

void RenderDialog::reject()
{
    Guard([this] {
        StopRender();
        QDialog::reject();
    });
}

} // namespace altavan
