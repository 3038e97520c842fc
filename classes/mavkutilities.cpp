/*
 * Answers timing and layout questions about the card's formats from constant tables, and fills
 * audio buffers. Frame-rate and format lookups scan small tables and fall back to 29.97 or the
 * unknown standard. Buffer sizes come from a per-pixel-layout descriptor table, picked by standard
 * column and then adjusted for ancillary lines and the 2K width. Audio cadences and Varicam
 * repeats are indexed by frame number modulo each row's period. A rate is recovered from a time
 * scale either by exact match or by rounding into the NTSC or whole-rate family of the current
 * rate. Record audio is copied out of six-word groups, and tone and counter patterns are written
 * one sample at a time.
 */
#include "classes/mavkutilities.h"

#include "base/byteorder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <iterator>
#include <numbers>

namespace {

// ---- Frame rates -------------------------------------------------------

struct RateTiming {
    MAVKFrameRate rate;
    double framesPerSecond;
    // Seconds per frame, stored rather than derived; 25 fps gives 0.04.
    double frameTime;
};

// A rate not listed here times as 29.97.
constexpr RateTiming kRateTimings[] = {
    {MAVK_FRAMERATE_6000, 60.0, 0.016666666666666666},
    {MAVK_FRAMERATE_5994, 59.940059940059946, 0.01668333333333333},
    {MAVK_FRAMERATE_3000, 30.0, 0.03333333333333333},
    {MAVK_FRAMERATE_2997, 29.970029970029973, 0.03336666666666666},
    {MAVK_FRAMERATE_2500, 25.0, 0.04},
    {MAVK_FRAMERATE_2400, 24.0, 0.041666666666666664},
    {MAVK_FRAMERATE_2398, 23.976023976023978, 0.041708333333333326},
    {MAVK_FRAMERATE_5000, 50.0, 0.02},
    {MAVK_FRAMERATE_1500, 15.0, 0.06666666666666667},
    {MAVK_FRAMERATE_1498, 14.985014985014987, 0.06673333333333333},
};

const RateTiming& TimingOf(MAVKFrameRate rate) {
    for (const auto& t : kRateTimings) {
        if (t.rate == rate) return t;
    }
    // Row 3 is the 29.97 entry, so an unlisted rate never yields a zero rate or time.
    return kRateTimings[3];
}

// ---- Video formats -----------------------------------------------------

struct FormatFacts {
    MAVKVideoFormat format;
    MAVKStandard standard;
    MAVKFrameRate rate;
};

// Dual-link formats 18 to 20 carry their progressive rate here. A format not
// listed has no standard and times as 29.97.
constexpr FormatFacts kFormatFacts[] = {
    {MAVK_FORMAT_1080i_5000, MAVK_STANDARD_1080, MAVK_FRAMERATE_2500},
    {MAVK_FORMAT_1080i_5994, MAVK_STANDARD_1080, MAVK_FRAMERATE_2997},
    {MAVK_FORMAT_1080i_6000, MAVK_STANDARD_1080, MAVK_FRAMERATE_3000},
    {MAVK_FORMAT_720p_5994, MAVK_STANDARD_720, MAVK_FRAMERATE_5994},
    {MAVK_FORMAT_720p_6000, MAVK_STANDARD_720, MAVK_FRAMERATE_6000},
    {MAVK_FORMAT_1080psf_2398, MAVK_STANDARD_1080, MAVK_FRAMERATE_2398},
    {MAVK_FORMAT_1080psf_2400, MAVK_STANDARD_1080, MAVK_FRAMERATE_2400},
    {MAVK_FORMAT_1080p_2997, MAVK_STANDARD_1080p, MAVK_FRAMERATE_2997},
    {MAVK_FORMAT_1080p_3000, MAVK_STANDARD_1080p, MAVK_FRAMERATE_3000},
    {MAVK_FORMAT_1080p_2500, MAVK_STANDARD_1080p, MAVK_FRAMERATE_2500},
    {MAVK_FORMAT_1080p_2398, MAVK_STANDARD_1080p, MAVK_FRAMERATE_2398},
    {MAVK_FORMAT_1080p_2400, MAVK_STANDARD_1080p, MAVK_FRAMERATE_2400},
    {MAVK_FORMAT_1080p_2K_2398, MAVK_STANDARD_1080p, MAVK_FRAMERATE_2398},
    {MAVK_FORMAT_1080p_2K_2400, MAVK_STANDARD_1080p, MAVK_FRAMERATE_2400},
    {MAVK_FORMAT_1080psf_2K_2398, MAVK_STANDARD_1080, MAVK_FRAMERATE_2398},
    {MAVK_FORMAT_1080psf_2K_2400, MAVK_STANDARD_1080, MAVK_FRAMERATE_2400},
    {MAVK_FORMAT_720p_5000, MAVK_STANDARD_720, MAVK_FRAMERATE_5000},
    {MAVK_FORMAT_1080p_5000, MAVK_STANDARD_1080, MAVK_FRAMERATE_5000},
    {MAVK_FORMAT_1080p_5994, MAVK_STANDARD_1080, MAVK_FRAMERATE_5994},
    {MAVK_FORMAT_1080p_6000, MAVK_STANDARD_1080, MAVK_FRAMERATE_6000},
    {MAVK_FORMAT_720p_2398, MAVK_STANDARD_720, MAVK_FRAMERATE_2398},
    {MAVK_FORMAT_525_5994, MAVK_STANDARD_525, MAVK_FRAMERATE_2997},
    {MAVK_FORMAT_625_5000, MAVK_STANDARD_625, MAVK_FRAMERATE_2500},
    {MAVK_FORMAT_525_2398, MAVK_STANDARD_525, MAVK_FRAMERATE_2398},
    {MAVK_FORMAT_525_2400, MAVK_STANDARD_525, MAVK_FRAMERATE_2400},
    {MAVK_FORMAT_2K_1498, MAVK_STANDARD_2K, MAVK_FRAMERATE_1498},
    {MAVK_FORMAT_2K_1500, MAVK_STANDARD_2K, MAVK_FRAMERATE_1500},
    {MAVK_FORMAT_2K_2398, MAVK_STANDARD_2K, MAVK_FRAMERATE_2398},
    {MAVK_FORMAT_2K_2400, MAVK_STANDARD_2K, MAVK_FRAMERATE_2400},
};

// Returns null for any unlisted format, MAVK_FORMAT_UNKNOWN among them; each caller maps null to
// its own default.
const FormatFacts* FactsOf(MAVKVideoFormat format) {
    for (const auto& f : kFormatFacts) {
        if (f.format == format) return &f;
    }
    return nullptr;
}

// ---- Frame-buffer line geometry ----------------------------------------

// Columns of the descriptor table; 1080 and 1080p share one.
enum RasterColumn { k1080, k720, k525, k625, k2K, kRasterColumns };

// Indexed by MAVKStandard 0 to 5. MAVK_STANDARD_UNKNOWN (6) has no entry, so it must be rejected
// before indexing.
constexpr RasterColumn kColumnOfStandard[] = {
    k1080,  // MAVK_STANDARD_1080
    k720,   // MAVK_STANDARD_720
    k525,   // MAVK_STANDARD_525
    k625,   // MAVK_STANDARD_625
    k1080,  // MAVK_STANDARD_1080p
    k2K,    // MAVK_STANDARD_2K
};

// Lines of the rasters with their ancillary lines; 1080 depends on the format.
constexpr uint32_t kVancLines[kRasterColumns] = {0, 740, 508, 598, 1588};

// Each descriptor reads as lines, pixels and line pitch in 32-bit words; GetVideoActiveSize
// multiplies the pitch by 4 to get bytes.
struct PixelLayout {
    FormatDescriptor raster[kRasterColumns];
    uint32_t vancLines1080;      // 1112 or 1092
    FormatDescriptor wide2K;     // lines unused; all zero: no 2K-wide layout
};

// A zero pitch and zero lines give a size of 0, so this marks a raster that a layout lacks.
constexpr FormatDescriptor kNone = {0, 0, 0};

// One 32-bit word per pixel (the RGB and alpha layouts).
constexpr PixelLayout kWordPerPixel = {
    {{1080, 1920, 1920}, {720, 1280, 1280}, {486, 720, 720}, {576, 720, 720}, {1556, 2048, 2048}},
    1092, {0, 2048, 2048}};
// Two pixels per 32-bit word.
constexpr PixelLayout k8BitYCbCr = {
    {{1080, 1920, 960}, {720, 1280, 640}, {486, 720, 360}, {576, 720, 360}, {1556, 2048, 1024}},
    1112, {0, 2048, 1024}};
// Three bytes per pixel.
constexpr PixelLayout k24BitRGB = {
    {{1080, 1920, 1440}, {720, 1280, 960}, {486, 720, 540}, {576, 720, 540}, {1556, 2048, 1536}},
    1092, kNone};

// Indexed by MAVKFrameBufferFormat.
constexpr PixelLayout kPixelLayouts[] = {
    // MAVK_FBF_10BIT_YCBCR: six pixels per four words
    {{{1080, 1920, 1280}, {720, 1280, 864}, {486, 720, 480}, {576, 720, 480}, {1556, 2048, 1376}},
     1112, {0, 2048, 1376}},
    k8BitYCbCr,      // MAVK_FBF_8BIT_YCBCR
    kWordPerPixel,   // MAVK_FBF_ARGB
    kWordPerPixel,   // MAVK_FBF_RGBA
    kWordPerPixel,   // MAVK_FBF_10BIT_RGB
    k8BitYCbCr,      // MAVK_FBF_8BIT_YCBCR_YUY2
    kWordPerPixel,   // MAVK_FBF_ABGR
    kWordPerPixel,   // MAVK_FBF_10BIT_DPX
    // MAVK_FBF_10BIT_YCBCR_DPX
    {{{1080, 1920, 1280}, {720, 1280, 864}, {486, 720, 480}, {576, 720, 480}, {1556, 2048, 2048}},
     1092, kNone},
    // MAVK_FBF_8BIT_DVCPRO, MAVK_FBF_8BIT_QREZ and MAVK_FBF_8BIT_HDV exist in HD only.
    {{{1080, 1280, 640}, {720, 960, 480}, kNone, kNone, kNone}, 1112, kNone},
    {{{540, 960, 480}, {360, 640, 320}, kNone, kNone, kNone}, 1112, kNone},
    {{{1080, 1440, 720}, {720, 960, 480}, kNone, kNone, kNone}, 1112, kNone},
    k24BitRGB,       // MAVK_FBF_24BIT_RGB
    k24BitRGB,       // MAVK_FBF_24BIT_BGR
    kWordPerPixel,   // MAVK_FBF_10BIT_YCBCRA
    kWordPerPixel,   // MAVK_FBF_10BIT_DPX_LITTLEENDIAN
};
// Keeps the table in step with the enum, so indexing by any named layout stays in range.
static_assert(std::size(kPixelLayouts) == MAVK_FBF_10BIT_DPX_LITTLEENDIAN + 1);

// Formats 13 to 16, the 2K-wide rasters carried as 1080, take the 2048-pixel line width.
bool IsWide2KFormat(MAVKVideoFormat format) {
    return format >= MAVK_FORMAT_1080p_2K_2398 && format <= MAVK_FORMAT_1080psf_2K_2400;
}

// ---- Audio cadences ----------------------------------------------------

struct AudioCadence {
    MAVKFrameRate rate;
    // At 59.94 the five frames give 800 + 4 × 801 = 4004 samples, exactly 48000 × 5 / 59.94.
    uint32_t samples48k[5];
    uint32_t samples96k[5];
};

// Indexed by frame number mod 5; each row sums to five frames of samples.
constexpr AudioCadence kAudioCadences[] = {
    {MAVK_FRAMERATE_6000, {800, 800, 800, 800, 800}, {1600, 1600, 1600, 1600, 1600}},
    {MAVK_FRAMERATE_5994, {800, 801, 801, 801, 801}, {1602, 1601, 1602, 1601, 1602}},
    {MAVK_FRAMERATE_3000, {1600, 1600, 1600, 1600, 1600}, {3200, 3200, 3200, 3200, 3200}},
    {MAVK_FRAMERATE_2997, {1602, 1601, 1602, 1601, 1602}, {3204, 3203, 3203, 3203, 3203}},
    {MAVK_FRAMERATE_2500, {1920, 1920, 1920, 1920, 1920}, {3840, 3840, 3840, 3840, 3840}},
    {MAVK_FRAMERATE_2400, {2000, 2000, 2000, 2000, 2000}, {4000, 4000, 4000, 4000, 4000}},
    {MAVK_FRAMERATE_2398, {2002, 2002, 2002, 2002, 2002}, {4004, 4004, 4004, 4004, 4004}},
    {MAVK_FRAMERATE_5000, {960, 960, 960, 960, 960}, {1920, 1920, 1920, 1920, 1920}},
    {MAVK_FRAMERATE_1500, {3200, 3200, 3200, 3200, 3200}, {6400, 6400, 6400, 6400, 6400}},
    {MAVK_FRAMERATE_1498, {3204, 3203, 3203, 3203, 3203}, {6408, 6406, 6406, 6406, 6406}},
};

// ---- Varicam repeats ---------------------------------------------------

struct VaricamCadence {
    MAVKFrameRate transport;
    MAVKFrameRate varicam;
    // The number of repeats entries that are used. For 25 on 60, {2, 3, 2, 3, 2} sums to 12
    // transport frames per 5 Varicam frames, which is 60 / 25 × 5.
    uint32_t period;
    uint32_t repeats[5];  // indexed by frame number mod period
};

constexpr VaricamCadence kVaricamCadences[] = {
    {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_6000, 1, {1}},
    {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_3000, 1, {2}},
    {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_2500, 5, {2, 3, 2, 3, 2}},
    {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_2400, 2, {2, 3}},
    {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_5000, 5, {2, 1, 1, 1, 1}},
    {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_1500, 1, {4}},
    {MAVK_FRAMERATE_5994, MAVK_FRAMERATE_5994, 1, {1}},
    {MAVK_FRAMERATE_5994, MAVK_FRAMERATE_2997, 1, {2}},
    {MAVK_FRAMERATE_5994, MAVK_FRAMERATE_2398, 2, {2, 3}},
    {MAVK_FRAMERATE_5994, MAVK_FRAMERATE_1498, 1, {4}},
};

// ---- Rates from a time scale -------------------------------------------

struct ScaleRate {
    int32_t scale;  // with a duration of 100
    MAVKFrameRate rate;
};

// Matched only when the duration is 100, so scale 2997 stands for 29.97 fps.
constexpr ScaleRate kExactScales[] = {
    {1498, MAVK_FRAMERATE_1498}, {1500, MAVK_FRAMERATE_1500}, {2398, MAVK_FRAMERATE_2398},
    {2400, MAVK_FRAMERATE_2400}, {2500, MAVK_FRAMERATE_2500}, {2997, MAVK_FRAMERATE_2997},
    {3000, MAVK_FRAMERATE_3000}, {5000, MAVK_FRAMERATE_5000}, {5994, MAVK_FRAMERATE_5994},
};

struct RateBound {
    int64_t atMost;  // hundredths of a frame per second
    MAVKFrameRate rate;
};

// Rounded rates fall to the first row whose bound they do not pass; the last
// row takes the rest.
constexpr RateBound kNtscFamily[] = {
    {1598, MAVK_FRAMERATE_1498},
    {2498, MAVK_FRAMERATE_2398},
    {3097, MAVK_FRAMERATE_2997},
    {std::numeric_limits<int64_t>::max(), MAVK_FRAMERATE_5994},
};

constexpr RateBound kWholeFamily[] = {
    {1600, MAVK_FRAMERATE_1500},
    {2499, MAVK_FRAMERATE_2400},
    {2600, MAVK_FRAMERATE_2500},
    {3100, MAVK_FRAMERATE_3000},
    {5100, MAVK_FRAMERATE_5000},
    {std::numeric_limits<int64_t>::max(), MAVK_FRAMERATE_6000},
};

template <size_t N>
MAVKFrameRate RateWithin(const RateBound (&family)[N], int64_t hundredths) {
    // The first row whose bound is at least the input wins. For example, 2400 hundredths passes
    // 1600 in the whole family and stops at 2499, giving 24.
    for (const auto& b : family) {
        if (hundredths <= b.atMost) return b.rate;
    }
    return family[N - 1].rate;
}

// The four 1000/1001 rates; a current rate among them picks the NTSC family in
// GetFrameRateFromScale.
bool IsNtscRate(MAVKFrameRate rate) {
    return rate == MAVK_FRAMERATE_5994 || rate == MAVK_FRAMERATE_2997 ||
           rate == MAVK_FRAMERATE_2398 || rate == MAVK_FRAMERATE_1498;
}

// Whole-number rates; a current rate among them picks the whole family.
bool IsWholeRate(MAVKFrameRate rate) {
    return rate == MAVK_FRAMERATE_6000 || rate == MAVK_FRAMERATE_3000 ||
           rate == MAVK_FRAMERATE_2500 || rate == MAVK_FRAMERATE_2400 ||
           rate == MAVK_FRAMERATE_5000 || rate == MAVK_FRAMERATE_1500;
}

// ---- Audio samples -----------------------------------------------------

constexpr uint32_t kAudioWordsPerFrame = 6;

// Sample words are host values; the flag asks for them byte-reversed, as a
// consumer of the other byte order reads them.
template <typename Word>
Word ByteSwapIf(Word value, bool byteSwap) {
    return byteSwap ? ByteSwap(value) : value;
}

// Full scale of a bitsPerSample sample; none beyond 32 bits.
double SampleScale(uint32_t bitsPerSample) {
    // 16 bits gives 32768 and 24 gives 8388608. A width of 0 wraps shift to a huge value and, like
    // widths above 32, gives 0.
    const uint32_t shift = bitsPerSample - 1;
    return shift < 32 ? static_cast<double>(uint64_t{1} << shift) : 0.0;
}

// v × scale + 0.5 truncated toward zero, saturated to the sample width: a peak
// of full amplitude would otherwise wrap to the opposite extreme (or overflow
// at 32 bits). A NaN (a zero cycle length) gives silence.
int32_t ToneSample(double phase, double cycle, double amplitude, double scale) {
    // The sine passes through a float, so it carries single precision before scaling.
    const float v = static_cast<float>(std::sin(2.0 * std::numbers::pi * phase / cycle) * amplitude);
    const double s = static_cast<double>(v) * scale + 0.5;
    // A scale of 0, from an unsupported width, also gives silence.
    if (std::isnan(s) || scale == 0.0) return 0;
    // At 16 bits a full positive peak gives 32768.5 and is clamped to 32767. The low end stops at
    // -scale.
    if (s >= scale - 1.0) return static_cast<int32_t>(scale - 1.0);
    if (s <= -scale) return static_cast<int32_t>(-scale);
    return static_cast<int32_t>(s);
}

// Subtracts one cycle once the phase has passed it. With cycle 48, the phase runs up to 48, then
// 49 becomes 1. Because sin is periodic, the value is unchanged.
void AdvancePhase(double& phase, double cycle) {
    phase += 1.0;
    if (phase > cycle) phase -= cycle;
}

}  // namespace

