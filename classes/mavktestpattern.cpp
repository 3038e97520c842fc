#include "classes/mavktestpattern.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "base/byteorder.h"
#include "classes/mavklineutilities.h"
#include "classes/mavkutilities.h"

namespace {

constexpr const char* kTestPatternNames[] = {
    "100% ColorBars", "75% ColorBars", "Ramp",  "Multiburst", "Linesweep",  "Check Field",
    "Flat Field",     "Multi Pattern", "Black", "Border",     "Slant Ramp",
};

constexpr const char* kNoFrameBuffer = "DownloadTestPattern(): No frame buffer to draw into.";
constexpr const char* kUnsupportedStandardFormat = "Unsupported video standard/framebuffer format.";
constexpr const char* kNoDVInSD =
    "DVCPro, HDV, and QRez framebuffer formats not supported in 525 and 625.";
constexpr const char* kUnsupportedFormat = "Unsupported framebuffer standard requested.";
constexpr const char* kBorderUnsupportedStandard =
    "DownloadBorderTestPattern(): Unsupported framebuffer standard requested.";

// The widest raster any format draws.
constexpr uint32_t kMaxPixels = 2048;

// One line on its way into the frame. Packing runs in whole groups and
// unpacking in whole words, so the sample lines keep a group of slack.
struct LineBuffers {
    alignas(16) uint16_t samples[2 * kMaxPixels + kSamplesPerPackGroup];
    alignas(16) uint16_t resampled[2 * kMaxPixels + kSamplesPerPackGroup];
    alignas(16) uint8_t argb[kMaxPixels * sizeof(RGBAlphaPixel)];
    // Room for a 10-bit RGB pixel a pixel before it is packed into one word.
    alignas(16) uint8_t out[kMaxPixels * sizeof(RGBAlpha10BitPixel)];
};

using Convert = void (*)(LineBuffers& b, const uint16_t* samples, uint32_t pixels, uint32_t pitch,
                         bool sdMatrix);

RGBAlphaPixel* ARGB(uint8_t* bytes) { return reinterpret_cast<RGBAlphaPixel*>(bytes); }
RGBAlpha10BitPixel* RGB10(uint8_t* bytes) { return reinterpret_cast<RGBAlpha10BitPixel*>(bytes); }
uint32_t* Words(uint8_t* bytes) { return reinterpret_cast<uint32_t*>(bytes); }

void To10BitYCbCr(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool) {
    PackLineData(s, Words(b.out), pixels);
}
void To8BitYCbCr(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool) {
    ConvertLineto8BitYCbCr(s, b.out, pixels);
}
void ToYUY2(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool) {
    ConvertLineto8BitYCbCr(s, b.out, pixels);
    Convert8BitYCbCrToYUY2(b.out, pixels);
}
void ToARGB(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool sd) {
    ConvertLinetoRGB(s, ARGB(b.out), pixels, sd);
}
void ToRGBA(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool sd) {
    ConvertLinetoRGB(s, ARGB(b.out), pixels, sd);
    ConvertARGBYCbCrToRGBA(b.out, pixels);
}
void ToABGR(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool sd) {
    ConvertLinetoRGB(s, ARGB(b.out), pixels, sd);
    ConvertARGBYCbCrToABGR(b.out, pixels);
}
void To10BitRGB(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool sd) {
    ConvertLineto10BitRGB(s, RGB10(b.out), pixels, sd);
    PackRGB10BitFor10BitRGB(RGB10(b.out), pixels);
}
void To10BitDPX(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool sd) {
    ConvertLineto10BitRGB(s, RGB10(b.out), pixels, sd);
    PackRGB10BitFor10BitDPX(RGB10(b.out), pixels, true);
}
void To10BitDPXLittleEndian(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool sd) {
    ConvertLineto10BitRGB(s, RGB10(b.out), pixels, sd);
    PackRGB10BitFor10BitDPX(RGB10(b.out), pixels, false);
}
void To10BitYCbCrDPX(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t pitch, bool) {
    PackLineData(s, Words(b.out), pixels);
    RePackLineDataForYCbCrDPX(Words(b.out), pitch);
}
void To24BitRGB(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool sd) {
    ConvertLinetoRGB(s, ARGB(b.argb), pixels, sd);
    ConvertARGBToRGB(b.argb, b.out, pixels);
}
void To24BitBGR(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool sd) {
    ConvertLinetoRGB(s, ARGB(b.argb), pixels, sd);
    ConvertARGBToBGR(b.argb, b.out, pixels);
}
void To10BitYCbCrA(LineBuffers& b, const uint16_t* s, uint32_t pixels, uint32_t, bool) {
    ConvertLineto10BitYCbCrA(s, Words(b.out), pixels);
}

// How a line of unpacked 10-bit samples becomes a line of each frame-buffer
// format. Lines of bytes were written by the big-endian host as words and
// stored byte-reversed, so each 4-byte group of them lands reversed; lines of
// words come out of their converters already in the frame's little-endian order.
struct FormatConversion {
    Convert convert;
    bool byteLine;
    bool ycbcr;      // black is a converted black line rather than zero bytes
    bool resampled;  // stored lines are resampled to the format's width first
    bool halfLines;  // stored patterns draw every other raster line
};

// Indexed by MAVKFrameBufferFormat.
constexpr FormatConversion kConversions[] = {
    {To10BitYCbCr, false, true, false, false},             // MAVK_FBF_10BIT_YCBCR
    {To8BitYCbCr, true, true, false, false},               // MAVK_FBF_8BIT_YCBCR
    {ToARGB, true, false, false, false},                   // MAVK_FBF_ARGB
    {ToRGBA, true, false, false, false},                   // MAVK_FBF_RGBA
    {To10BitRGB, false, false, false, false},              // MAVK_FBF_10BIT_RGB
    {ToYUY2, true, true, false, false},                    // MAVK_FBF_8BIT_YCBCR_YUY2
    {ToABGR, true, false, false, false},                   // MAVK_FBF_ABGR
    {To10BitDPX, false, false, false, false},              // MAVK_FBF_10BIT_DPX
    {To10BitYCbCrDPX, false, true, false, false},          // MAVK_FBF_10BIT_YCBCR_DPX
    {To8BitYCbCr, true, true, true, false},                // MAVK_FBF_8BIT_DVCPRO
    {ToYUY2, true, true, true, true},                      // MAVK_FBF_8BIT_QREZ
    {To8BitYCbCr, true, true, true, false},                // MAVK_FBF_8BIT_HDV
    {To24BitRGB, true, false, false, false},               // MAVK_FBF_24BIT_RGB
    {To24BitBGR, true, false, false, false},               // MAVK_FBF_24BIT_BGR
    {To10BitYCbCrA, false, true, false, false},            // MAVK_FBF_10BIT_YCBCRA
    {To10BitDPXLittleEndian, false, false, false, false},  // MAVK_FBF_10BIT_DPX_LITTLEENDIAN
};
static_assert(std::size(kConversions) == MAVK_FBF_10BIT_DPX_LITTLEENDIAN + 1);

const FormatConversion* ConversionOf(MAVKFrameBufferFormat format) {
    return format < std::size(kConversions) ? &kConversions[format] : nullptr;
}

// Converts the samples and leaves pitch words of frame bytes in b.out; words
// of the pitch that the pixels do not reach are zero.
void ConvertLine(LineBuffers& b, const FormatConversion& c, const uint16_t* samples,
                 uint32_t pixels, uint32_t pitch, bool sdMatrix) {
    std::memset(b.out, 0, size_t{pitch} * 4);
    c.convert(b, samples, pixels, pitch, sdMatrix);
    if (!c.byteLine) return;
    for (uint32_t w = 0; w < pitch; ++w) store_le32(b.out + 4 * w, load_be32(b.out + 4 * w));
}

// The raster a stored pattern draws for each standard.
struct StoredRaster {
    uint32_t pixels;
    uint32_t storedPitch;
    uint32_t lines;
};
constexpr StoredRaster kStoredRasters[] = {
    {1920, 1280, 1080},  // 1080
    {1280, 864, 720},    // 720
    {720, 480, 486},     // 525
    {720, 480, 576},     // 625
    {1920, 1280, 1080},  // 1080p, drawn as 1080
    {2048, 1376, 1588},  // 2K: 32 header lines over the 1556-line picture
};
// The stored lines are 1920 pixels at most; the 2K raster's last 128 stay black.
constexpr uint32_t kStoredLinePixels = 1920;

// The lines the geometries with ancillary lines add to the descriptor's count.
struct TallGeometry {
    MAVKFrameGeometry geometry;
    uint32_t lines;
};
constexpr TallGeometry kTallGeometries[] = {
    {MAVK_FG_720x508, 508},
    {MAVK_FG_720x598, 598},
    {MAVK_FG_1920x1112, 1112},
    {MAVK_FG_1280x740, 740},
};

// Quarter-size 10-bit frames: half the lines and pixels, and this pitch.
constexpr uint32_t kQuarterSizePitch[] = {640, 432, 240, 240, 640, 688};

// The 2048x1080 geometry's pixels and pitch by format; 0 and 0 where the
// format has no such layout.
struct Wide2KLayout {
    uint32_t pixels;
    uint32_t pitch;
};
constexpr Wide2KLayout kWide2KLayouts[] = {
    {2048, 1376},  // MAVK_FBF_10BIT_YCBCR
    {2048, 1024},  // MAVK_FBF_8BIT_YCBCR
    {2048, 2048},  // MAVK_FBF_ARGB
    {2048, 2048},  // MAVK_FBF_RGBA
    {2048, 2048},  // MAVK_FBF_10BIT_RGB
    {2048, 1024},  // MAVK_FBF_8BIT_YCBCR_YUY2
    {2048, 2048},  // MAVK_FBF_ABGR
    {2048, 2048},  // MAVK_FBF_10BIT_DPX
    {0, 0},        // MAVK_FBF_10BIT_YCBCR_DPX
    {0, 0},        // MAVK_FBF_8BIT_DVCPRO
    {0, 0},        // MAVK_FBF_8BIT_QREZ
    {0, 0},        // MAVK_FBF_8BIT_HDV
    {0, 0},        // MAVK_FBF_24BIT_RGB
    {0, 0},        // MAVK_FBF_24BIT_BGR
    {0, 0},        // MAVK_FBF_10BIT_YCBCRA
    {2048, 2048},  // MAVK_FBF_10BIT_DPX_LITTLEENDIAN
    {0, 0},        // 16
};

}  // namespace

