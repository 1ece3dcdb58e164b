#include "lab/cli/setting_names.h"

namespace altavan {

std::string OptionName(Setting setting)
{
    switch (setting) {
    case Setting::Temperature: return "--temperature";
    case Setting::ParticleRadius: return "--radius";
    case Setting::Viscosity: return "--viscosity";
    case Setting::Interval: return "--interval";
    case Setting::Scale: return "--scale";
    case Setting::Particles: return "--particles";
    case Setting::Moves: return "--moves";
    case Setting::Threads: return "--threads";
    case Setting::Seed: return "--seed";
    case Setting::Model: return "--model";
    case Setting::Walls: return "--no-walls";
    case Setting::LocalisationError: return "--localisation-error";
    case Setting::Exposure: return "--exposure";
    case Setting::PixelSize: return "--pixel-size";
    case Setting::PixelsPerUm: return "--pixels-per-um";
    case Setting::FrameInterval: return "--frame-interval";
    case Setting::FrameRate: return "--fps";
    case Setting::RemoveDrift: return "--no-drift";
    case Setting::KeepStuck: return "--keep-stuck";
    case Setting::RadiusTolerance: return "--radius-tolerance";
    case Setting::TemperatureTolerance: return "--temperature-tolerance";
    case Setting::ViscosityTolerance: return "--viscosity-tolerance";
    case Setting::Diameter: return "--diameter";
    case Setting::MinMass: return "--min-mass";
    case Setting::SearchRange: return "--search-range";
    case Setting::Memory: return "--memory";
    case Setting::MinLength: return "--min-length";
    case Setting::FirstFrame: return "--first-frame";
    case Setting::LastFrame: return "--last-frame";
    case Setting::Roi: return "--roi";
    case Setting::Contrast: return "--contrast";
    case Setting::Channel: return "--channel";
    case Setting::Beads: return "--beads";
    case Setting::Frames: return "--frames";
    case Setting::Width: return "--size";
    case Setting::Height: return "--size";
    case Setting::SpotWidth: return "--spot-width";
    case Setting::Photons: return "--photons";
    case Setting::Background: return "--background";
    case Setting::ReadNoise: return "--read-noise";
    case Setting::Drift: return "--drift";
    case Setting::Halo: return "--halo";
    }
    return {};
}

std::string OptionMessage(const NamingError& error)
{
    return error.Worded(OptionName);
}

} // namespace altavan