// An unlisted rate gets the 29.97 figures through TimingOf.
double GetFramesPerSecond(MAVKFrameRate rate) {
    return TimingOf(rate).framesPerSecond;
}

double GetFrameTime(MAVKFrameRate rate) {
    return TimingOf(rate).frameTime;
}

MAVKStandard GetMAVKStandardFromVideoFormat(MAVKVideoFormat format) {
    const FormatFacts* facts = FactsOf(format);
    return facts ? facts->standard : MAVK_STANDARD_UNKNOWN;
}

// An unlisted format reports 29.97, which matches TimingOf's fallback.
MAVKFrameRate GetMAVKFrameRateFromVideoFormat(MAVKVideoFormat format) {
    const FormatFacts* facts = FactsOf(format);
    return facts ? facts->rate : MAVK_FRAMERATE_2997;
}

FormatDescriptor GetFormatDescriptor(MAVKStandard standard, MAVKFrameBufferFormat format,
                                     bool vanc, bool wide2K) {
    // A standard past 2K (UNKNOWN included) or a layout past the table gives the all-zero
    // descriptor, and so a size of 0.
    if (standard > MAVK_STANDARD_2K || format >= std::size(kPixelLayouts)) return kNone;
    const PixelLayout& layout = kPixelLayouts[format];
    const RasterColumn column = kColumnOfStandard[standard];
    FormatDescriptor d = layout.raster[column];
    // Only the line count changes. 1080 and 1080p take the layout's own count (1112 or 1092), and
    // the others take the fixed table, so 525 becomes 508 and 2K becomes 1588.
    if (vanc) d.numLines = column == k1080 ? layout.vancLines1080 : kVancLines[column];
    // The line count is kept, but the pixels and pitch become the layout's 2K-wide ones. For
    // 10-bit YCbCr that is 2048 pixels and 1376 words; layouts without a wide entry give zero.
    if (wide2K) {
        if (layout.wide2K.numPixels == 0) return kNone;
        d.numPixels = layout.wide2K.numPixels;
        d.linePitch = layout.wide2K.linePitch;
    }
    return d;
}

