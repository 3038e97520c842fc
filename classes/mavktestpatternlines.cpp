#include "classes/mavktestpatternlines.h"

#include <array>
#include <bit>
#include <cstddef>

#include "base/byteorder.h"

// The stored lines are computed at compile time from their levels and
// waveforms, so they sit in read-only data as a table of words would.
namespace {

struct Level {
    double y, cb, cr;
};

constexpr Level kBlack{64, 512, 512};
constexpr Level kWhite{940, 512, 512};
constexpr Level kGrey{502, 512, 512};

// Pixels over which a line rises from black and a plateau gives way to the next.
constexpr double kEdge = 4.0;
constexpr double kPi = 3.14159265358979323846;

constexpr Level Mix(Level a, Level b, double t) {
    return {a.y + (b.y - a.y) * t, a.cb + (b.cb - a.cb) * t, a.cr + (b.cr - a.cr) * t};
}

constexpr double Clamp01(double t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }

// sin(x) for x >= 0: reduced to [-pi, pi], then its Taylor series.
constexpr double Sine(double x) {
    constexpr double kTwoPi = 2 * kPi;
    x -= kTwoPi * static_cast<double>(static_cast<long long>(x / kTwoPi));
    if (x > kPi) x -= kTwoPi;
    double term = x, sum = x;
    for (int n = 1; n <= 11; ++n) {
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1));
        sum += term;
    }
    return sum;
}

template <uint32_t Pixels>
using Samples = std::array<uint16_t, 2 * Pixels>;

constexpr uint16_t Code(double v) { return static_cast<uint16_t>(v + 0.5); }

// A 4:2:2 line from the level of each pixel; each pixel pair takes the chroma
// of its even pixel. With rise, the line starts from black.
template <uint32_t Pixels, typename LevelAt>
constexpr Samples<Pixels> Sample(LevelAt levelAt, bool rise) {
    Samples<Pixels> s{};
    for (uint32_t x = 0; x < Pixels; ++x) {
        Level l = levelAt(x);
        if (rise) l = Mix(kBlack, l, Clamp01((x + 0.5) / kEdge));
        s[2 * x + 1] = Code(l.y);
        if (x % 2 == 0) {
            s[2 * x] = Code(l.cb);
            s[2 * x + 2] = Code(l.cr);
        }
    }
    return s;
}

// Plateaus each start at a pixel and run to the next; each change is
// spread over kEdge pixels around the boundary.
struct Plateau {
    double start;
    Level level;
};

template <size_t N>
constexpr Level PlateauLevel(const std::array<Plateau, N>& plateaus, uint32_t x) {
    Level l = plateaus[0].level;
    for (size_t k = 1; k < N; ++k)
        l = Mix(l, plateaus[k].level, Clamp01((x + 0.5 - (plateaus[k].start - kEdge / 2)) / kEdge));
    return l;
}

template <uint32_t Pixels>
constexpr Samples<Pixels> BarsLine(const std::array<Level, 8>& bars) {
    std::array<Plateau, 8> p{};
    for (size_t k = 0; k < 8; ++k) p[k] = {k * (Pixels / 8.0), bars[k]};
    return Sample<Pixels>([&p](uint32_t x) { return PlateauLevel(p, x); }, true);
}

// Luma and both chroma samples rise together from 64, with flat ends.
template <uint32_t Pixels>
constexpr Samples<Pixels> RampLine() {
    constexpr double first = Pixels / 20.0, last = Pixels - Pixels / 20.0;
    return Sample<Pixels>(
        [](uint32_t x) {
            const double t = Clamp01((x + 0.5 - first) / (last - first));
            return Level{64 + 876 * t, 64 + 896 * t, 64 + 896 * t};
        },
        true);
}

