#include "lab/engine/locate.h"

#include "lab/engine/experiment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace altavan {

namespace {

// How often a wait for the workers looks at the cancel flag.
constexpr std::chrono::milliseconds CancelPoll(50);

// The refinement moves its mask while the centroid lies farther than this from the mask's centre
// in x or y, at most MaxShifts times.
constexpr double ShiftThreshold = 0.6;
constexpr int MaxShifts = 10;
// Passes of the centroid with the disc at the sub-pixel position.
constexpr int SubPixelPasses = 3;

// Index i of a line of n samples continued by its end samples: a mirror would bring a bead near
// the edge into its own background and push it inwards.
int Clamp(int i, int n)
{
    return std::clamp(i, 0, n - 1);
}

// The buffers of one frame's work, kept between frames by whoever locates many.
struct Workspace {
    std::vector<float> Line;
    std::vector<float> Across;
    std::vector<float> Band;
    std::vector<int32_t> LineSums;
    std::vector<int32_t> RowSums;
    std::vector<int32_t> ColumnSums;
    std::vector<float> Kernel;
    std::vector<std::pair<int, int>> Disc;
};

// A local maximum and what its refinement found.
struct Candidate {
    int Pixel = 0;
    Feature Found;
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

// The band-passed frame: Gaussian smoothing less the mean over a (2·Diameter + 1)² box, negative
// values set to 0. Both filters are separable; the box runs on exact integer sums.
void BandPass(const Frame& frame, const LocateSettings& settings, Workspace& work)
{
    const int width = frame.Width;
    const int height = frame.Height;
    const std::size_t size = std::size_t(width) * std::size_t(height);
    const int half = int(work.Kernel.size() / 2);
    const int box = settings.Diameter;
    const uint16_t* pixels = frame.Pixels.data();

    // Along the rows: the smoothing into Across, the box sums into RowSums.
    work.Across.resize(size);
    work.RowSums.resize(size);
    work.Line.resize(std::size_t(width + 2 * half));
    for (int y = 0; y < height; ++y) {
        const uint16_t* row = pixels + std::size_t(y) * std::size_t(width);
        for (int i = 0; i < width + 2 * half; ++i)
            work.Line[std::size_t(i)] = float(row[Clamp(i - half, width)]);
        float* out = work.Across.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = 0; k <= 2 * half; ++k)
                sum += work.Kernel[std::size_t(k)] * work.Line[std::size_t(x + k)];
            out[x] = sum;
        }
        int32_t* sums = work.RowSums.data() + std::size_t(y) * std::size_t(width);
        int32_t running = 0;
        for (int k = -box; k <= box; ++k)
            running += row[Clamp(k, width)];
        for (int x = 0; x < width; ++x) {
            sums[x] = running;
            running += int32_t(row[Clamp(x + box + 1, width)]) - int32_t(row[Clamp(x - box, width)]);
        }
    }

    // Down the columns, row by row so that the inner loops run along memory.
    work.Band.assign(size, 0.0f);
    work.ColumnSums.assign(std::size_t(width), 0);
    for (int k = -box; k <= box; ++k) {
        const int32_t* sums = work.RowSums.data() + std::size_t(Clamp(k, height)) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            work.ColumnSums[std::size_t(x)] += sums[x];
    }
    const float boxArea = float((2 * box + 1) * (2 * box + 1));
    for (int y = 0; y < height; ++y) {
        float* band = work.Band.data() + std::size_t(y) * std::size_t(width);
        for (int k = -half; k <= half; ++k) {
            const float w = work.Kernel[std::size_t(k + half)];
            const float* across = work.Across.data() + std::size_t(Clamp(y + k, height)) * std::size_t(width);
            for (int x = 0; x < width; ++x)
                band[x] += w * across[x];
        }
        const int32_t* columns = work.ColumnSums.data();
        for (int x = 0; x < width; ++x)
            band[x] = std::max(0.0f, band[x] - float(columns[x]) / boxArea);
        const int32_t* entering = work.RowSums.data() + std::size_t(Clamp(y + box + 1, height)) * std::size_t(width);
        const int32_t* leaving = work.RowSums.data() + std::size_t(Clamp(y - box, height)) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            work.ColumnSums[std::size_t(x)] += entering[x] - leaving[x];
    }
}