uint32_t GetVideoActiveSize(MAVKVideoFormat format, MAVKFrameBufferFormat fbFormat, bool vanc) {
    const MAVKStandard standard = GetMAVKStandardFromVideoFormat(format);
    if (standard == MAVK_STANDARD_UNKNOWN) return 0;
    const FormatDescriptor d = GetFormatDescriptor(standard, fbFormat, vanc, IsWide2KFormat(format));
    // Bytes are pitch × lines × 4. For 10-bit YCbCr 1080 that is 1280 × 1080 × 4 = 5529600.
    return d.linePitch * d.numLines * 4;
}

uint32_t GetVideoWriteSize(MAVKVideoFormat format, MAVKFrameBufferFormat fbFormat, bool vanc) {
    constexpr uint32_t kPage = 4096;
    const uint32_t active = GetVideoActiveSize(format, fbFormat, vanc);
    // Rounds up to whole 4096-byte pages. 5529600 is exactly 1350 pages, while 720 at 864 × 720 ×
    // 4 = 2488320 rounds up to 2490368. Zero stays zero.
    return (active + kPage - 1) / kPage * kPage;
}

// The column is frameNumber mod 5; frame 7 at 29.97 and 48 kHz reads column 2, which is 1602. An
// unlisted frame rate or audio rate gives 0.
uint32_t GetAudioSamplesPerFrame(MAVKFrameRate rate, MAVKAudioRate audioRate, uint32_t frameNumber) {
    for (const auto& c : kAudioCadences) {
        if (c.rate != rate) continue;
        switch (audioRate) {
            case MAVK_AUDIO_48K: return c.samples48k[frameNumber % 5];
            case MAVK_AUDIO_96K: return c.samples96k[frameNumber % 5];
            default: return 0;
        }
    }
    return 0;
}