// Bursts of luma around centre, each in its slot with a gap of plain centre
// after it; left of the first slot the reference plateaus.
template <uint32_t Pixels, size_t Refs, size_t Bursts>
constexpr Samples<Pixels> MultiburstLine(const std::array<Plateau, Refs>& refs, double first,
                                         double slot, double gap, double centre, double amplitude,
                                         const std::array<double, Bursts>& periods) {
    return Sample<Pixels>(
        [&](uint32_t x) {
            if (x >= first) {
                const auto k = static_cast<size_t>((x - first) / slot);
                const double into = x - (first + k * slot);
                if (k < Bursts && into < slot - gap)
                    return Level{centre + amplitude * Sine(2 * kPi * into / periods[k]), 512, 512};
                return Level{centre, 512, 512};
            }
            return PlateauLevel(refs, x);
        },
        true);
}

// A white and a black reference block, then seven full-swing bursts around mid-grey.
template <uint32_t Pixels>
constexpr Samples<Pixels> MultiburstHDLine() {
    constexpr double s = Pixels / 1920.0;
    constexpr std::array<Plateau, 3> refs{{{0, kWhite}, {160 * s, kBlack}, {320 * s, kGrey}}};
    constexpr double first = 360 * s, slot = (Pixels - 40 * s - first) / 7;
    return MultiburstLine<Pixels>(refs, first, slot, 16 * s, 502, 438,
                                  std::array<double, 7>{71, 14.3, 7.4, 5.0, 3.8, 3.0, 2.5});
}

// A reference block, then five bursts between 64 and 590.
constexpr Samples<720> MultiburstSDLine() {
    constexpr std::array<Plateau, 2> refs{{{0, {590, 512, 512}}, {80, {327, 512, 512}}}};
    return MultiburstLine<720>(refs, 100, 120, 12, 327, 263,
                               std::array<double, 5>{12, 6, 5, 3.8, 2.5});
}

// Mid-grey with six short white pulses.
template <uint32_t Pixels>
constexpr Samples<Pixels> MarkerLine() {
    return Sample<Pixels>(
        [](uint32_t x) {
            for (int k = 1; k <= 6; ++k) {
                const double d = x + 0.5 - k * (Pixels / 7.0);
                if (d > -3 && d < 3) return kWhite;
            }
            return kGrey;
        },
        true);
}

// Full-swing luma whose frequency rises linearly from a period of 100 pixels
// to one of 2.5 across the line.
template <uint32_t Pixels>
constexpr Samples<Pixels> SweepLine() {
    constexpr double first = Pixels / 20.0, length = Pixels - 2 * first;
    constexpr double f0 = 1 / 100.0, f1 = 1 / 2.5;
    return Sample<Pixels>(
        [](uint32_t x) {
            const double t = x - first;
            if (t < 0 || t >= length) return kGrey;
            const double phase = 2 * kPi * (f0 * t + (f1 - f0) * t * t / (2 * length));
            return Level{502 + 438 * Sine(phase), 512, 512};
        },
        true);
}

template <uint32_t Pixels>
constexpr Samples<Pixels> FlatLine(Level level, bool rise) {
    return Sample<Pixels>([level](uint32_t) { return level; }, rise);
}

// The SDI check field (SMPTE RP 198) is exact: no rise, no shaping.
constexpr Level kEqualiser{408, 768, 768};
constexpr Level kPLL{272, 512, 512};

template <uint32_t Pixels>
constexpr Samples<Pixels> CheckFieldFirstLine() {
    Samples<Pixels> s = FlatLine<Pixels>(kEqualiser, false);
    s[1] = 400;
    return s;
}

// Twelve-sample groups, as the card packs them; samples past the line are black.
template <size_t Words, size_t SampleCount>
constexpr std::array<uint32_t, Words> Pack(const std::array<uint16_t, SampleCount>& s) {
    std::array<uint32_t, Words> words{};
    for (size_t w = 0; w < Words; ++w) {
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k) {
            const size_t i = 3 * w + k;
            const uint32_t sample = i < s.size() ? s[i] : (i % 2 ? 64 : 512);
            v |= sample << (10 * k);
        }
        words[w] = ToOrder<uint32_t, std::endian::little>(v);
    }
    return words;
}

constexpr size_t kWords1080 = 1280;
constexpr size_t kWords720 = 864;
constexpr size_t kWordsSD = 480;

// Colour bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr std::array<Level, 8> kBars100HD{{kWhite, {877, 64, 553}, {754, 615, 64}, {690, 167, 105},
                                           {314, 857, 919}, {250, 409, 960}, {127, 960, 471}, kBlack}};
