// Prints the results of the core library that depend on the 80-bit extended arithmetic, the
// conversions, the byte encodings and the per-OS file calls, one per line, so that a native
// build and a Windows build (run under Wine) can be compared with diff. Plain C++: links the core
// sources only.
// Built and run by tools/check-windows-core.sh.

#include "platform/canvas.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/extended.h"
#include "platform/files.h"
#include "platform/random.h"
#include "results/rtf.h"
#include "results/safe_save.h"
#include "results/table_text.h"
#include "results/value_lines.h"
#include "results/value_text.h"
#include "sim/fields.h"
#include "sim/model.h"
#include "sim/walk.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace altavan {

namespace {

// The bits of a double, in hexadecimal: equal texts mean equal values.
std::string Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// The 80 bits of an extended value: sign and exponent, then the 64-bit significand.
std::string Bits(Extended value)
{
    unsigned char bytes[sizeof(Extended)] = {};
    std::memcpy(bytes, &value, sizeof value);
    uint64_t significand = 0;
    std::memcpy(&significand, bytes, sizeof significand);
    const unsigned signExponent = bytes[8] | (unsigned(bytes[9]) << 8);
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%016llx", signExponent, static_cast<unsigned long long>(significand));
    return text;
}

// 64-bit FNV-1a of a byte string.
uint64_t Fnv1a(const void* data, std::size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// The hash of a canvas's pixels.
uint64_t PixelHash(const Canvas& canvas)
{
    const std::vector<Rgb>& pixels = canvas.Pixels();
    return Fnv1a(pixels.data(), pixels.size() * sizeof(Rgb));
}

// Prints "label: text", or "label: error <message>" when the computation raises a platform error.
void Show(const std::string& label, const std::function<std::string()>& compute)
{
    std::string text;
    try {
        text = compute();
    } catch (const PlatformError& error) {
        text = std::string("error ") + error.what();
    }
    std::printf("%s: %s\n", label.c_str(), text.c_str());
}

// The model's quantities for the default parameters and for a few others.
void ShowModel()
{
    struct Case {
        const char* Name;
        Parameters Params;
    };
    const Case cases[] = {
        {"defaults 500 K, 0,35 um, 1e-3 Pa s, 5 s, scale 5", {500, 0.35, 1e-3, 5, 5}},
        {"water 293 K, 1 um, 1,002e-3 Pa s, 1 s, scale 10", {293, 1.0, 1.002e-3, 1, 10}},
        {"air 273 K, 0,1 um, 1,71e-5 Pa s, 3 s, scale 1", {273, 0.1, 1.71e-5, 3, 1}},
        {"zero viscosity", {500, 0.35, 0, 5, 5}},
        {"negative temperature", {-500, 0.35, 1e-3, 5, 5}},
        {"overflowing scale", {2147483647, 1e-300, 1e-300, 2147483647, 2147483647}},
    };
    for (const Case& c : cases) {
        const Parameters params = c.Params;
        Show(std::string("MeanStep ") + c.Name, [&] {
            const double value = params.MeanStep();
            return Bits(value) + " " + FloatToStr(value, ",");
        });
        Show(std::string("PixelRadius ") + c.Name, [&] {
            const double value = params.PixelRadius();
            return Bits(value) + " " + FloatToStr(value, ",");
        });
    }
}

// The extended operations the model and the walk are made of.
void ShowExtended()
{
    Show("Pi", [] { return Bits(Pi()); });
    Show("Div 1/3", [] { return Bits(Div(1, 3)); });
    Show("Mul 0,35*100", [] { return Bits(Mul(0.35L, 100.0L)); });
    Show("Sqrt 2", [] { return Bits(Sqrt(2)); });
    Show("Div 1/0", [] { return Bits(Div(1, 0)); });
    Show("Div 0/0", [] { return Bits(Div(0, 0)); });
    Show("Sqrt -1", [] { return Bits(Sqrt(-1)); });
    Show("Mul overflow", [] { return Bits(Mul(1e4000L, 1e4000L)); });
    Show("StoreDouble 1e400", [] { return Bits(StoreDouble(1e400L)); });
    // Every direction a walk can draw: whole degrees, in extended and as stored doubles.
    for (int degrees = 0; degrees < 360; ++degrees) {
        const double angle = StoreDouble(Div(Mul(degrees, Pi()), 180));
        Show("Sin/Cos " + std::to_string(degrees), [&] {
            return Bits(Sin(angle)) + " " + Bits(Cos(angle)) + " as doubles " + Bits(StoreDouble(Sin(angle))) + " " +
                   Bits(StoreDouble(Cos(angle)));
        });
    }
}

// Rounding halves to even, cutting toward zero, and their range errors.
void ShowRounding()
{
    struct Case {
        const char* Text;
        Extended Value;
    };
    const Case cases[] = {{"0.5", 0.5L}, {"1.5", 1.5L}, {"2.5", 2.5L}, {"3.5", 3.5L}, {"-0.5", -0.5L},
                          {"-1.5", -1.5L}, {"-2.5", -2.5L}, {"2.4999999999999999", 2.4999999999999999L},
                          {"149.5", 149.5L}, {"150.5", 150.5L}, {"4503599627370495.5", 4503599627370495.5L},
                          {"2^63 - 1", 9223372036854775807.0L}, {"-2^63", -9223372036854775808.0L},
                          {"2^63", 9223372036854775808.0L}, {"1e19", 1e19L}};
    for (const Case& c : cases) {
        Show(std::string("Round ") + c.Text, [&] { return std::to_string(Round(c.Value)); });
        Show(std::string("Trunc ") + c.Text, [&] { return std::to_string(Trunc(c.Value)); });
    }
}

// The general number format, and reading reals with the regional separator.
void ShowConversions()
{
    const Extended values[] = {0, 1, -1, 0.1L, 1.0L / 3, 2.0L / 3, 0.35L, 5.32L, 12.5L, 0.0001L, 0.00001L,
                               123456789012345.0L, 999999999999999.0L, 1e15L, 1.5e-7L, -2.5e300L,
                               1e4000L, 4.9406564584124654e-324L};
    for (const Extended value : values)
        Show("FloatToStr " + Bits(value), [&] { return FloatToStr(value, ",") + " " + FloatToStr(value, "."); });

    const char* texts[] = {"0,35", "1e-3", "1.5", " 3,25 ", "-2,5E+2", "0,333333333333333333333333333333",
                           "4,9406564584124654e-324", "1,7976931348623157e308", "1,8e308", "1e-5000",
                           "2,4703282292062328e-324", "0,1000000000000000055511151231257827", "abc"};
    for (const char* text : texts)
        Show(std::string("StrToFloat '") + text + "'", [&] { return Bits(StrToFloat(text, ",")); });
    Show("StrToInt '2147483648'", [] { return std::to_string(StrToInt("2147483648")); });
}

// The value texts of step lengths, which the extended roundings decide.
void ShowValueTexts()
{
    const int cases[][2] = {{80, 5}, {76, 5}, {71, 5}, {84, 5}, {3, 1},  {6, 1}, {7, 1},
                            {60, 7}, {20, 7}, {1, 5},  {0, 5},  {-3, 5}, {0, 0}, {3, 0}};
    for (const auto& c : cases) {
        Show("ValueText " + std::to_string(c[0]) + "/" + std::to_string(c[1]),
             [&] { return ValueText(c[0], c[1], ","); });
    }
    std::string all;
    for (int scale = 1; scale <= 20; ++scale) {
        for (int d = -200; d <= 200; ++d)
            all += ValueText(d, scale, ",") + ";";
    }
    Show("ValueText d -200..200, scale 1..20", [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Fnv1a(all.data(), all.size())));
        return std::string(text);
    });
}

