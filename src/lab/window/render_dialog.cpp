#include "lab/window/render_dialog.h"

#include "lab/engine/experiment.h"
#include "lab/report/figures_text.h"
#include "lab/jobs/recording_render.h"
#include "lab/window/boxes.h"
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

namespace altavan {

namespace {


const QString TiffFilter = QStringLiteral("Стопка TIFF, 16 бит (*.tif *.tiff)");
const QString VideoFilter = QStringLiteral("Видео FFV1 без потерь, 8 бит (*.mkv *.avi)");

} // namespace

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

RenderDialog::RenderDialog(QWidget* parent) : QDialog(parent), Poll(this, [this] { PollRender(); })
{
    setObjectName(QStringLiteral("renderDialog"));
    setWindowTitle(QStringLiteral("Создать запись"));
    BuildLayout();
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

    const auto addBox = [this](QFormLayout* form, const QString& object, const QString& label, Setting setting,
                               Quantity kind, const QString& text, const QString& hint) {
        QuantityBox* box = MakeBox(kind, object, hint, text, this);
        auto* caption = new QLabel(label, this);
        caption->setFont(TimesFont(17, false, false));
        form->addRow(caption, box);
        Boxes.emplace_back(setting, box);
        return box;
    };

    const RenderSettings d;
    auto* frames = new QFormLayout;
    BeadsBox = addBox(frames, QStringLiteral("beads"), QStringLiteral("Бусин:"), Setting::Beads, Quantity::Count,
                      QString::number(d.Beads), QStringLiteral("Сколько бусин в поле; 0 — один фон"));
    FramesBox = addBox(frames, QStringLiteral("frames"), QStringLiteral("Кадров:"), Setting::Frames, Quantity::Count,
                       QString::number(d.Frames), QStringLiteral("Длина записи в кадрах"));
    WidthBox = addBox(frames, QStringLiteral("width"), QStringLiteral("Ширина кадра, пикс.:"), Setting::Width, Quantity::Count,
                      QString::number(d.Width), QStringLiteral("Ширина кадра в пикселях камеры"));
    HeightBox = addBox(frames, QStringLiteral("height"), QStringLiteral("Высота кадра, пикс.:"), Setting::Height,
                       Quantity::Count, QString::number(d.Height), QStringLiteral("Высота кадра в пикселях камеры"));
    SpotWidthBox = addBox(frames, QStringLiteral("spotWidth"), QStringLiteral("Ширина пятна σ, пикс.:"), Setting::SpotWidth,
                          Quantity::Positive, BoxNumber(d.SpotWidthPx),
                          QStringLiteral("Стандартное отклонение гауссова пятна бусины"));
    PhotonsBox = addBox(frames, QStringLiteral("photons"), QStringLiteral("Фотонов от бусины:"), Setting::Photons,
                        Quantity::Positive, BoxNumber(d.Photons),
                        QStringLiteral("Фотонов от бусины за кадр; один отсчёт на фотон"));
    BackgroundBox = addBox(frames, QStringLiteral("background"), QStringLiteral("Фон, фотонов на пиксель:"),
                           Setting::Background, Quantity::NonNegative, BoxNumber(d.Background),
                           QStringLiteral("Фотонов фона на пиксель за кадр"));
    ReadNoiseBox = addBox(frames, QStringLiteral("readNoise"), QStringLiteral("Шум считывания, отсчётов:"),
                          Setting::ReadNoise, Quantity::NonNegative, BoxNumber(d.ReadNoise),
                          QStringLiteral("Стандартное отклонение шума считывания камеры"));
    DriftBox = addBox(frames, QStringLiteral("drift"), QStringLiteral("Снос по x, пикс. за кадр:"), Setting::Drift,
                      Quantity::Signed, BoxNumber(d.DriftPxPerFrame),
                      QStringLiteral("Снос столика вдоль x; со знаком"));
    ExposureBox = addBox(frames, QStringLiteral("exposure"), QStringLiteral("Экспозиция, с:"), Setting::Exposure,
                         Quantity::NonNegative, BoxNumber(d.ExposureS),
                         QStringLiteral("0 — мгновенные кадры; не больше интервала между кадрами"));

    auto* beads = new QFormLayout;
    const BoxTexts& lab = DefaultBoxTexts;
    PixelSizeBox = addBox(beads, QStringLiteral("pixelSize"), QStringLiteral("Размер пикселя, мкм:"), Setting::PixelSize,
                          Quantity::Positive, BoxNumber(d.PixelSizeUm),
                          QStringLiteral("Размер пикселя камеры в образце"));
    FrameIntervalBox = addBox(beads, QStringLiteral("frameInterval"), QStringLiteral("Интервал между кадрами, с:"),
                              Setting::FrameInterval, Quantity::Positive, BoxNumber(d.FrameIntervalS),
                              QStringLiteral("Время от кадра до кадра"));
    TemperatureBox = addBox(beads, QStringLiteral("temperature"), QStringLiteral("Температура, К:"),
                            Setting::Temperature, Quantity::ProgramTemperature, QString::fromStdString(lab.Temperature),
                            QStringLiteral("Температура. Целое число"));
    ViscosityBox = addBox(beads, QStringLiteral("viscosity"), QStringLiteral("Вязкость среды, Па·с:"), Setting::Viscosity,
                          Quantity::ProgramViscosity, QString::fromStdString(lab.Viscosity),
                          QStringLiteral("Вязкость среды"));
    RadiusBox = addBox(beads, QStringLiteral("radius"), QStringLiteral("Радиус частицы, мкм:"), Setting::ParticleRadius,
                       Quantity::ProgramRadius, QString::fromStdString(lab.ParticleRadius),
                       QStringLiteral("Радиус бусины"));
    SeedBox = addBox(beads, QStringLiteral("seed"), QStringLiteral("Зерно:"), Setting::Seed, Quantity::Seed, QString(),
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

    // Enter and Tab lead from box to box in the order they were made, across the groups and on to
    // "Создать…".
    std::vector<QWidget*> order;
    for (const auto& [setting, box] : Boxes) {
        order.push_back(box);
    }
    order.push_back(CreateButton);
    LeadEnter(order);
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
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
    for (const auto& [setting, box] : Boxes) {
        box->setEnabled(!running);
    }
    CreateButton->setEnabled(!running);
    CancelButton->setEnabled(running);
}

void RenderDialog::WarnAboutBox(const SettingsError& error)
{
    ShowWarning(this, QString::fromStdString(error.Worded(BoxName)), windowTitle());
    for (const auto& [setting, box] : Boxes) {
        if (setting == error.Settings().front()) {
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
        WarnAboutBox(error);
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

    Rendering rendering{*settings, path.toStdString(), nullptr};
    rendering.Job = std::make_unique<BackgroundJob<bool>>(
        [settings = rendering.Settings, path = rendering.Path](JobControl& control) {
            return RenderRecordingFile(
                settings, path, [&control](int64_t done) { control.SetProgress(done); }, control.CancelFlag());
        });
    Running = std::move(rendering);
    SetRunning(true);
    Progress->setRange(0, static_cast<int>(settings->Frames));
    Progress->setValue(0);
    Status->setText(QStringLiteral("Запись %1…").arg(path));
    Poll.Start();
}

void RenderDialog::PollRender()
{
    if (!Running) {
        return;
    }
    Progress->setValue(static_cast<int>(Running->Job->Progress()));
    if (!Running->Job->Finished()) {
        return;
    }
    Poll.Stop();
    const Rendering rendering = std::move(*Running);
    Running.reset();
    SetRunning(false);
    try {
        rendering.Job->Take();
    } catch (...) {
        Progress->setValue(0);
        Status->setText(QStringLiteral("Запись не сделана."));
        throw;
    }
    Written = QString::fromStdString(rendering.Path);
    Summary = QString::fromStdString(RenderedSummary(rendering.Settings, rendering.Path)).trimmed();
    Status->setText(Summary);
    accept();
}

void RenderDialog::StopRender()
{
    if (!Running) {
        return;
    }
    Poll.Stop();
    // The thread finds the request before its next frame, removes what it wrote and is waited for.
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
