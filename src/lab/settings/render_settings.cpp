#include "lab/settings/render_settings.h"

#include "lab/engine/experiment.h"

namespace altavan {

RenderSettings ReadRenderTexts(const RenderTexts& texts)
{
    RenderSettings s;
    // No beads at all is a background to practise on.
    if (texts.Beads) {
        s.Beads = static_cast<int>(ReadCount(Setting::Beads, *texts.Beads, 0, MaxRenderBeads));
    }
    if (texts.Frames) {
        s.Frames = ReadCount(Setting::Frames, *texts.Frames, 1, MaxRenderFrames);
    }
    if (texts.Width) {
        s.Width = static_cast<int>(ReadCount(Setting::Width, *texts.Width, 1, MaxRenderSide));
    }
    if (texts.Height) {
        s.Height = static_cast<int>(ReadCount(Setting::Height, *texts.Height, 1, MaxRenderSide));
    }
    if (int64_t(s.Width) * s.Height > MaxFramePixels) {
        throw SettingsError(Setting::Width, "кадр " + std::to_string(s.Width) + " × " + std::to_string(s.Height) +
                                                " — больше " + std::to_string(MaxFramePixels) + " пикселей");
    }
    if (texts.SpotWidth) {
        s.SpotWidthPx = ReadNumber(Setting::SpotWidth, *texts.SpotWidth, Bound::AboveZero);
    }
    if (texts.Photons) {
        s.Photons = ReadNumber(Setting::Photons, *texts.Photons, Bound::AboveZero);
    }
    if (texts.Background) {
        s.Background = ReadNumber(Setting::Background, *texts.Background, Bound::FromZero);
    }
    if (texts.ReadNoise) {
        s.ReadNoise = ReadNumber(Setting::ReadNoise, *texts.ReadNoise, Bound::FromZero);
    }
    if (texts.Drift) {
        s.DriftPxPerFrame = ReadNumber(Setting::Drift, *texts.Drift, Bound::Any);
    }
    if (texts.Contrast) {
        const std::string& word = *texts.Contrast;
        if (word != "bright" && word != "dark") {
            throw SettingsError(Setting::Contrast, "«" + word + "» — нужно bright или dark");
        }
        s.Dark = word == "dark";
    }
    if (texts.Halo) {
        s.Halo = ReadNumber(Setting::Halo, *texts.Halo, Bound::FromZero);
    }
    if (const auto size = ReadEitherWay(Setting::PixelSize, texts.PixelSize, Setting::PixelsPerUm, texts.PixelsPerUm)) {
        s.PixelSizeUm = *size;
    }
    if (const auto interval =
            ReadEitherWay(Setting::FrameInterval, texts.FrameInterval, Setting::FrameRate, texts.FrameRate)) {
        s.FrameIntervalS = *interval;
    }
    if (texts.Exposure) {
        s.ExposureS = ReadNumber(Setting::Exposure, *texts.Exposure, Bound::FromZero);
        CheckExposure(*texts.Exposure, s.ExposureS, s.FrameIntervalS);
    }
    s.DiffusionUm2PerS = ModelDiffusion(ReadParameterTexts(texts.Bead)) * 1e12;
    return s;
}

} // namespace altavan
