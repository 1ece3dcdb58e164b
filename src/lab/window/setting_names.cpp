#include "lab/window/setting_names.h"

#include <stdexcept>

namespace altavan {

std::string BoxName(Setting setting)
{
    switch (setting) {
    case Setting::Temperature: return "Температура";
    case Setting::ParticleRadius: return "Радиус частицы";
    case Setting::Viscosity: return "Вязкость среды";
    case Setting::Interval: return "Время регистрации";
    case Setting::Scale: return "Масштаб";
    case Setting::Particles: return "Число частиц";
    case Setting::Moves: return "Перемещений каждой";
    case Setting::Threads: return "Потоков";
    case Setting::Seed: return "Зерно";
    case Setting::Model: return "Модель";
    case Setting::Walls: return "Стенки поля";
    case Setting::LocalisationError: return "Ошибка локализации";
    case Setting::Exposure: return "Экспозиция";
    case Setting::PixelSize: return "Размер пикселя";
    case Setting::PixelsPerUm: return "Пикселей на мкм";
    case Setting::FrameInterval: return "Интервал между кадрами";
    case Setting::FrameRate: return "Частота кадров";
    case Setting::RemoveDrift: return "флажок «Вычитать общий снос»";
    case Setting::KeepStuck: return "флажок «Оставлять неподвижные и короткие треки»";
    case Setting::RadiusTolerance: return "Допуск радиуса";
    case Setting::TemperatureTolerance: return "Допуск температуры";
    case Setting::ViscosityTolerance: return "Допуск вязкости";
    case Setting::Diameter: return "Диаметр";
    case Setting::MinMass: return "Минимальная яркость";
    case Setting::SearchRange: return "Дальность поиска";
    case Setting::Memory: return "Пропуск кадров";
    case Setting::MinLength: return "Минимальная длина";
    case Setting::FirstFrame: return "С этого кадра";
    case Setting::LastFrame: return "По этот кадр";
    case Setting::Roi: return "Область кадра";
    case Setting::Contrast: return "Бусины";
    case Setting::Channel: return "Канал цвета";
    case Setting::Beads: return "Бусин";
    case Setting::Frames: return "Кадров";
    case Setting::Width: return "Ширина кадра";
    case Setting::Height: return "Высота кадра";
    case Setting::SpotWidth: return "Ширина пятна";
    case Setting::Photons: return "Фотонов от бусины";
    case Setting::Background: return "Фон";
    case Setting::ReadNoise: return "Шум считывания";
    case Setting::Drift: return "Снос";
    case Setting::Halo: return "Ореол";
    }
    return {};
}

std::string TrackBoxName(Setting setting)
{
    switch (setting) {
    case Setting::PixelSize: return "Пиксель";
    case Setting::Viscosity: return "Вязкость";
    case Setting::ParticleRadius: return "Радиус шариков";
    default: return BoxName(setting);
    }
}

void RethrowWorded(const std::exception_ptr& error, SettingNames names)
{
    try {
        std::rethrow_exception(error);
    } catch (const NamingError& named) {
        throw std::runtime_error(named.Worded(names));
    }
}

} // namespace altavan
