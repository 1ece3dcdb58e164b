#include "lab/settings/setting.h"

#include <utility>

namespace altavan {

std::string SettingTitle(Setting setting)
{
    switch (setting) {
    case Setting::Temperature: return "температура";
    case Setting::ParticleRadius: return "радиус частицы";
    case Setting::Viscosity: return "вязкость";
    case Setting::Interval: return "интервал регистрации";
    case Setting::Scale: return "масштаб";
    case Setting::Particles: return "число частиц";
    case Setting::Moves: return "перемещений каждой частицы";
    case Setting::Threads: return "потоков";
    case Setting::Seed: return "зерно";
    case Setting::Model: return "модель";
    case Setting::Walls: return "стенки";
    case Setting::LocalisationError: return "ошибка локализации";
    case Setting::Exposure: return "экспозиция";
    case Setting::PixelSize: return "размер пикселя";
    case Setting::PixelsPerUm: return "пикселей на мкм";
    case Setting::FrameInterval: return "интервал между кадрами";
    case Setting::FrameRate: return "частота кадров";
    case Setting::RemoveDrift: return "вычитание сноса";
    case Setting::KeepStuck: return "неподвижные и короткие треки";
    case Setting::RadiusTolerance: return "допуск радиуса";
    case Setting::TemperatureTolerance: return "допуск температуры";
    case Setting::ViscosityTolerance: return "допуск вязкости";
    case Setting::Diameter: return "диаметр бусины";
    case Setting::MinMass: return "минимальная яркость";
    case Setting::SearchRange: return "дальность поиска";
    case Setting::Memory: return "пропуск кадров";
    case Setting::MinLength: return "минимальная длина трека";
    case Setting::FirstFrame: return "первый кадр";
    case Setting::LastFrame: return "последний кадр";
    case Setting::Roi: return "область кадра";
    case Setting::Contrast: return "контраст бусин";
    case Setting::Channel: return "канал цвета";
    case Setting::Beads: return "бусин";
    case Setting::Frames: return "кадров";
    case Setting::Width: return "ширина кадра";
    case Setting::Height: return "высота кадра";
    case Setting::SpotWidth: return "ширина пятна";
    case Setting::Photons: return "фотонов от бусины";
    case Setting::Background: return "фон";
    case Setting::ReadNoise: return "шум считывания";
    case Setting::Drift: return "снос";
    case Setting::Halo: return "ореол";
    }
    return {};
}

SettingsText::SettingsText(std::string text) : Pieces{{std::move(text), {}}} {}

SettingsText::SettingsText(const char* text) : SettingsText(std::string(text)) {}

SettingsText SettingsText::Naming(std::vector<Setting> settings)
{
    SettingsText text;
    text.Pieces.push_back({{}, std::move(settings)});
    return text;
}

SettingsText& SettingsText::operator+=(const SettingsText& more)
{
    Pieces.insert(Pieces.end(), more.Pieces.begin(), more.Pieces.end());
    return *this;
}

std::string SettingsText::Worded(SettingNames names) const
{
    std::string out;
    for (const Piece& piece : Pieces) {
        if (piece.Settings.empty()) {
            out += piece.Text;
            continue;
        }
        for (std::size_t i = 0; i < piece.Settings.size(); ++i) {
            out += (i == 0 ? "" : ", ") + names(piece.Settings[i]);
        }
    }
    return out;
}

NamingError::NamingError(SettingsText message)
    : std::runtime_error(message.Worded(SettingTitle)), Text(std::move(message))
{
}

SettingsError::SettingsError(Setting setting, SettingsText reason)
    : SettingsError(std::vector<Setting>{setting}, std::move(reason))
{
}

SettingsError::SettingsError(std::vector<Setting> settings, SettingsText reason)
    : NamingError(SettingsText::Naming(settings) + ": " + reason), Fields(std::move(settings)), Why(std::move(reason))
{
}

} // namespace altavan
