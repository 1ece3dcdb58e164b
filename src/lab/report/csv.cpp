#include "lab/report/csv.h"

#include <charconv>
#include <cmath>

namespace altavan {

namespace {

// Pixels to micrometres at the scale, in extended precision, so that 76 pixels at scale 5 give
// 5.32 µm.
double Micrometres(double pixels, long double scale)
{
    return static_cast<double>(pixels * MicrometresPerPixel / scale);
}

// Appends a whole number.
void AppendInteger(std::string& out, int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

void AppendNumber(std::string& out, double value)
{
    if (std::isnan(value)) {
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::string NumberText(double value)
{
    std::string text;
    AppendNumber(text, value);
    return text;
}

std::string TrajectoryHeader()
{
    return "particle,frame,t_s,x_um,y_um,step_um\n";
}

void AppendTrajectoryRows(std::string& out, const ParticlePath& path, const Parameters& params)
{
    const long double scale = params.Scale;
    const std::size_t frames = path.X.size();
    // A later piece's first frame is the last row of the piece before.
    for (std::size_t i = path.FirstFrame == 0 ? 0 : 1; i < frames; ++i) {
        const int64_t frame = path.FirstFrame + static_cast<int64_t>(i);
        AppendInteger(out, path.Particle);
        out += ',';
        AppendInteger(out, frame);
        out += ',';
        AppendInteger(out, frame * params.Interval);
        out += ',';
        AppendNumber(out, Micrometres(path.X[i], scale));
        out += ',';
        AppendNumber(out, Micrometres(path.Y[i], scale));
        out += ',';
        if (i > 0 && i - 1 < path.Step.size()) {
            AppendNumber(out, Micrometres(std::fabs(path.Step[i - 1]), std::fabs(scale)));
        }
        out += '\n';
    }
}

std::string MsdCsv(const std::vector<MsdPoint>& msd)
{
    std::string out = "lag_s,msd_um2,model_um2,particles\n";
    for (const MsdPoint& point : msd) {
        AppendNumber(out, point.LagSeconds);
        out += ',';
        AppendNumber(out, point.MeanSquareUm2);
        out += ',';
        AppendNumber(out, point.ModelUm2);
        out += ',';
        AppendInteger(out, point.Particles);
        out += '\n';
    }
    return out;
}

} // namespace altavan