// Where a download draws: the mapped host-access frame, or a host frame that
// is sent by DMA. Lines are pitch words apart.
struct CMAVKTestPattern::Frame {
    MAVKStandard standard = MAVK_STANDARD_1080;
    MAVKFrameGeometry geometry = MAVK_FG_1920x1080;
    FormatDescriptor descriptor{};
    bool sdMatrix = false;
    uint32_t lines = 0;  // lines drawn
    uint32_t* base = nullptr;
    std::vector<uint32_t> host;

    uint32_t Pitch() const { return descriptor.linePitch; }
    void StoreLine(uint32_t line, const uint8_t* bytes) const {
        if (line < lines) std::memcpy(base + size_t{line} * Pitch(), bytes, size_t{Pitch()} * 4);
    }
};

CMAVKTestPattern::CMAVKTestPattern() { Init(); }

CMAVKTestPattern::CMAVKTestPattern(uint16_t boardNumber, bool displayErrors, uint16_t boardType,
                                   bool autoRouteOnVorn2)
    : CMAVKStatus(boardNumber, displayErrors, boardType) {
    _autoRouteOnVorn2 = autoRouteOnVorn2;
    Init();
}

CMAVKTestPattern::~CMAVKTestPattern() = default;

void CMAVKTestPattern::Init() {
    _channel = MAVK_CHANNEL1;
    _signalMask = 7;
    _fbFormat = MAVK_FBF_10BIT_YCBCR;
    _dualLinkOutputEnable = false;
    _bDMAtoBoard = false;
    _flipFlopPage = true;
    _testPatternList.assign(std::begin(kTestPatternNames), std::end(kTestPatternNames));
}