// Only a listed transport/Varicam pair returns a count, and any other pair gives 0. For 23.98 on
// 59.94, frame 5 reads 5 mod 2 = 1, which is 3 repeats.
uint32_t GetVaricamRepeatCount(MAVKFrameRate varicamRate, MAVKFrameRate transportRate,
                               uint32_t frameNumber) {
    for (const auto& c : kVaricamCadences) {
        if (c.transport == transportRate && c.varicam == varicamRate) {
            return c.repeats[frameNumber % c.period];
        }
    }
    return 0;
}

MAVKFrameRate GetFrameRateFromScale(int32_t timeScale, int32_t duration, MAVKFrameRate current) {
    // With duration 100 the scale is the rate in hundredths. An unlisted scale, 6000 among them,
    // gives 60.
    if (duration == 100) {
        for (const auto& s : kExactScales) {
            if (s.scale == timeScale) return s.rate;
        }
        return MAVK_FRAMERATE_6000;
    }
    // A zero duration keeps the current rate rather than dividing.
    if (duration == 0) return current;
    // In 64 bits: INT32_MIN / -1 and the hundredths of a large scale overflow 32.
    const int64_t hundredths = int64_t{timeScale} / int64_t{duration} * 100;
    // Division truncates before the × 100, so 30000/1001 gives 29, or 2900 hundredths. The NTSC
    // family maps that to 29.97 (at most 3097) and the whole family to 30 (at most 3100).
    if (IsNtscRate(current)) return RateWithin(kNtscFamily, hundredths);
    if (IsWholeRate(current)) return RateWithin(kWholeFamily, hundredths);
    // A current rate in neither family, such as UNKNOWN, gives 60.
    return MAVK_FRAMERATE_6000;
}