// Whether the band-passed value at (x, y) is the largest within the disc: ties go to the first
// pixel in raster order, so a flat top gives one maximum.
bool IsLocalMaximum(const Workspace& work, int width, int x, int y)
{
    const float* band = work.Band.data();
    const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
    const float value = band[at];
    // The 3 × 3 neighbours first: most pixels fail there.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const float other = band[at + std::ptrdiff_t(dy) * width + dx];
            const bool earlier = dy < 0 || (dy == 0 && dx < 0);
            if (other > value || (earlier && other == value))
                return false;
        }
    for (const auto& [dx, dy] : work.Disc) {
        const float other = band[at + std::ptrdiff_t(dy) * width + dx];
        const bool earlier = dy < 0 || (dy == 0 && dx < 0);
        if (other > value || (earlier && other == value))
            return false;
    }
    return true;
}

// The centroid of the band-passed frame in the disc around a maximum, the disc moved to the
// nearest pixel while the centroid lies more than ShiftThreshold away; then the disc centred on
// the centroid itself, its rim weighted by how far each pixel lies inside, so that a spot cut by
// the rim pulls no position towards the pixel's centre.
Feature Refine(const Workspace& work, int width, int height, int radius, int x, int y)
{
    const float* band = work.Band.data();
    double mass = 0, offsetX = 0, offsetY = 0;
    for (int shift = 0;; ++shift) {
        double sum = band[std::size_t(y) * std::size_t(width) + std::size_t(x)], sumX = 0, sumY = 0;
        for (const auto& [dx, dy] : work.Disc) {
            const double value = band[std::size_t(y + dy) * std::size_t(width) + std::size_t(x + dx)];
            sum += value;
            sumX += value * dx;
            sumY += value * dy;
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
    for (int pass = 0; pass < SubPixelPasses; ++pass) {
        double sum = 0, sumX = 0, sumY = 0;
        for (int dy = std::max(-radius - 1, -y); dy <= std::min(radius + 1, height - 1 - y); ++dy) {
            const float* row = band + std::size_t(y + dy) * std::size_t(width);
            for (int dx = std::max(-radius - 1, -x); dx <= std::min(radius + 1, width - 1 - x); ++dx) {
                const double rim = radius + 0.5 - std::hypot(dx - offsetX, dy - offsetY);
                if (rim <= 0)
                    continue;
                const double value = row[x + dx] * std::min(1.0, rim);
                sum += value;
                sumX += value * dx;
                sumY += value * dy;
            }
        }
        if (!(sum > 0))
            break;
        mass = sum;
        offsetX = sumX / sum;
        offsetY = sumY / sum;
    }
    return {x + offsetX, y + offsetY, mass};
}

void LocateWith(const Frame& frame, const LocateSettings& settings, Workspace& work, std::vector<Feature>& features)
{
    features.clear();
    const int width = frame.Width;
    const int height = frame.Height;
    const int radius = settings.Diameter / 2;
    if (width <= 2 * radius || height <= 2 * radius)
        return;
    if (frame.Pixels.size() != std::size_t(width) * std::size_t(height))
        throw std::invalid_argument("the frame's pixels do not match its size");
    BandPass(frame, settings, work);

    std::vector<Candidate> candidates;
    for (int y = radius; y < height - radius; ++y) {
        const float* row = work.Band.data() + std::size_t(y) * std::size_t(width);
        for (int x = radius; x < width - radius; ++x) {
            if (row[x] > 0 && IsLocalMaximum(work, width, x, y)) {
                const Feature found = Refine(work, width, height, radius, x, y);
                if (found.Mass >= settings.MinMass)
                    candidates.push_back({y * width + x, found});
            }
        }
    }

    // Of beads closer than the separation the brightest stays; equal masses keep raster order.
    const double separation = settings.Separation > 0 ? settings.Separation : settings.Diameter + 1;
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return candidates[a].Found.Mass > candidates[b].Found.Mass; });
    const int cells = std::max(1, int(std::ceil(separation)));
    const int columns = width / cells + 1;
    std::multimap<int, std::size_t> grid;
    std::vector<bool> kept(candidates.size(), false);
    for (const std::size_t i : order) {
        const Feature& f = candidates[i].Found;
        const int cellX = int(f.X) / cells;
        const int cellY = int(f.Y) / cells;
        bool crowded = false;
        for (int cy = cellY - 1; cy <= cellY + 1 && !crowded; ++cy)
            for (int cx = cellX - 1; cx <= cellX + 1 && !crowded; ++cx) {
                const auto [from, to] = grid.equal_range(cy * columns + cx);
                for (auto it = from; it != to && !crowded; ++it) {
                    const Feature& other = candidates[it->second].Found;
                    crowded = std::hypot(other.X - f.X, other.Y - f.Y) < separation;
                }
            }
        if (!crowded) {
            kept[i] = true;
            grid.emplace(cellY * columns + cellX, i);
        }
    }
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (kept[i])
            features.push_back(candidates[i].Found);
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

std::vector<Feature> Locate(const Frame& frame, const LocateSettings& settings)
{
    Workspace work;
    Prepare(settings, work);
    std::vector<Feature> features;
    LocateWith(frame, settings, work, features);
    return features;
}

// The calling thread reads frames and hands results over; the workers locate. At most
// 2 × threads frames are held at once, so memory does not grow with the recording.
bool LocateFrames(const std::function<bool(Frame&)>& next, const LocateSettings& settings, int threads,
                  const std::function<void(int64_t frame, std::vector<Feature>&&)>& sink,
                  const std::atomic<bool>& cancelled)
{
    Workspace here;
    Prepare(settings, here);
    if (threads <= 0)
        threads = std::max(1, int(std::thread::hardware_concurrency()));
    if (threads == 1) {
        std::vector<Feature> features;
        Frame frame;
        for (int64_t index = 0; !cancelled.load() && next(frame); ++index) {
            LocateWith(frame, settings, here, features);
            sink(index, std::move(features));
        }
        return !cancelled.load();
    }

    const int64_t window = 2 * int64_t(threads);
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int64_t, Job> jobs;
    std::deque<int64_t> waiting;
    bool stop = false;
    std::exception_ptr failure;

    const auto work = [&] {
        Workspace own;
        own.Kernel = here.Kernel;
        own.Disc = here.Disc;
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || !waiting.empty(); });
                if (stop)
                    return;
                job = &jobs[waiting.front()];
                waiting.pop_front();
            }
            try {
                LocateWith(job->Image, settings, own, job->Features);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            std::lock_guard<std::mutex> lock(mutex);
            job->Done = true;
            changed.notify_all();
        }
    };

    std::vector<std::thread> workers;
    std::exception_ptr callerFailure;
    bool complete = true;
    try {
        for (int i = 0; i < threads; ++i) {
            try {
                workers.emplace_back(work);
            } catch (const std::system_error& error) {
                throw ThreadStartError(i + 1, threads, error);
            }
        }
        int64_t read = 0;
        bool ended = false;
        for (int64_t delivered = 0;; ++delivered) {
            while (!ended && read - delivered < window && !cancelled.load()) {
                Frame frame;
                if (!next(frame)) {
                    ended = true;
                    break;
                }
                std::lock_guard<std::mutex> lock(mutex);
                jobs[read].Image = std::move(frame);
                waiting.push_back(read++);
                changed.notify_one();
            }
            if (cancelled.load()) {
                complete = false;
                break;
            }
            if (delivered == read)
                break;
            std::vector<Feature> features;
            {
                std::unique_lock<std::mutex> lock(mutex);
                while (!stop && !jobs[delivered].Done && !cancelled.load())
                    changed.wait_for(lock, CancelPoll);
                if (stop || cancelled.load()) {
                    complete = false;
                    break;
                }
                features = std::move(jobs[delivered].Features);
                jobs.erase(delivered);
            }
            sink(delivered, std::move(features));
        }
    } catch (...) {
        callerFailure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& worker : workers)
        worker.join();
    if (callerFailure)
        std::rethrow_exception(callerFailure);
    if (failure)
        std::rethrow_exception(failure);
    return complete && !cancelled.load();
}

} // namespace altavan