void CMAVKTestPattern::SetChannel(MAVKChannel channel) {
    if (channel == MAVK_CHANNEL1 || channel == MAVK_CHANNEL2) _channel = channel;
}

void CMAVKTestPattern::SetSignalMask(uint16_t mask) { _signalMask = mask & 7; }

void CMAVKTestPattern::DownloadTestPattern(uint16_t index) {
    if (index < kNumSegmentedTestPatterns) {
        DownloadSegmentedTestPattern(MAVKTestPatternSegments[index]);
    } else if (index == MAVK_TESTPATTERN_BLACK) {
        DownloadBlackTestPattern();
    } else if (index == MAVK_TESTPATTERN_BORDER) {
        DownloadBorderTestPattern();
    } else if (index == MAVK_TESTPATTERN_SLANTRAMP) {
        DownloadSlantRampTestPattern();
    }
}

void CMAVKTestPattern::DownloadTestPattern(const std::string& name) {
    const auto found = std::find(_testPatternList.begin(), _testPatternList.end(), name);
    if (found != _testPatternList.end())
        DownloadTestPattern(static_cast<uint16_t>(found - _testPatternList.begin()));
}

void CMAVKTestPattern::AdjustFor2048x1080(uint32_t& pixelsPerLine, uint32_t& linePitch) {
    if (_fbFormat >= std::size(kWide2KLayouts)) return;
    pixelsPerLine = kWide2KLayouts[_fbFormat].pixels;
    linePitch = kWide2KLayouts[_fbFormat].pitch;
}

