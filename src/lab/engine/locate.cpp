#include "lab/engine/locate.h"

#include "lab/engine/workers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace altavan {

namespace {

// How often a wait for the workers looks at the cancel flag.
constexpr std::chrono::milliseconds CancelPoll(50);
// How often the work on one frame looks at it: every this many rows, so that a huge frame is cut
// off within it.
constexpr int CancelRows = 64;

// The refinement moves its mask while the centroid lies farther than this from the mask's centre
// in x or y, at most MaxShifts times.
constexpr double ShiftThreshold = 0.6;
constexpr int MaxShifts = 10;
// Passes of the centroid with the disc at the sub-pixel position.
constexpr int SubPixelPasses = 3;

// The automatic floor lies this many noise deviations above the noise peaks' median mass. Their
// masses are sums over the disc and nearly normal: on background alone none of over 400 000
// peaks reached 6 deviations, nor any at diameters 7 and 21 or smoothings 0 and 2, so a false
// bead comes less than once in hundreds of frames, while beads of a few hundred photons over a
// background of tens still pass.
constexpr double NoiseDeviations = 6;
// Frames in which more than this share of neighbours along the rows are equal carry no noise
// (a camera's noise of a count or more leaves under a third equal): there a maximum is a spot
// unless it sums to no more than a few stray counts.
constexpr double FlatShare = 0.75;
constexpr double StrayCounts = 10;
// 0.6745 standard deviations lie between a normal's first quartile and its median.
constexpr double QuartileDeviations = 0.6745;

// Whether row `y` is one to look at the cancel flag on, and it is set.
bool CutAt(int y, const std::atomic<bool>* cancelled)
{
    return y % CancelRows == 0 && cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
}

// Index i of a line of n samples continued by its end samples: a mirror would bring a bead near
// the edge into its own background and push it inwards.
int Clamp(int i, int n)
{
    return std::clamp(i, 0, n - 1);
}

// The buffers of one frame's work, kept between frames by whoever locates many.
struct Workspace {
    std::vector<float> Line;
    // The last rows smoothed along (Across) and box-summed along (RowSums), in rings of BandRows
    // rows: the pass down the columns needs only those near its row, not the whole frame.
    std::vector<float> Across;
    std::vector<int32_t> RowSums;
    std::vector<float> Band;
    std::vector<int32_t> ColumnSums;
    std::vector<float> Kernel;
    std::vector<std::pair<int, int>> Disc;
    // The disc as steps through a frame of DiscWidth pixels, with each pixel's dx and dy; and
    // split into the pixels before and after the centre in raster order.
    int DiscWidth = -1;
    std::vector<std::ptrdiff_t> DiscSteps;
    std::vector<float> DiscX;
    std::vector<float> DiscY;
    std::vector<std::ptrdiff_t> Earlier;
    std::vector<std::ptrdiff_t> Later;
    std::vector<uint8_t> Peaks;
};

void CheckSettings(const LocateSettings& settings)
{
    if (settings.Diameter < 3 || settings.Diameter % 2 == 0)
        throw std::invalid_argument("the diameter must be odd and at least 3");
    if (!(settings.NoiseSize >= 0) || !std::isfinite(settings.NoiseSize))
        throw std::invalid_argument("the noise size must be finite and not negative");
}

// The smoothing kernel, cut at 4σ, summing to 1.
std::vector<float> GaussianKernel(double sigma)
{
    if (sigma <= 0)
        return {1.0f};
    const int half = int(4 * sigma + 0.5);
    std::vector<double> weights(std::size_t(2 * half + 1));
    double sum = 0;
    for (int k = -half; k <= half; ++k) {
        weights[std::size_t(k + half)] = std::exp(-0.5 * double(k) * double(k) / (sigma * sigma));
        sum += weights[std::size_t(k + half)];
    }
    std::vector<float> kernel;
    for (const double w : weights)
        kernel.push_back(float(w / sum));
    return kernel;
}

// Offsets (dx, dy) of the pixels within `radius` of a centre, the centre excluded.
std::vector<std::pair<int, int>> DiscOffsets(int radius)
{
    std::vector<std::pair<int, int>> disc;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if ((dx || dy) && dx * dx + dy * dy <= radius * radius)
                disc.emplace_back(dx, dy);
    return disc;
}

// The rows of the rings that the band-pass keeps of a frame `height` rows high: the pass down
// the columns at row y reads rows y - half … y + half smoothed and y - box … y + box + 1 summed,
// while the rows up to the farthest of those read at row y - 1 are passed along already.
int64_t BandRows(int64_t height, int half, int box)
{
    return std::min<int64_t>(height, std::max(half, box + 1) + std::max(half, box) + 1);
}

// The band-passed frame: Gaussian smoothing less the mean over a (2·Diameter + 1)² box, negative
// values set to 0. Both filters are separable; the box runs on exact integer sums. The pass along
// the rows runs a row at a time just ahead of the pass down the columns, into rings. False when
// `cancelled` cut it off.
bool BandPass(const Frame& frame, const LocateSettings& settings, Workspace& work, const std::atomic<bool>* cancelled)
{
    const int width = frame.Width;
    const int height = frame.Height;
    const std::size_t size = std::size_t(width) * std::size_t(height);
    const int half = int(work.Kernel.size() / 2);
    const int box = settings.Diameter;
    const uint16_t* pixels = frame.Pixels.data();
    const int rows = int(BandRows(height, half, box));

    // Along the rows: the smoothing into Across, the box sums into RowSums; `along(y)` passes
    // the rows up to y and gives where row y lies in the rings.
    work.Across.resize(std::size_t(rows) * std::size_t(width));
    work.RowSums.resize(std::size_t(rows) * std::size_t(width));
    work.Line.resize(std::size_t(width + 2 * half));
    int passed = 0;
    const auto along = [&](int y) {
        for (; passed <= y; ++passed) {
            const uint16_t* row = pixels + std::size_t(passed) * std::size_t(width);
            const std::size_t slot = std::size_t(passed % rows) * std::size_t(width);
            for (int i = 0; i < width + 2 * half; ++i)
                work.Line[std::size_t(i)] = float(row[Clamp(i - half, width)]);
            float* out = work.Across.data() + slot;
            std::fill(out, out + width, 0.0f);
            for (int k = 0; k <= 2 * half; ++k) {
                const float w = work.Kernel[std::size_t(k)];
                const float* line = work.Line.data() + k;
                for (int x = 0; x < width; ++x)
                    out[x] += w * line[x];
            }
            int32_t* sums = work.RowSums.data() + slot;
            int32_t running = 0;
            for (int k = -box; k <= box; ++k)
                running += row[Clamp(k, width)];
            for (int x = 0; x < width; ++x) {
                sums[x] = running;
                running += int32_t(row[Clamp(x + box + 1, width)]) - int32_t(row[Clamp(x - box, width)]);
            }
        }
        return std::size_t(y % rows) * std::size_t(width);
    };

    // Down the columns, row by row so that the inner loops run along memory. A huge frame takes
    // long: the flag is looked at every few rows.
    if (CutAt(0, cancelled))
        return false;
    work.Band.assign(size, 0.0f);
    work.ColumnSums.assign(std::size_t(width), 0);
    for (int k = -box; k <= box; ++k) {
        const int32_t* sums = work.RowSums.data() + along(Clamp(k, height));
        for (int x = 0; x < width; ++x)
            work.ColumnSums[std::size_t(x)] += sums[x];
    }
    const float perArea = 1.0f / float((2 * box + 1) * (2 * box + 1));
    for (int y = 0; y < height; ++y) {
        if (CutAt(y, cancelled))
            return false;
        float* band = work.Band.data() + std::size_t(y) * std::size_t(width);
        for (int k = -half; k <= half; ++k) {
            const float w = work.Kernel[std::size_t(k + half)];
            const float* across = work.Across.data() + along(Clamp(y + k, height));
            for (int x = 0; x < width; ++x)
                band[x] += w * across[x];
        }
        const int32_t* columns = work.ColumnSums.data();
        for (int x = 0; x < width; ++x)
            band[x] = std::max(0.0f, band[x] - float(columns[x]) * perArea);
        const int32_t* entering = work.RowSums.data() + along(Clamp(y + box + 1, height));
        const int32_t* leaving = work.RowSums.data() + along(Clamp(y - box, height));
        for (int x = 0; x < width; ++x)
            work.ColumnSums[std::size_t(x)] += entering[x] - leaving[x];
    }
    return true;
}

// Whether the band-passed value at `at` is the largest within the disc: ties go to the first
// pixel in raster order, so a flat top gives one maximum.
bool IsLocalMaximum(const Workspace& work, std::size_t at)
{
    const float* centre = work.Band.data() + at;
    const float value = *centre;
    for (const std::ptrdiff_t step : work.Earlier)
        if (centre[step] >= value)
            return false;
    for (const std::ptrdiff_t step : work.Later)
        if (centre[step] > value)
            return false;
    return true;
}

// The disc's steps for frames `width` pixels wide, the nearest neighbours first: most pixels
// fail there.
void DiscSteps(Workspace& work, int width)
{
    if (work.DiscWidth == width)
        return;
    work.DiscWidth = width;
    work.DiscSteps.clear();
    work.DiscX.clear();
    work.DiscY.clear();
    work.Earlier.clear();
    work.Later.clear();
    std::vector<std::pair<int, int>> nearFirst = work.Disc;
    std::stable_sort(nearFirst.begin(), nearFirst.end(), [](const auto& a, const auto& b) {
        return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second;
    });
    for (const auto& [dx, dy] : nearFirst) {
        const std::ptrdiff_t step = std::ptrdiff_t(dy) * width + dx;
        work.DiscSteps.push_back(step);
        work.DiscX.push_back(float(dx));
        work.DiscY.push_back(float(dy));
        (step < 0 ? work.Earlier : work.Later).push_back(step);
    }
}

// The centroid of the band-passed frame in the disc around a maximum, the disc moved to the
// nearest pixel while the centroid lies more than ShiftThreshold away. The mass is the disc's
// sum there.
Feature Centroid(const Workspace& work, int width, int height, int radius, int x, int y)
{
    const float* band = work.Band.data();
    double mass = 0, offsetX = 0, offsetY = 0;
    for (int shift = 0;; ++shift) {
        const float* centre = band + std::size_t(y) * std::size_t(width) + std::size_t(x);
        float sum = *centre, sumX = 0, sumY = 0;
        for (std::size_t i = 0; i < work.DiscSteps.size(); ++i) {
            const float value = centre[work.DiscSteps[i]];
            sum += value;
            sumX += value * work.DiscX[i];
            sumY += value * work.DiscY[i];
        }
        mass = sum;
        offsetX = sum > 0 ? sumX / sum : 0;
        offsetY = sum > 0 ? sumY / sum : 0;
        if (shift == MaxShifts || (std::abs(offsetX) <= ShiftThreshold && std::abs(offsetY) <= ShiftThreshold))
            break;
        const int newX = std::clamp(x + int(std::lround(offsetX)), radius, width - 1 - radius);
        const int newY = std::clamp(y + int(std::lround(offsetY)), radius, height - 1 - radius);
        if (newX == x && newY == y)
            break;
        x = newX;
        y = newY;
    }
    return {x + offsetX, y + offsetY, mass};
}

// The centroid again with the disc centred on the position itself, its rim weighted by how far
// each pixel lies inside, so that a spot cut by the rim pulls no position towards a pixel's
// centre.
void RefineSubPixel(const Workspace& work, int width, int height, int radius, Feature& feature)
{
    const float* band = work.Band.data();
    const int x = int(std::lround(feature.X));
    const int y = int(std::lround(feature.Y));
    double offsetX = feature.X - x, offsetY = feature.Y - y;
    const double inner = (radius - 0.5) * (radius - 0.5);
    const double outer = (radius + 0.5) * (radius + 0.5);
    for (int pass = 0; pass < SubPixelPasses; ++pass) {
        double sum = 0, sumX = 0, sumY = 0;
        for (int dy = std::max(-radius - 1, -y); dy <= std::min(radius + 1, height - 1 - y); ++dy) {
            const float* row = band + std::size_t(y + dy) * std::size_t(width);
            for (int dx = std::max(-radius - 1, -x); dx <= std::min(radius + 1, width - 1 - x); ++dx) {
                const double square = (dx - offsetX) * (dx - offsetX) + (dy - offsetY) * (dy - offsetY);
                if (square >= outer)
                    continue;
                const double value = square <= inner ? row[x + dx] : row[x + dx] * (radius + 0.5 - std::sqrt(square));
                sum += value;
                sumX += value * dx;
                sumY += value * dy;
            }
        }
        if (!(sum > 0))
            return;
        offsetX = sumX / sum;
        offsetY = sumY / sum;
    }
    feature.X = x + offsetX;
    feature.Y = y + offsetY;
}

bool LocateWith(const Frame& frame, const LocateSettings& settings, Workspace& work, std::vector<Feature>& features,
                const std::atomic<bool>* cancelled = nullptr)
{
    features.clear();
    const int width = frame.Width;
    const int height = frame.Height;
    const int radius = settings.Diameter / 2;
    if (width <= 2 * radius || height <= 2 * radius)
        return true;
    if (frame.Pixels.size() != std::size_t(width) * std::size_t(height))
        throw std::invalid_argument("the frame's pixels do not match its size");
    if (!BandPass(frame, settings, work, cancelled))
        return false;
    DiscSteps(work, width);

    // A whole row's 3 × 3 maxima first, without branches; the disc only around those.
    std::vector<Feature> candidates;
    work.Peaks.resize(std::size_t(width));
    for (int y = radius; y < height - radius; ++y) {
        if (CutAt(y, cancelled))
            return false;
        const float* row = work.Band.data() + std::size_t(y) * std::size_t(width);
        const float* above = row - width;
        const float* below = row + width;
        uint8_t* peaks = work.Peaks.data();
        for (int x = radius; x < width - radius; ++x) {
            const float v = row[x];
            peaks[x] = uint8_t((v > 0) & (v > above[x - 1]) & (v > above[x]) & (v > above[x + 1]) & (v > row[x - 1]) &
                               (v >= row[x + 1]) & (v >= below[x - 1]) & (v >= below[x]) & (v >= below[x + 1]));
        }
        for (int x = radius; x < width - radius; ++x) {
            if (peaks[x] && IsLocalMaximum(work, std::size_t(y) * std::size_t(width) + std::size_t(x))) {
                const Feature found = Centroid(work, width, height, radius, x, y);
                if (found.Mass >= settings.MinMass)
                    candidates.push_back(found);
            }
        }
    }

    // Of beads closer than the separation the brightest stays; equal masses keep raster order.
    const double separation = settings.Separation > 0 ? settings.Separation : settings.Diameter + 1;
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return candidates[a].Mass > candidates[b].Mass; });
    const int cells = std::max(1, int(std::ceil(separation)));
    const int columns = width / cells + 1;
    std::multimap<int, std::size_t> grid;
    std::vector<bool> kept(candidates.size(), false);
    for (const std::size_t i : order) {
        const Feature& f = candidates[i];
        const int cellX = int(f.X) / cells;
        const int cellY = int(f.Y) / cells;
        bool crowded = false;
        for (int cy = cellY - 1; cy <= cellY + 1 && !crowded; ++cy)
            for (int cx = cellX - 1; cx <= cellX + 1 && !crowded; ++cx) {
                const auto [from, to] = grid.equal_range(cy * columns + cx);
                for (auto it = from; it != to && !crowded; ++it) {
                    const Feature& other = candidates[it->second];
                    crowded = std::hypot(other.X - f.X, other.Y - f.Y) < separation;
                }
            }
        if (!crowded) {
            kept[i] = true;
            grid.emplace(cellY * columns + cellX, i);
        }
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (kept[i]) {
            features.push_back(candidates[i]);
            RefineSubPixel(work, width, height, radius, features.back());
        }
    }
    return true;
}