// The RTF bytes of a two-line table.
void ShowRtf()
{
    ValueLines lines;
    lines.Reset();
    lines.ResetIndex();
    lines.Record(80, 5, ",");
    lines.Record(71, 5, ",");
    const std::string rtf = WriteRtf(PlainRtfDocument(TableText("5", lines.Text())));
    char head[64];
    std::snprintf(head, sizeof head, "%zu bytes, fnv1a %016llx", rtf.size(),
                  static_cast<unsigned long long>(Fnv1a(rtf.data(), rtf.size())));
    std::printf("RTF two-line table: %s\n", head);
    for (std::size_t i = 0; i < rtf.size(); i += 32) {
        std::string row;
        for (std::size_t j = i; j < rtf.size() && j < i + 32; ++j) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(rtf[j]));
            row += hex;
        }
        std::printf("RTF %04zx: %s\n", i, row.c_str());
    }
}

// Seeded walks: positions, step lengths and both fields' pixels after many moves.
void ShowWalks()
{
    struct Case {
        const char* Name;
        Parameters Params;
        uint32_t Seed;
    };
    const Case cases[] = {
        {"defaults", {500, 0.35, 1e-3, 5, 5}, 20240},
        {"scale 1, mean step 16", {500, 0.35, 1e-3, 5, 1}, 7},
        {"mean step below 4 pixels", {300, 2.0, 1e-2, 1, 1}, 123456789},
    };
    for (const Case& c : cases) {
        uint32_t seed = c.Seed;
        RandomGenerator generator([&seed] { return seed = seed * 69069u + 1u; });
        Fields fields;
        Walk walk;
        walk.Start(c.Params, fields);
        walk.StartTrajectory(fields);
        int32_t moveCount = 0;
        std::string steps;
        for (int i = 0; i < 5000; ++i)
            walk.Step(fields, generator, moveCount, [&steps](double length) { steps += Bits(length); });
        std::printf("Walk %s, 5000 moves: at %s %s, steps %016llx, particle field %016llx, trajectory field %016llx\n",
                    c.Name, Bits(walk.PositionX).c_str(), Bits(walk.PositionY).c_str(),
                    static_cast<unsigned long long>(Fnv1a(steps.data(), steps.size())),
                    static_cast<unsigned long long>(PixelHash(fields.Particle())),
                    static_cast<unsigned long long>(PixelHash(fields.Trajectory())));
    }
}