bool CMAVKTestPattern::ReadFrameSetup(Frame& frame) {
    // Every card call below throws without a connection; there is nothing to
    // draw into then.
    if (!_boardOpened) {
        DisplayMAVKError(kNoFrameBuffer);
        return false;
    }
    GetStandard(&frame.standard);
    GetFrameGeometry(&frame.geometry);
    IsSDStandard(&frame.sdMatrix);
    frame.descriptor = GetFormatDescriptor(frame.standard, _fbFormat, false, false);
    if (frame.geometry == MAVK_FG_2048x1080)
        AdjustFor2048x1080(frame.descriptor.numPixels, frame.descriptor.linePitch);
    return true;
}

bool CMAVKTestPattern::BeginFrame(Frame& frame, uint32_t lines) {
    // A line never holds more than the widest raster; a layout that claims
    // more is not one this code can draw.
    if (frame.descriptor.numPixels > kMaxPixels ||
        frame.descriptor.linePitch > sizeof(LineBuffers::out) / 4) {
        DisplayMAVKError(kUnsupportedStandardFormat);
        return false;
    }
    const size_t lineBytes = size_t{frame.Pitch()} * 4;
    if (_bDMAtoBoard) {
        // Sized by the lines drawn, which can exceed the descriptor's
        // (the 2K header, the taller geometries).
        frame.lines = lines;
        frame.host.assign(size_t{lines} * frame.Pitch(), 0);
        frame.base = frame.host.data();
        return true;
    }
    uint32_t* base = nullptr;
    if (!GetBaseAddress(_channel, &base) || base == nullptr) {
        DisplayMAVKError(kNoFrameBuffer);
        return false;
    }
    // Drawing straight into the card's memory stops at the end of the frame
    // buffer: a frame larger than that would run into the next one, or past
    // the end of the mapped window.
    frame.lines = lineBytes == 0 ? lines
                                  : std::min(lines, static_cast<uint32_t>(_ulFrameBufferSize / lineBytes));
    frame.base = base;
    return true;
}

void CMAVKTestPattern::FinishFrame(Frame& frame, bool toOutputFrame, bool flip) {
    if (_bDMAtoBoard) {
        uint32_t target = 0;
        if (toOutputFrame)
            GetOutputFrame(_channel, &target);
        else
            GetPCIAccessFrame(_channel, &target);
        if (target >= _ulNumFrameBuffers) target = 0;
        DmaWriteFrame(kTestPatternDMAEngine, target, frame.host.data(),
                      static_cast<uint32_t>(frame.host.size() * 4), true);
        frame.host = {};
    }
    SetDualLinkOutputEnable(_dualLinkOutputEnable);
    SetFrameBufferFormat(_channel, _fbFormat);
    SetFrameBufferOrientation(_channel, MAVK_FRAMEBUFFER_ORIENTATION_TOPDOWN);
    if (flip) FlipFlopPage(_channel);
}