// The value at quantile q of `values` (reordered), the nearest below.
double Quantile(std::vector<double>& values, double q)
{
    const auto at = values.begin() + std::ptrdiff_t(q * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// The floor above noise peaks of these masses: their median plus NoiseDeviations deviations,
// the deviation taken from the lower half alone, which the beads, being brighter, barely touch.
double NoiseFloor(std::vector<double> masses)
{
    const double median = Quantile(masses, 0.5);
    const double quartile = Quantile(masses, 0.25);
    return median + NoiseDeviations * (median - quartile) / QuartileDeviations;
}

// The split of ascending log masses into a dim and a bright group that separates their means
// best (Otsu): the index of the first bright one, 0 when all are equal.
std::size_t OtsuSplit(const std::vector<double>& logs)
{
    double total = 0;
    for (const double v : logs)
        total += v;
    const double n = double(logs.size());
    double below = 0, best = -1;
    std::size_t split = 0;
    for (std::size_t k = 1; k < logs.size(); ++k) {
        below += logs[k - 1];
        if (!(logs[k] > logs[k - 1]))
            continue;
        const double dim = below / double(k), bright = (total - below) / (n - double(k));
        const double between = double(k) * (n - double(k)) * (bright - dim) * (bright - dim);
        if (between > best) {
            best = between;
            split = k;
        }
    }
    return split;
}

void Prepare(const LocateSettings& settings, Workspace& work)
{
    CheckSettings(settings);
    work.Kernel = GaussianKernel(settings.NoiseSize);
    work.Disc = DiscOffsets(settings.Diameter / 2);
}

// A frame waiting for a worker, and its features once located.
struct Job {
    Frame Image;
    std::vector<Feature> Features;
    bool Done = false;
};

} // namespace

double LocatingThreadBytes(int64_t width, int64_t height, const LocateSettings& settings)
{
    const double pixels = double(width) * double(height);
    const int half = int(GaussianKernel(settings.NoiseSize).size() / 2);
    const double rows = double(BandRows(height, half, settings.Diameter));
    // The band-passed frame, the rings of rows passed along, and the two frames held per thread
    // (LocateFrames reads ahead up to twice as many frames as it has threads).
    return pixels * sizeof(float) + rows * double(width) * (sizeof(float) + sizeof(int32_t)) +
           2 * pixels * sizeof(uint16_t);
}

int ThreadsWithinBudget(int64_t width, int64_t height, double readingBytes, const LocateSettings& settings,
                        int asked)
{
    const double fit = std::floor((double(FrameMemoryBudget) - readingBytes) /
                                  std::max(1.0, LocatingThreadBytes(width, height, settings)));
    return int(std::clamp(fit, 0.0, double(WorkerThreads(asked))));
}

std::vector<Feature> Locate(const Frame& frame, const LocateSettings& settings)
{
    Workspace work;
    Prepare(settings, work);
    std::vector<Feature> features;
    LocateWith(frame, settings, work, features);
    return features;
}

// The noise peaks are most of the maxima and their masses scale with the noise, whatever
// camera, photons or background gave it; their spread measured on the frames themselves sets
// the floor. When beads are so many that they could shift that measure, the masses split into
// two groups (on a log scale, where the noise's group and the beads' are of like width), and
// the dim group is taken for the noise if its own floor lies below the bright group; a single
// group, split anyway, fails that test. Row neighbours compared (edges included) tell
// noiseless frames, whose maxima are all spots, from noisy ones.
double AutoMinMass(const std::vector<Frame>& frames, const LocateSettings& settings,
                   const std::atomic<bool>* cancelled)
{
    LocateSettings everything = settings;
    everything.MinMass = 0;
    Workspace work;
    Prepare(everything, work);
    const int radius = settings.Diameter / 2;
    std::vector<Feature> features;
    std::vector<double> masses;
    std::size_t pairs = 0, equal = 0;
    for (const Frame& frame : frames) {
        if (frame.Width <= 2 * radius || frame.Height <= 2 * radius)
            continue;
        if (!LocateWith(frame, everything, work, features, cancelled))
            return 0;
        for (const Feature& f : features)
            masses.push_back(f.Mass);
        for (std::size_t i = 1; i < frame.Pixels.size(); ++i)
            equal += frame.Pixels[i] == frame.Pixels[i - 1];
        pairs += frame.Pixels.size() - 1;
    }
    if (masses.empty())
        return 0;
    if (double(equal) > FlatShare * double(pairs))
        return StrayCounts;
    std::sort(masses.begin(), masses.end());
    std::vector<double> logs;
    for (const double m : masses)
        logs.push_back(std::log(m));
    const std::size_t split = OtsuSplit(logs);
    if (split > 0) {
        const double dimFloor = NoiseFloor(std::vector<double>(masses.begin(), masses.begin() + std::ptrdiff_t(split)));
        if (dimFloor < masses[split])
            return dimFloor;
    }
    return NoiseFloor(masses);
}

// The calling thread reads frames and hands results over; the workers locate. At most
// 2 × threads frames are held at once, so memory does not grow with the recording.
bool LocateFrames(const std::function<bool(Frame&)>& next, const LocateSettings& settings, int threads,
                  const std::function<void(int64_t frame, std::vector<Feature>&&)>& sink,
                  const std::atomic<bool>& cancelled)
{
    Workspace here;
    Prepare(settings, here);
    threads = WorkerThreads(threads);
    if (threads == 1) {
        std::vector<Feature> features;
        Frame frame;
        for (int64_t index = 0; !cancelled.load() && next(frame); ++index) {
            if (!LocateWith(frame, settings, here, features, &cancelled))
                break;
            sink(index, std::move(features));
        }
        return !cancelled.load();
    }

    const int64_t window = 2 * int64_t(threads);
    WorkerSync sync;
    std::map<int64_t, Job> jobs;
    std::deque<int64_t> waiting;

    const auto work = [&] {
        Workspace own;
        Prepare(settings, own);
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(sync.Mutex);
                sync.Changed.wait(lock, [&] { return sync.Stop || !waiting.empty(); });
                if (sync.Stop)
                    return;
                job = &jobs[waiting.front()];
                waiting.pop_front();
            }
            try {
                // Cut off by the cancel flag: the caller stops waiting for this frame.
                if (!LocateWith(job->Image, settings, own, job->Features, &cancelled))
                    return;
                // The frame is done with: its memory goes back before it is delivered.
                std::vector<uint16_t>().swap(job->Image.Pixels);
            } catch (...) {
                sync.Fail();
                return;
            }
            std::lock_guard<std::mutex> lock(sync.Mutex);
            job->Done = true;
            sync.Changed.notify_all();
        }
    };

    // The calling thread reads frames ahead and hands the results over in order; false when one
    // is missing.
    const auto deliver = [&] {
        bool complete = true;
        int64_t read = 0;
        bool ended = false;
        for (int64_t delivered = 0;; ++delivered) {
            while (!ended && read - delivered < window && !cancelled.load()) {
                Frame frame;
                if (!next(frame)) {
                    ended = true;
                    break;
                }
                std::lock_guard<std::mutex> lock(sync.Mutex);
                jobs[read].Image = std::move(frame);
                waiting.push_back(read++);
                sync.Changed.notify_one();
            }
            if (cancelled.load()) {
                complete = false;
                break;
            }
            if (delivered == read)
                break;
            std::vector<Feature> features;
            {
                std::unique_lock<std::mutex> lock(sync.Mutex);
                while (!sync.Stop && !jobs[delivered].Done && !cancelled.load())
                    sync.Changed.wait_for(lock, CancelPoll);
                if (sync.Stop || cancelled.load()) {
                    complete = false;
                    break;
                }
                features = std::move(jobs[delivered].Features);
                jobs.erase(delivered);
            }
            sink(delivered, std::move(features));
        }
        return complete;
    };
    return RunWithWorkers(sync, threads, work, deliver) && !cancelled.load();
}

} // namespace altavan