constexpr std::array<Level, 8> kBars100SD{{kWhite, {840, 64, 585}, {678, 663, 64}, {578, 215, 137},
                                           {426, 809, 887}, {326, 361, 960}, {164, 960, 439}, kBlack}};
constexpr std::array<Level, 8> kBars75HD{{kWhite, {674, 176, 543}, {581, 589, 176}, {534, 253, 207},
                                          {251, 771, 817}, {204, 435, 848}, {111, 848, 481}, kBlack}};
constexpr std::array<Level, 8> kBars75SD{{kWhite, {646, 176, 567}, {525, 625, 176}, {450, 289, 231},
                                          {335, 735, 793}, {260, 399, 848}, {139, 848, 457}, kBlack}};

// The lines of the HD standards, alike but for their width.
template <uint32_t Pixels, size_t Words>
struct HDLines {
    static constexpr auto bars100 = Pack<Words>(BarsLine<Pixels>(kBars100HD));
    static constexpr auto bars75 = Pack<Words>(BarsLine<Pixels>(kBars75HD));
    static constexpr auto ramp = Pack<Words>(RampLine<Pixels>());
    static constexpr auto multiburst = Pack<Words>(MultiburstHDLine<Pixels>());
    static constexpr auto markers = Pack<Words>(MarkerLine<Pixels>());
    static constexpr auto sweep = Pack<Words>(SweepLine<Pixels>());
    static constexpr auto checkFirst = Pack<Words>(CheckFieldFirstLine<Pixels>());
    static constexpr auto equaliser = Pack<Words>(FlatLine<Pixels>(kEqualiser, false));
    static constexpr auto pll = Pack<Words>(FlatLine<Pixels>(kPLL, false));
    static constexpr auto flat = Pack<Words>(FlatLine<Pixels>(kGrey, true));
};
using L1080 = HDLines<1920, kWords1080>;
using L720 = HDLines<1280, kWords720>;

constexpr auto kBars100_SD = Pack<kWordsSD>(BarsLine<720>(kBars100SD));
constexpr auto kBars75_SD = Pack<kWordsSD>(BarsLine<720>(kBars75SD));
constexpr auto kRamp_SD = Pack<kWordsSD>(RampLine<720>());
constexpr auto kMultiburst_SD = Pack<kWordsSD>(MultiburstSDLine());
constexpr auto kMarkers_SD = Pack<kWordsSD>(MarkerLine<720>());
constexpr auto kSweep_SD = Pack<kWordsSD>(SweepLine<720>());
constexpr auto kEqualiser_SD = Pack<kWordsSD>(FlatLine<720>(kEqualiser, false));
constexpr auto kPLL_SD = Pack<kWordsSD>(FlatLine<720>(kPLL, false));
constexpr auto kFlat_525 = Pack<kWordsSD>(FlatLine<720>({511, 512, 512}, true));
constexpr auto kFlat_625 = Pack<kWordsSD>(FlatLine<720>(kGrey, true));

// The 2K raster opens with 32 lines of the PLL line.
constexpr TestPatternSegment k2KHeader{0, 31, L1080::pll.data()};

// One stored line over the whole raster of every standard.
constexpr SegmentTestPatternData WholeFrame(const char* name, const uint32_t* hd1080,
                                            const uint32_t* hd720, const uint32_t* sd525,
                                            const uint32_t* sd625) {
    return {name,
            {{{0, 1079, hd1080}},
             {{0, 719, hd720}},
             {{0, 485, sd525}},
             {{0, 575, sd625}},
             {{0, 1079, hd1080}},
             {k2KHeader, {32, 1587, hd1080}}}};
}

}  // namespace