// The whole content of a file, or "<missing>".
std::string Content(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return file ? std::string(std::istreambuf_iterator<char>(file), {}) : "<missing>";
}

// The per-OS file calls the recording writer makes: a new file made once only, written and read
// back at positions, put in another's place with the earlier file kept where the system trades
// names, and temporary names that never repeat.
void ShowFiles()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("altavan-check-" + std::to_string(ProcessId()));
    std::filesystem::create_directory(folder);
    const std::filesystem::path made = TemporaryName(folder / "old.bin");
    const std::filesystem::path old = folder / "old.bin";
    std::ofstream(old, std::ios::binary) << "earlier";

    const FileHandle file = CreateNew(made, true);
    const FileHandle again = CreateNew(made, true);
    const bool refused = again == NoFile && AlreadyExists(LastError());
    char read[32] = {};
    const bool written = WriteAt(file, "abc", 3, 10) && WriteAt(file, "0123456789", 10, 0);
    const int64_t size = FileSize(file);
    const int64_t got = ReadAt(file, read, sizeof read, 2);
    char beyond[4] = {};
    const int64_t atEnd = ReadAt(file, beyond, sizeof beyond, 13);
    std::printf("Files new: opened %s, again refused %s, written %s, size %lld, read %lld '%s', at the end %lld\n",
                file != NoFile ? "yes" : "no", refused ? "yes" : "no", written ? "yes" : "no",
                static_cast<long long>(size), static_cast<long long>(got), read, static_cast<long long>(atEnd));
    std::printf("Files flushed and closed: %s\n", Flush(file) && Close(file) ? "yes" : "no");

    const bool traded = Exchange(made, old);
    const bool placed = traded || Replace(made, old);
    const bool earlier = traded ? Content(made) == "earlier" : !std::filesystem::exists(made);
    std::printf("Files placed: %s, now '%s', the earlier one kept where names are traded: %s\n",
                placed ? "yes" : "no", Content(old).c_str(), earlier ? "yes" : "no");
    std::printf("Files temporary names differ: %s\n",
                TemporaryName(old) != TemporaryName(old) ? "yes" : "no");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

} // namespace altavan

int main()
{
    std::printf("Extended: %d-bit significand, %d bytes\n", std::numeric_limits<altavan::Extended>::digits,
                static_cast<int>(sizeof(altavan::Extended)));
    altavan::ShowModel();
    altavan::ShowExtended();
    altavan::ShowRounding();
    altavan::ShowConversions();
    altavan::ShowValueTexts();
    altavan::ShowRtf();
    altavan::ShowWalks();
    altavan::ShowFiles();
    return 0;
}
