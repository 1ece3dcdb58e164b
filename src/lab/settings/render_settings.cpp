#include "lab/settings/render_settings.h"

#include "lab/engine/experiment.h"

namespace altavan {

namespace {

// A number with either sign (the drift); raises SettingsError naming the setting.
double AnyValue(const std::string& name, const std::string& text)
{
    const bool negative = !text.empty() && text[0] == '-';
    const double size = NonNegativeNumber(name, negative ? text.substr(1) : text);
    return negative ? -size : size;
}

} // namespace

RenderSettings ReadRenderTexts(const RenderTexts& texts, const RenderTextNames& names)
{
    RenderSettings s;
    // No beads at all is a background to practise on.
    if (texts.Beads) {
        s.Beads = *texts.Beads == "0" ? 0 : static_cast<int>(PositiveCount(names.Beads, *texts.Beads, MaxRenderBeads));
    }
    if (texts.Frames) {
        s.Frames = PositiveCount(names.Frames, *texts.Frames, MaxRenderFrames);
    }
    if (texts.Width) {
        s.Width = static_cast<int>(PositiveCount(names.Width, *texts.Width, MaxRenderSide));
    }
    if (texts.Height) {
        s.Height = static_cast<int>(PositiveCount(names.Height, *texts.Height, MaxRenderSide));
    }
    if (int64_t(s.Width) * s.Height > MaxFramePixels) {
        throw SettingsError(names.Width + ": кадр " + std::to_string(s.Width) + " × " + std::to_string(s.Height) +
                            " — больше " + std::to_string(MaxFramePixels) + " пикселей");
    }
    if (texts.SpotWidth) {
        s.SpotWidthPx = PositiveValue(names.SpotWidth, *texts.SpotWidth);
    }
    if (texts.Photons) {
        s.Photons = PositiveValue(names.Photons, *texts.Photons);
    }
    if (texts.Background) {
        s.Background = NonNegativeNumber(names.Background, *texts.Background);
    }
    if (texts.ReadNoise) {
        s.ReadNoise = NonNegativeNumber(names.ReadNoise, *texts.ReadNoise);
    }
    if (texts.Drift) {
        s.DriftPxPerFrame = AnyValue(names.Drift, *texts.Drift);
    }
    if (texts.PixelSize) {
        s.PixelSizeUm = PositiveValue(names.PixelSize, *texts.PixelSize);
    }
    if (texts.FrameInterval) {
        s.FrameIntervalS = PositiveValue(names.FrameInterval, *texts.FrameInterval);
    }
    if (texts.Exposure) {
        s.ExposureS = NonNegativeNumber(names.Exposure, *texts.Exposure);
        if (s.ExposureS > s.FrameIntervalS) {
            throw SettingsError(names.Exposure + ": экспозиция «" + *texts.Exposure +
                                "» с длиннее интервала между кадрами");
        }
    }
    s.DiffusionUm2PerS = ModelDiffusion(ReadParameterTexts(texts.Bead, names.Bead)) * 1e12;
    return s;
}

} // namespace altavan