const SegmentTestPatternData MAVKTestPatternSegments[kNumSegmentedTestPatterns] = {
    WholeFrame("100% ColorBars", L1080::bars100.data(), L720::bars100.data(), kBars100_SD.data(),
               kBars100_SD.data()),
    WholeFrame("75% ColorBars", L1080::bars75.data(), L720::bars75.data(), kBars75_SD.data(),
               kBars75_SD.data()),
    WholeFrame("Ramp", L1080::ramp.data(), L720::ramp.data(), kRamp_SD.data(), kRamp_SD.data()),
    WholeFrame("Multiburst", L1080::multiburst.data(), L720::multiburst.data(),
               kMultiburst_SD.data(), kMultiburst_SD.data()),
    {"Linesweep",
     {{{0, 181, L1080::markers.data()}, {182, 901, L1080::sweep.data()}, {902, 1079, L1080::markers.data()}},
      {{0, 120, L720::markers.data()}, {121, 600, L720::sweep.data()}, {601, 719, L720::markers.data()}},
      {{0, 340, kSweep_SD.data()}, {341, 485, kMarkers_SD.data()}},
      {{0, 403, kSweep_SD.data()}, {404, 575, kMarkers_SD.data()}},
      {{0, 181, L1080::markers.data()}, {182, 901, L1080::sweep.data()}, {902, 1079, L1080::markers.data()}},
      {k2KHeader,
       {32, 293, L1080::markers.data()},
       {294, 1330, L1080::sweep.data()},
       {1331, 1587, L1080::markers.data()}}}},
    {"Check Field",
     {{{0, 0, L1080::checkFirst.data()},
       {1, 1, L1080::equaliser.data()},
       {2, 2, L1080::checkFirst.data()},
       {3, 542, L1080::equaliser.data()},
       {543, 1079, L1080::pll.data()}},
      {{0, 1, L720::checkFirst.data()}, {2, 360, L720::equaliser.data()}, {361, 719, L720::pll.data()}},
      {{0, 242, kEqualiser_SD.data()}, {243, 485, kPLL_SD.data()}},
      {{0, 287, kEqualiser_SD.data()}, {288, 575, kPLL_SD.data()}},
      {{0, 0, L1080::checkFirst.data()},
       {1, 1, L1080::equaliser.data()},
       {2, 2, L1080::checkFirst.data()},
       {3, 542, L1080::equaliser.data()},
       {543, 1079, L1080::pll.data()}},
      {k2KHeader,
       {32, 32, L1080::checkFirst.data()},
       {33, 33, L1080::equaliser.data()},
       {34, 34, L1080::checkFirst.data()},
       {35, 813, L1080::equaliser.data()},
       {814, 1587, L1080::pll.data()}}}},
    WholeFrame("Flat Field", L1080::flat.data(), L720::flat.data(), kFlat_525.data(), kFlat_625.data()),
    // Five bands: 100% bars, 75% bars, ramp, multiburst, flat field.
    {"Multi Pattern",
     {{{0, 215, L1080::bars100.data()},
       {216, 431, L1080::bars75.data()},
       {432, 647, L1080::ramp.data()},
       {648, 863, L1080::multiburst.data()},
       {864, 1079, L1080::flat.data()}},
      {{0, 143, L720::bars100.data()},
       {144, 287, L720::bars75.data()},
       {288, 431, L720::ramp.data()},
       {432, 575, L720::multiburst.data()},
       {576, 719, L720::flat.data()}},
      {{0, 97, kBars100_SD.data()},
       {98, 195, kBars75_SD.data()},
       {196, 293, kRamp_SD.data()},
       {294, 389, kMultiburst_SD.data()},
       {390, 485, kFlat_525.data()}},
      {{0, 115, kBars100_SD.data()},
       {116, 231, kBars75_SD.data()},
       {232, 347, kRamp_SD.data()},
       {348, 463, kMultiburst_SD.data()},
       {464, 575, kFlat_625.data()}},
      {{0, 215, L1080::bars100.data()},
       {216, 431, L1080::bars75.data()},
       {432, 647, L1080::ramp.data()},
       {648, 863, L1080::multiburst.data()},
       {864, 1079, L1080::flat.data()}},
      {k2KHeader,
       {32, 342, L1080::bars100.data()},
       {343, 653, L1080::bars75.data()},
       {654, 964, L1080::ramp.data()},
       {965, 1275, L1080::multiburst.data()},
       {1276, 1587, L1080::flat.data()}}}},
};
