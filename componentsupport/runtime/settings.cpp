/*
 * Answers the Settings record's derived questions from lookup tables keyed by its codes: frame
 * formats, rasters and frame rates. Frame-buffer width and height come from the raster adjusted by
 * the direction's frame format. Row bytes build on that width, and frame size on row bytes times
 * height. Audio sample counts and cadence positions follow from the frame rate and sample rate.
 * The preference map is read and written through a table of member pointers.
 */
#include "componentsupport/runtime/settings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "classes/mavktypes.h"

namespace QYX::Brisa {

namespace {

// A frame format the record knows: its pixel format and how its frame
// buffer differs from the wire raster.
struct FrameFormat {
    int32_t format;
    OSType fourCC;
    OSType logFourCC;         // when logRGB is set
    int32_t widthOn1920x1080; // 0: the raster width
    int32_t widthOn1280x720;  // 0: the raster width
    bool halfSize;            // half the raster, rounded up, both ways
    int32_t bytesPerPixel;    // 0: 'v210' rows of 48-pixel groups of 128 bytes
};

// Searched front to back by FindFrameFormat. The DVCPRO and HDV entries narrow the buffer only on
// the two HD rasters, and Qrez halves both sides on any raster.
constexpr FrameFormat kFrameFormats[] = {
    {MAVK_FBF_10BIT_YCBCR, 'v210', 'v210', 0, 0, false, 0},
    {MAVK_FBF_8BIT_YCBCR, '2vuy', '2vuy', 0, 0, false, 2},
    {MAVK_FBF_RGBA, 32, 32, 0, 0, false, 4},
    {MAVK_FBF_10BIT_DPX, 'R10k', 'R10g', 0, 0, false, 4},
    {MAVK_FBF_8BIT_DVCPRO, '2vuy', '2vuy', 1280, 960, false, 2},
    {MAVK_FBF_8BIT_QREZ, 'Qrez', 'Qrez', 0, 0, true, 2},
    {MAVK_FBF_8BIT_HDV, '2vuy', '2vuy', 1440, 960, false, 2},
};

// Null for a code not in the table. The size getters then fall back to the raster, while GetFourCC
// and GetRowBytes report an error.
const FrameFormat* FindFrameFormat(int32_t format) {
    for (const FrameFormat& f : kFrameFormats) {
        if (f.format == format) return &f;
    }
    return nullptr;
}

struct Raster {
    int32_t geometry;
    int32_t width;
    int32_t height;
};

constexpr Raster kRasters[] = {
    {MAVK_FG_1920x1080, 1920, 1080}, {MAVK_FG_1280x720, 1280, 720},   {MAVK_FG_720x486, 720, 486},
    {MAVK_FG_720x576, 720, 576},     {MAVK_FG_720x508, 720, 508},     {MAVK_FG_720x598, 720, 598},
    {MAVK_FG_1920x1112, 1920, 1112}, {MAVK_FG_1280x740, 1280, 740},   {MAVK_FG_2048x1080, 2048, 1080},
    {MAVK_FG_2048x1556, 2048, 1556},
};

// An unknown geometry gives a 0 by 0 raster, so every buffer width, height, row-bytes and
// frame-size answer built on it is 0.
Raster RasterOf(int32_t geometry) {
    for (const Raster& r : kRasters) {
        if (r.geometry == geometry) return r;
    }
    return {geometry, 0, 0};
}

struct Rate {
    int32_t frameRate;
    Fixed fixed;
    int32_t scale;
};

// Fixed is 16.16 (GetFrameRateAsFloat divides by 65536), and scale is the rate times 100; for
// example, MAVK_FRAMERATE_2997 has scale 2997.
constexpr Rate kRates[] = {
    {MAVK_FRAMERATE_6000, 0x003C0000, 6000}, {MAVK_FRAMERATE_5994, 0x003BF0A3, 5994},
    {MAVK_FRAMERATE_3000, 0x001E0000, 3000}, {MAVK_FRAMERATE_2997, 0x001DF851, 2997},
    {MAVK_FRAMERATE_2500, 0x00190000, 2500}, {MAVK_FRAMERATE_2400, 0x00180000, 2400},
    {MAVK_FRAMERATE_2398, 0x0017F9DB, 2398}, {MAVK_FRAMERATE_5000, 0x00320000, 5000},
    {MAVK_FRAMERATE_1500, 0x000F0000, 1500}, {MAVK_FRAMERATE_1498, 0x000EFC29, 1498},
};

const Rate* FindRate(int32_t frameRate) {
    for (const Rate& r : kRates) {
        if (r.frameRate == frameRate) return &r;
    }
    return nullptr;
}

// A caller's error: reported the way a failed assertion is, without ending
// the host application.
void ReportCallerError(int line) {
    // The line passed in is the caller's __LINE__ in this file; nothing aborts, and the caller
    // goes on to return its fallback.
    std::fprintf(stderr, "QYX_VDO_Brisa_VideoUnitRegisters:%d: failed assertion `%s'\n", line, "false");
}

void ReportUnknownFrameFormat(int line) {
    std::puts("unknown frame format");
    ReportCallerError(line);
}

enum class AudioRate { k44100, k48000, k96000, kOther };

// Only these three exact values count; 32000 or 88200 are kOther.
AudioRate AudioRateOf(int32_t sampleRate) {
    switch (sampleRate) {
    case 44100: return AudioRate::k44100;
    case 48000: return AudioRate::k48000;
    case 96000: return AudioRate::k96000;
    default: return AudioRate::kOther;
    }
}

// The NTSC-family and 25 fps cadences exist only for the three sample rates
// the card runs at; asking for another is the caller's error.
bool IsUnsupportedCadence(int32_t frameRate, AudioRate rate) {
    const bool needsKnownRate = frameRate == MAVK_FRAMERATE_5994 || frameRate == MAVK_FRAMERATE_2997 ||
                                frameRate == MAVK_FRAMERATE_2500;
    return needsKnownRate && rate == AudioRate::kOther;
}

struct FormatRange {
    int32_t first;
    int32_t last;
};

// 720p, 1080p and 1080psf, and film 2K; every other format has fields.
constexpr FormatRange kFormatsWithoutFields[] = {
    {MAVK_FORMAT_720p_5994, MAVK_FORMAT_1080p_2400},
    {MAVK_FORMAT_720p_5000, MAVK_FORMAT_1080p_6000},
    {MAVK_FORMAT_2K_1498, MAVK_FORMAT_2K_2400},
};

struct PrefKey {
    const char* key;
    int32_t Settings::*field;
};

// videoFormat, variCam, logRGB and the two audio sources are not in the table, so they are neither
// saved nor restored.
constexpr PrefKey kPrefKeys[] = {
    {"videoinformat", &Settings::videoInFormat},
    {"videooutformat", &Settings::videoOutFormat},
    {"framerate", &Settings::frameRate},
    {"framegeometry", &Settings::frameGeometry},
    {"standard", &Settings::standard},
    {"audioinwordsize", &Settings::audioInWordSize},
    {"audioinsamplerate", &Settings::audioInSampleRate},
    {"audioinmute", &Settings::audioInMute},
    {"audiooutwordsize", &Settings::audioOutWordSize},
    {"audiooutsamplerate", &Settings::audioOutSampleRate},
    {"audiooutmute", &Settings::audioOutMute},
};

}  // namespace

// Differs from VideoOutputSettingsEqual only in comparing videoInFormat instead of videoOutFormat.
bool Settings::VideoInputSettingsEqual(const Settings& other) const {
    return frameRate == other.frameRate && frameGeometry == other.frameGeometry && standard == other.standard &&
           videoInFormat == other.videoInFormat && videoFormat == other.videoFormat && variCam == other.variCam &&
           logRGB == other.logRGB;
}

bool Settings::VideoOutputSettingsEqual(const Settings& other) const {
    return frameRate == other.frameRate && frameGeometry == other.frameGeometry && standard == other.standard &&
           videoOutFormat == other.videoOutFormat && videoFormat == other.videoFormat &&
           variCam == other.variCam && logRGB == other.logRGB;
}

Fixed Settings::GetFrameRateAsFixed() const {
    const Rate* rate = FindRate(frameRate);
    // With an unknown rate the invalid marker comes back, which GetFrameRateAsFloat turns into
    // about 32768.
    return rate ? rate->fixed : kFixRatioZeroByZero;
}

int32_t Settings::GetScale() const {
    const Rate* rate = FindRate(frameRate);
    return rate ? rate->scale : kFixRatioZeroByZero;
}

float Settings::GetFrameRateAsFloat() const {
    return static_cast<float>(GetFrameRateAsFixed()) * (1.0f / 65536.0f);
}

int32_t Settings::GetIOWidth() const { return RasterOf(frameGeometry).width; }

int32_t Settings::GetIOHeight() const { return RasterOf(frameGeometry).height; }

// halfSize is tested first, so Qrez on 720x486 gives 360. The per-raster widths apply only to
// exact 1920x1080 or 1280x720: HDV gives 1440 and 960 there, and the full width on any other
// raster.
int32_t Settings::GetFBWidth(bool input) const {
    const Raster raster = RasterOf(frameGeometry);
    const FrameFormat* format = FindFrameFormat(input ? videoInFormat : videoOutFormat);
    if (!format) return raster.width;
    if (format->halfSize) return (raster.width + 1) / 2;
    if (raster.width == 1920 && raster.height == 1080 && format->widthOn1920x1080) return format->widthOn1920x1080;
    if (raster.width == 1280 && raster.height == 720 && format->widthOn1280x720) return format->widthOn1280x720;
    return raster.width;
}

int32_t Settings::GetFBHeight(bool input) const {
    const Raster raster = RasterOf(frameGeometry);
    const FrameFormat* format = FindFrameFormat(input ? videoInFormat : videoOutFormat);
    // Only a half-size format changes the height; 486 becomes 243, and an odd height rounds up.
    return format && format->halfSize ? (raster.height + 1) / 2 : raster.height;
}

Rect Settings::GetBounds(bool input) const {
    Rect bounds;
    // Both sides are narrowed to int16; every width and height in the tables fits.
    bounds.bottom = static_cast<int16_t>(GetFBHeight(input));
    bounds.right = static_cast<int16_t>(GetFBWidth(input));
    return bounds;
}

OSType Settings::GetFourCC(bool input) const {
    const FrameFormat* format = FindFrameFormat(input ? videoInFormat : videoOutFormat);
    if (!format) {
        ReportUnknownFrameFormat(__LINE__);
        return 0;
    }
    // Only the DPX entry has a different log code, so logRGB changes nothing for the other
    // formats.
    return logRGB ? format->logFourCC : format->fourCC;
}

int32_t Settings::GetRowBytes(bool input) const {
    const FrameFormat* format = FindFrameFormat(input ? videoInFormat : videoOutFormat);
    if (!format) {
        ReportUnknownFrameFormat(__LINE__);
        return 0;
    }
    const int32_t width = GetFBWidth(input);
    // For 'v210' the width is rounded up to whole 48-pixel groups: 1920 gives 40 groups and 5120
    // bytes, 1280 gives 27 groups and 3456 bytes, and 720 gives 15 groups and 1920 bytes.
    if (format->bytesPerPixel == 0) return (width + 47) / 48 * 128;
    return width * format->bytesPerPixel;
}

// For example, '2vuy' at 1920x1080 gives 3840 row bytes times 1080 rows, which is 4147200; an
// unknown format gives 0 times the height.
int32_t Settings::GetFrameSize(bool input) const { return GetRowBytes(input) * GetFBHeight(input); }

bool Settings::IsInterlace() const {
    for (const FormatRange& r : kFormatsWithoutFields) {
        if (videoFormat >= r.first && videoFormat <= r.last) return false;
    }
    return true;
}

int32_t Settings::DominantField() const { return videoFormat == MAVK_FORMAT_525_5994 ? 1 : 0; }

int32_t Settings::GetSampleRate(bool input) const {
    const int32_t rate = input ? audioInSampleRate : audioOutSampleRate;
    // An unsupported rate answers 0 rather than passing the raw value through.
    return AudioRateOf(rate) == AudioRate::kOther ? 0 : rate;
}

int32_t Settings::GetWordSizeAsBytes(bool input) const {
    switch (input ? audioInWordSize : audioOutWordSize) {
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    // An unknown word size gives the invalid marker, not 0.
    default: return kFixRatioZeroByZero;
    }
}

int32_t Settings::GetSampleCountForSequence(bool input, uint32_t n) const {
    const AudioRate rate = AudioRateOf(input ? audioInSampleRate : audioOutSampleRate);
    if (IsUnsupportedCadence(frameRate, rate)) {
        ReportCallerError(__LINE__);
        return 0;
    }
    // This is 1 when n % 5 is 1 or 3, so the pattern over five frames is 0,1,0,1,0.
    const auto oddInFive = static_cast<int32_t>((n % 5) & 1);
    switch (frameRate) {
    case MAVK_FRAMERATE_5994:
        // At 48 kHz the pattern is 800 then four frames of 801, totalling 4004. At 96 kHz it is
        // 1602,1601,1602,1601,1602, totalling 8008. At 44.1 kHz the answer is 0.
        if (rate == AudioRate::k48000) return n % 5 == 0 ? 800 : 801;
        if (rate == AudioRate::k96000) return 1602 - oddInFive;
        return 0;
    case MAVK_FRAMERATE_2997:
        if (rate == AudioRate::k44100) {
            // This is a 100-frame cycle: even frames get 1472, odd frames get 1471, and frames 22,
            // 46 and 70 also drop to 1471. That makes 147147 samples, or 44100 × 100 × 1001 /
            // 30000.
            const uint32_t m = n % 100;
            if (m == 22 || m == 46 || m == 70) return 1471;
            return 1472 - static_cast<int32_t>(m & 1);
        }
        // This is 1602,1601,1602,1601,1602, which makes 8008 over five frames.
        if (rate == AudioRate::k48000) return 1602 - oddInFive;
        // 16016 samples in five frames; a constant 3203 would fall behind.
        return n % 5 == 0 ? 3204 : 3203;
    case MAVK_FRAMERATE_2500:
        // kOther is rejected above, so the final 3840 is the 96 kHz count.
        return rate == AudioRate::k44100 ? 1764 : rate == AudioRate::k48000 ? 1920 : 3840;
    case MAVK_FRAMERATE_2400:
        return rate == AudioRate::k48000 ? 2000 : rate == AudioRate::k96000 ? 4000 : 0;
    case MAVK_FRAMERATE_2398:
        return rate == AudioRate::k48000 ? 2002 : rate == AudioRate::k96000 ? 4004 : 0;
    default:
        return 0;
    }
}

int32_t Settings::GetFrameCadenceCountForSequence(bool input, uint32_t n) const {
    const AudioRate rate = AudioRateOf(input ? audioInSampleRate : audioOutSampleRate);
    if (IsUnsupportedCadence(frameRate, rate)) {
        ReportCallerError(__LINE__);
        return 0;
    }
    // Runs 1 to 5, matching the five-frame sample patterns above.
    const auto positionInFive = static_cast<int32_t>(n % 5) + 1;
    switch (frameRate) {
    case MAVK_FRAMERATE_5994:
        // 59.94 at 44.1 kHz has no cadence, so the answer is 0, just as the sample count is.
        return rate == AudioRate::k44100 ? 0 : positionInFive;
    case MAVK_FRAMERATE_2997:
        // At 44.1 kHz the position is 1 to 100, matching the 100-frame sample cycle.
        return rate == AudioRate::k44100 ? static_cast<int32_t>(n % 100) + 1 : positionInFive;
    case MAVK_FRAMERATE_2500:
    case MAVK_FRAMERATE_2400:
    case MAVK_FRAMERATE_2398:
    case MAVK_FRAMERATE_1500:
    case MAVK_FRAMERATE_1498:
        // These rates have a constant count per frame, so every frame is position 1.
        // GetSampleCountForSequence still answers 0 for 15 and 14.98 fps.
        return 1;
    default:
        return 0;
    }
}

int32_t Settings::GetChannelCount(bool) const { return 8; }

// 4004 is the largest count GetSampleCountForSequence gives (23.98 fps at 96 kHz), and 800 the
// smallest non-zero one (59.94 at 48 kHz).
int32_t Settings::GetAudioMaxBufferFrameSize(bool) const { return 4004; }

int32_t Settings::GetAudioMinBufferFrameSize(bool) const { return 800; }

void Settings::GetPrefs(std::map<std::string, std::string>& prefs) const {
    // This overwrites any value already stored under these keys.
    for (const PrefKey& k : kPrefKeys) prefs[k.key] = itostring(this->*k.field);
}

void Settings::SetFromPrefs(std::map<std::string, std::string>& prefs) {
    for (const PrefKey& k : kPrefKeys) {
        const auto it = prefs.find(k.key);
        // Text that does not begin with a number sets the field to 0, and the value is not checked
        // against the enum it stands for.
        if (it != prefs.end()) this->*k.field = stringtoi(it->second);
    }
}

std::string itostring(int value) {
    // 16 bytes hold any 32-bit int with its sign and terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

int stringtoi(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const long value = std::strtol(start, &end, 10);
    // Trailing text after the digits is ignored, and a long wider than int is clamped rather than
    // wrapped.
    if (end == start) return 0;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace QYX::Brisa