int RecordCopyAudio(const uint32_t* source, void* destination, int startPhase, int byteCount,
                    int firstChannel, int channelCount, bool copy32) {
    constexpr int kWords = static_cast<int>(kAudioWordsPerFrame);
    // Any other phase, or a negative channel, would read before the source.
    if (startPhase < 0 || startPhase >= kWords || firstChannel < 0 || channelCount < 0 ||
        byteCount < 0) {
        return 0;
    }
    int first = firstChannel;
    // A nonzero phase moves the channel offset by 6 - startPhase; phase 2 and channel 5 give 9.
    if (startPhase != 0) first = first + kWords - startPhase;
    int frames = byteCount / (kWords * 4);
    // Whole six-word groups fit in byteCount, then the leftover whole words are counted; 100 bytes
    // gives 4 groups and 1 word.
    const int rest = (byteCount - kWords * 4 * frames) / 4;
    // If more words are left over than the offset, one more group is copied. An offset past a
    // group's last word is pulled back by one group, and a group is added first when words are
    // left over. With offset 9, 60 bytes gives 3 groups from offset 3.
    if (rest > first) {
        ++frames;
    } else if (rest != 0 && first > kWords - 1) {
        ++frames;
        first -= kWords;
    } else if (first > kWords - 1) {
        first -= kWords;
    }

    auto* out32 = static_cast<uint32_t*>(destination);
    // copy32 decides whether the destination takes whole 32-bit words or only each word's upper 16
    // bits.
    auto* out16 = static_cast<uint16_t*>(destination);
    for (int f = 0; f < frames; ++f) {
        for (int w = first; w < first + channelCount; ++w) {
            // The source's first six-word group is never read; channel w of group f sits at 6 + 6f
            // + w.
            const uint32_t word = source[kWords + kWords * f + w];
            if (copy32) {
                *out32++ = word;
            } else {
                *out16++ = static_cast<uint16_t>(word >> 16);
            }
        }
    }
    // Returns the number of groups copied, not bytes. The destination needs room for frames ×
    // channelCount words.
    return frames;
}