void CMAVKTestPattern::DownloadSegmentedTestPattern(const SegmentTestPatternData& pattern) {
    Frame frame;
    if (!ReadFrameSetup(frame)) return;
    const FormatConversion* conversion = ConversionOf(_fbFormat);
    if ((frame.standard == MAVK_STANDARD_525 || frame.standard == MAVK_STANDARD_625) &&
        conversion != nullptr && conversion->resampled) {
        DisplayMAVKError(kNoDVInSD);
        return;
    }
    const MAVKStandard standard =
        frame.standard == MAVK_STANDARD_1080p ? MAVK_STANDARD_1080 : frame.standard;
    if (standard >= std::size(kStoredRasters)) return;
    const StoredRaster& raster = kStoredRasters[standard];
    if (conversion == nullptr || frame.descriptor.numPixels == 0 || frame.descriptor.linePitch == 0) {
        DisplayMAVKError(kUnsupportedStandardFormat);
        return;
    }
    const uint32_t lines = conversion->halfLines ? raster.lines / 2 : raster.lines;
    if (!BeginFrame(frame, lines)) return;

    auto b = std::make_unique<LineBuffers>();
    Make10BitBlackLine(b->samples, kMaxPixels);
    const uint32_t storedPixels = std::min(raster.pixels, kStoredLinePixels);
    for (const TestPatternSegment& segment : pattern.segments[standard]) {
        if (segment.line == nullptr) continue;
        UnPackLineData(segment.line, b->samples, storedPixels);
        if (_signalMask != 7) MaskYCbCrLine(b->samples, _signalMask, storedPixels);
        const uint16_t* samples = b->samples;
        if (conversion->resampled) {
            ReSampleYCbCrSampleLine(b->samples, b->resampled, raster.pixels, frame.descriptor.numPixels);
            samples = b->resampled;
        }
        ConvertLine(*b, *conversion, samples, frame.descriptor.numPixels, frame.Pitch(), frame.sdMatrix);
        for (uint32_t line = segment.startLine; line <= segment.endLine && line < raster.lines; ++line) {
            if (!conversion->halfLines)
                frame.StoreLine(line, b->out);
            else if (line % 2 == 0)
                frame.StoreLine(line / 2, b->out);
        }
    }
    FinishFrame(frame, false, true);
}

void CMAVKTestPattern::DownloadBlackTestPattern() {
    Frame frame;
    if (!ReadFrameSetup(frame)) return;
    uint32_t lines = frame.descriptor.numLines;
    for (const TallGeometry& tall : kTallGeometries)
        if (frame.geometry == tall.geometry) lines = tall.lines;
    const FormatConversion* conversion = ConversionOf(_fbFormat);
    if (conversion == nullptr) {
        DisplayMAVKError(kUnsupportedFormat);
        return;
    }
    if (!BeginFrame(frame, lines)) return;

    auto b = std::make_unique<LineBuffers>();
    if (conversion->ycbcr) {
        Make10BitBlackLine(b->samples, kMaxPixels);
        ConvertLine(*b, *conversion, b->samples, frame.descriptor.numPixels, frame.Pitch(), false);
    }
    // The RGB formats are black at zero bytes; the buffer starts zeroed.
    for (uint32_t line = 0; line < frame.lines; ++line) frame.StoreLine(line, b->out);
    FinishFrame(frame, !_flipFlopPage, _flipFlopPage);
}

void CMAVKTestPattern::DownloadBorderTestPattern() {
    const uint16_t y = (_signalMask & 1) ? 940 : 64;
    const uint16_t cb = (_signalMask & 2) ? 448 : 512;
    const uint16_t cr = (_signalMask & 4) ? 960 : 512;

    Frame frame;
    if (!ReadFrameSetup(frame)) return;
    uint32_t lines = frame.descriptor.numLines;
    if (_fbFormat == MAVK_FBF_10BIT_YCBCR) {
        uint32_t channel2Control = 0;
        constexpr uint32_t kQuarterSizeBit = 1u << 11;
        if (ReadRegister(5, &channel2Control, 0xFFFFFFFF, 0) && (channel2Control & kQuarterSizeBit)) {
            lines /= 2;
            frame.descriptor.numPixels /= 2;
            if (frame.standard < std::size(kQuarterSizePitch))
                frame.descriptor.linePitch = kQuarterSizePitch[frame.standard];
            else
                DisplayMAVKError(kBorderUnsupportedStandard);
        }
    }
    const FormatConversion* conversion = ConversionOf(_fbFormat);
    const uint32_t pixels = frame.descriptor.numPixels;
    if (conversion == nullptr || pixels < 2) return;
    if (!BeginFrame(frame, lines)) return;

    auto full = std::make_unique<LineBuffers>();
    Make10BitLine(full->samples, y, cb, cr, kMaxPixels);
    ConvertLine(*full, *conversion, full->samples, pixels, frame.Pitch(), frame.sdMatrix);

    // Black but for the first pixel and the last pair, which carry the border.
    auto edge = std::make_unique<LineBuffers>();
    uint16_t* s = edge->samples;
    Make10BitBlackLine(s, kMaxPixels);
    s[0] = cb;
    s[1] = y;
    s[2] = cr;
    const uint32_t last = 2 * pixels;
    s[last - 4] = cb;
    s[last - 3] = _signalMask == 1 ? 64 : y;
    s[last - 2] = cr;
    s[last - 1] = y;
    ConvertLine(*edge, *conversion, s, pixels, frame.Pitch(), frame.sdMatrix);

    for (uint32_t line = 0; line < frame.lines; ++line) {
        const bool isFull = line == 0 || line == lines - 1 ||
                            (frame.standard == MAVK_STANDARD_2K && line == 32);
        frame.StoreLine(line, isFull ? full->out : edge->out);
    }
    FinishFrame(frame, false, true);
}