namespace {

// One tone into words of either width; a 16-bit word holds the low half of the
// sample, which is the whole sample when bitsPerSample is 16.
template <typename Word>
uint32_t AddTone(Word* destination, uint32_t& sampleCounter, uint32_t numSamples, double sampleRate,
                 double amplitude, double frequency, uint32_t bitsPerSample, bool byteSwap,
                 uint32_t numChannels) {
    const double scale = SampleScale(bitsPerSample);
    // Samples per cycle, for example 48000 / 1000 = 48.
    const double cycle = sampleRate / frequency;
    // The phase starts from the running counter, so successive calls continue one tone. A start
    // beyond one cycle still gives the right sine.
    double phase = sampleCounter;
    for (uint32_t i = 0; i < numSamples; ++i) {
        const auto sample = static_cast<Word>(ToneSample(phase, cycle, amplitude, scale));
        // Every channel receives the same sample.
        for (uint32_t ch = 0; ch < numChannels; ++ch) *destination++ = ByteSwapIf(sample, byteSwap);
        ++sampleCounter;
        AdvancePhase(phase, cycle);
    }
    // Bytes written; 800 samples on 2 channels of 4-byte words give 6400.
    return numSamples * numChannels * sizeof(Word);
}

}  // namespace

uint32_t AddAudioTone(uint32_t* destination, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, double amplitude, double frequency,
                      uint32_t bitsPerSample, bool byteSwap, uint32_t numChannels) {
    // The pointer type picks the 32-bit word width.
    return AddTone(destination, sampleCounter, numSamples, sampleRate, amplitude, frequency,
                   bitsPerSample, byteSwap, numChannels);
}

uint32_t AddAudioTone(uint16_t* destination, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, double amplitude, double frequency,
                      uint32_t bitsPerSample, bool byteSwap, uint32_t numChannels) {
    // The pointer type picks the 16-bit word width.
    return AddTone(destination, sampleCounter, numSamples, sampleRate, amplitude, frequency,
                   bitsPerSample, byteSwap, numChannels);
}

uint32_t AddAudioTone(uint32_t* destination, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, double amplitude, const double* frequencies,
                      uint32_t bitsPerSample, bool byteSwap, uint32_t numChannels) {
    // One phase per channel is kept for at most this many channels.
    numChannels = std::min(numChannels, kMaxToneChannels);
    const double scale = SampleScale(bitsPerSample);
    // Each channel keeps its own cycle and phase, both starting from the shared counter;
    // frequencies must hold an entry for each channel left after the clamp.
    double cycle[kMaxToneChannels];
    double phase[kMaxToneChannels];
    for (uint32_t ch = 0; ch < numChannels; ++ch) {
        cycle[ch] = sampleRate / frequencies[ch];
        phase[ch] = sampleCounter;
    }
    // Channels are interleaved within each sample, and the counter advances once per sample, not
    // once per channel.
    for (uint32_t i = 0; i < numSamples; ++i) {
        for (uint32_t ch = 0; ch < numChannels; ++ch) {
            const auto sample = static_cast<uint32_t>(ToneSample(phase[ch], cycle[ch], amplitude, scale));
            *destination++ = ByteSwapIf(sample, byteSwap);
            AdvancePhase(phase[ch], cycle[ch]);
        }
        ++sampleCounter;
    }
    // Bytes written, counting only the clamped channels.
    return numSamples * numChannels * 4;
}

uint32_t AddAudioTestPattern(uint32_t* destination, uint32_t& sampleCounter, uint32_t numSamples,
                             uint32_t modulus, bool byteSwap, uint32_t numChannels) {
    // A zero modulus would divide by zero, so nothing is written.
    if (modulus == 0) return 0;
    for (uint32_t i = 0; i < numSamples; ++i) {
        // The counter mod modulus sits in the upper 16 bits; modulus 256 and counter 300 give 44
        // << 16 = 0x2C0000.
        const uint32_t word = ByteSwapIf((sampleCounter % modulus) << 16, byteSwap);
        for (uint32_t ch = 0; ch < numChannels; ++ch) *destination++ = word;
        ++sampleCounter;
    }
    // Bytes, at 4 per word written.
    return numSamples * numChannels * 4;
}