void CMAVKTestPattern::DownloadSlantRampTestPattern() {
    Frame frame;
    if (!ReadFrameSetup(frame)) return;
    const FormatConversion* conversion = ConversionOf(_fbFormat);
    const uint32_t pixels = frame.descriptor.numPixels;
    if (conversion == nullptr) return;
    if (!BeginFrame(frame, frame.descriptor.numLines)) return;

    // Luma and the kept chroma step one code a pixel from black to white and
    // wrap; each line starts one code further on.
    constexpr uint32_t kSteps = 876;
    auto b = std::make_unique<LineBuffers>();
    for (uint32_t line = 0; line < frame.lines; ++line) {
        uint32_t v = line % kSteps;
        for (uint32_t i = 0; i < 2 * pixels; ++i) {
            if (i & 1) {
                b->samples[i] = static_cast<uint16_t>((_signalMask & 1) ? v + 64 : 64);
                if (++v > kSteps) v = 0;
            } else {
                const uint16_t bit = (i & 2) ? 4 : 2;
                b->samples[i] = static_cast<uint16_t>((_signalMask & bit) ? v + 64 : 512);
            }
        }
        ConvertLine(*b, *conversion, b->samples, pixels, frame.Pitch(), frame.sdMatrix);
        if (_fbFormat == MAVK_FBF_10BIT_YCBCRA) {
            // Alpha carries the ramp and luma its mirror image.
            for (uint32_t p = 0; p < pixels; ++p) {
                const uint32_t word = load_le32(b->out + 4 * p);
                const uint32_t luma = word & 0x3FF;
                store_le32(b->out + 4 * p, (luma << 20) | (word & (0x3FFu << 10)) | (1004 - luma));
            }
        }
        frame.StoreLine(line, b->out);
    }
    FinishFrame(frame, false, true);
}

void CMAVKTestPattern::DownloadRGBPicture(const uint8_t* picture, uint32_t width, uint32_t height,
                                          uint32_t rowBytes) {
    _fbFormat = MAVK_FBF_RGBA;
    Frame frame;
    if (!ReadFrameSetup(frame)) return;
    const uint32_t pixels = frame.descriptor.numPixels;
    const uint32_t lines = frame.descriptor.numLines;
    width = std::min(width, pixels);
    height = std::min(height, lines);
    if (picture == nullptr && width != 0 && height != 0) return;
    if (!BeginFrame(frame, lines)) return;

    const uint32_t top = (lines - height) / 2;
    const uint32_t left = (pixels - width) / 2;
    auto b = std::make_unique<LineBuffers>();  // zeroed: the margins
    for (uint32_t line = 0; line < frame.lines; ++line) {
        uint8_t* row = b->out + size_t{left} * 4;
        if (line >= top && line < top + height) {
            // Each ARGB word lands byte-reversed, as the host stored it.
            const uint8_t* source = picture + size_t{line - top} * rowBytes;
            for (uint32_t x = 0; x < width; ++x)
                store_le32(row + 4 * x, load_be32(source + 4 * x));
        } else {
            std::memset(row, 0, size_t{width} * 4);
        }
        frame.StoreLine(line, b->out);
    }
    FinishFrame(frame, false, true);
}
