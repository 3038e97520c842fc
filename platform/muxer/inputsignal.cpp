#include "muxer/inputsignal.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/byteorder.h"
#include "classes/mavklineutilities.h"
#include "classes/mavktestpatternlines.h"
#include "componentsupport/media/pixelformats.h"

namespace muxersim {
namespace {

// How the card lays out each input frame-buffer format the signal draws.
enum class Layout { None, YCbCr8, YCbCr10, RGB10 };

// 8-bit DVCPRO, Qrez and HDV share the 8-bit Y'CbCr packing; any unknown format is None, which
// draws nothing and gets 0 row bytes.
Layout LayoutOf(int32_t format) {
    switch (format) {
    case MAVK_FBF_10BIT_YCBCR:
        return Layout::YCbCr10;
    case MAVK_FBF_8BIT_YCBCR:
    case MAVK_FBF_8BIT_DVCPRO:
    case MAVK_FBF_8BIT_QREZ:
    case MAVK_FBF_8BIT_HDV:
        return Layout::YCbCr8;
    case MAVK_FBF_10BIT_DPX:
        return Layout::RGB10;
    default:
        return Layout::None;
    }
}

// The pixel format makeBlackFrame and the burn-in know each layout by.
constexpr OSType kBlackFormat[] = {0, '2vuy', 'v210', 'R10k'};
// Indexed by Layout like kBlackFormat; None's entry is never used, since Stamp returns first.
constexpr MAVKFrameBufferFormat kBurnFormat[] = {MAVK_FBF_8BIT_YCBCR, MAVK_FBF_8BIT_YCBCR, MAVK_FBF_10BIT_YCBCR,
                                                 MAVK_FBF_10BIT_DPX};

// The colour-bar lines are stored for each standard's raster: 0 1080, 1 720,
// 2 525, 3 625, 4 1080p (drawn as 1080), 5 2K.
constexpr uint32_t kStoredPixels[] = {1920, 1280, 720, 720, 1920, 2048};
constexpr int kColourBars75 = 1;
constexpr uint32_t kMaxPixels = 2048;

struct Picture {
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
    size_t size;
};

Picture PictureOf(const QYX::Brisa::Settings& s) {
    const auto width = static_cast<uint32_t>(std::max(s.GetFBWidth(true), 0));
    const auto height = static_cast<uint32_t>(std::max(s.GetFBHeight(true), 0));
    const Layout layout = LayoutOf(s.videoInFormat);
    // Row bytes of formats the settings record does not know stay 0.
    const auto rowBytes = layout == Layout::None ? 0u : static_cast<uint32_t>(std::max(s.GetRowBytes(true), 0));
    // E.g. rows of 3840 bytes and a height of 1080 give 4,147,200 bytes; a format with 0 row bytes
    // gives an empty picture.
    return {width, height, rowBytes, size_t{rowBytes} * height};
}

// One stored 10-bit line drawn into a row of the layout, resampled to the
// frame's width.
void DrawBarLine(const uint32_t* stored, uint32_t storedPixels, Layout layout, uint32_t width, bool sdMatrix,
                 uint8_t* row, uint32_t rowBytes) {
    // Unpacking and packing run in whole groups: a group of slack.
    static thread_local uint16_t samples[2 * kMaxPixels + kSamplesPerPackGroup];
    // Kept per thread and reused for every line, so drawing a line allocates nothing.
    static thread_local uint16_t resampled[2 * kMaxPixels + kSamplesPerPackGroup];
    static thread_local uint32_t words[kMaxPixels * 2];
    static thread_local RGBAlpha10BitPixel rgb[kMaxPixels];
    width = std::min(width, kMaxPixels);
    UnPackLineData(stored, samples, storedPixels);
    const uint16_t* line = samples;
    // A stored line is resampled only when the frame's width differs, e.g. 1920 stored pixels
    // drawn into a 1280-wide frame.
    if (width != storedPixels) {
        ReSampleYCbCrSampleLine(samples, resampled, storedPixels, width);
        line = resampled;
    }
    switch (layout) {
    case Layout::YCbCr8:
        // Two bytes a pixel, so the count is cut to what the row holds.
        ConvertLineto8BitYCbCr(line, row, std::min(width, rowBytes / 2));
        break;
    case Layout::YCbCr10: {
        PackLineData(line, words, width);
        const uint32_t count = std::min<uint32_t>(rowBytes / 4, std::size(words));
        for (uint32_t w = 0; w < count; ++w) store_le32(row + 4 * w, words[w]);
        break;
    }
    case Layout::RGB10: {
        ConvertLineto10BitRGB(line, rgb, width, sdMatrix);
        PackRGB10BitFor10BitDPX(rgb, width, true);
        std::memcpy(row, rgb, std::min<size_t>(rowBytes, size_t{width} * 4));
        break;
    }
    case Layout::None:
        break;
    }
}

void DrawColourBars(const QYX::Brisa::Settings& s, const Picture& picture, uint8_t* frame) {
    const Layout layout = LayoutOf(s.videoInFormat);
    const auto standard = static_cast<uint32_t>(s.standard);
    if (layout == Layout::None || standard >= std::size(kStoredPixels)) return;
    const uint32_t segmentStandard = standard == MAVK_STANDARD_1080p ? MAVK_STANDARD_1080 : standard;
    const uint32_t storedPixels = std::min<uint32_t>(kStoredPixels[standard], 1920);
    const bool sdMatrix = standard == MAVK_STANDARD_525 || standard == MAVK_STANDARD_625;
    // Half-size frames take every other raster line.
    const uint32_t lineStep = s.videoInFormat == MAVK_FBF_8BIT_QREZ ? 2 : 1;
    std::vector<uint8_t> row(picture.rowBytes);
    // Each segment is a range of raster lines sharing one stored line, drawn once into row and
    // copied to each of them; segments with no line leave the black.
    for (const TestPatternSegment& segment : MAVKTestPatternSegments[kColourBars75].segments[segmentStandard]) {
        if (segment.line == nullptr) continue;
        DrawBarLine(segment.line, storedPixels, layout, picture.width, sdMatrix, row.data(), picture.rowBytes);
        for (uint32_t line = segment.startLine; line <= segment.endLine; ++line) {
            if (line % lineStep != 0 || line / lineStep >= picture.height) continue;
            std::memcpy(frame + size_t{line / lineStep} * picture.rowBytes, row.data(), picture.rowBytes);
        }
    }
}

}  // namespace

void InputSignal::SetKind(SignalKind kind) {
    kind_ = kind;
    // Bumping generation_ makes cached stills and the record of what each card frame holds stop
    // matching.
    ++generation_;
}

void InputSignal::SetSuppliedFrames(std::vector<std::vector<uint8_t>> frames) {
    supplied_ = std::move(frames);
    ++generation_;
}

void InputSignal::SetCaptions(std::vector<std::array<uint8_t, 4>> captions) {
    captions_ = std::move(captions);
    ++generation_;
}

const std::vector<uint8_t>& InputSignal::StillPicture(const QYX::Brisa::Settings& s) {
    const Still key{kind_, s.videoInFormat, s.frameGeometry, generation_};
    if (key == stillKey_ && !still_.empty()) return still_;
    const Picture picture = PictureOf(s);
    still_.assign(picture.size, 0);
    const OSType black = kBlackFormat[static_cast<int>(LayoutOf(s.videoInFormat))];
    // A None layout leaves the zero-filled buffer, itself empty because its row bytes are 0.
    if (black != 0) {
        makeBlackFrame(black, reinterpret_cast<char*>(still_.data()), picture.width, picture.rowBytes, picture.height,
                       0);
    }
    if (kind_ == SignalKind::ColourBars) DrawColourBars(s, picture, still_.data());
    stillKey_ = key;
    return still_;
}

void InputSignal::Stamp(const QYX::Brisa::Settings& s, uint32_t n, uint8_t* memory, size_t bytes) {
    const Layout layout = LayoutOf(s.videoInFormat);
    const Picture picture = PictureOf(s);
    // The burn-in writes into the caller's memory only when it holds the whole picture and the
    // burn-in initialises for this layout and size.
    if (layout == Layout::None || picture.size > bytes) return;
    const SIZE size{static_cast<int32_t>(picture.width), static_cast<int32_t>(picture.height)};
    if (!stamp_.InitBurnIn(kBurnFormat[static_cast<int>(layout)], size)) return;
    stamp_.BurnTC(memory, static_cast<int32_t>(picture.rowBytes), kTimecodeBurnCounter, static_cast<int32_t>(n));
}

void InputSignal::Caption(const QYX::Brisa::Settings& s, uint32_t n, uint8_t* memory, size_t bytes) {
    const Picture picture = PictureOf(s);
    // Only 8-bit Y'CbCr frames 486 lines high, with rows long enough for an encoded line and
    // memory for rows 0 to 2, take captions.
    if (captions_.empty() || s.videoInFormat != MAVK_FBF_8BIT_YCBCR || picture.height != 486 ||
        picture.rowBytes < CMAVKLine21Captioner::kLineBytes || 3 * size_t{picture.rowBytes} > bytes)
        return;
    // Captions cycle by frame number: with three entries, frame 5 takes entry 2. Bytes 0 and 1 go
    // to row 1, and bytes 2 and 3 to row 2.
    const std::array<uint8_t, 4>& pairs = captions_[n % captions_.size()];
    for (int line = 1; line <= 2; ++line) {
        const auto* encoded = captioner_.EncodeLine(static_cast<char>(pairs[2 * line - 2]),
                                                    static_cast<char>(pairs[2 * line - 1]));
        std::memcpy(memory + size_t{picture.rowBytes} * line, encoded, captioner_.EncodeLineLength());
    }
}

void InputSignal::Write(const QYX::Brisa::Settings& s, uint32_t n, uint32_t cardFrame, uint8_t* memory,
                        size_t bytes) {
    if (kind_ == SignalKind::Supplied) {
        // Forgetting this card frame makes a later switch back to a still rewrite it.
        written_.erase(cardFrame);
        if (!supplied_.empty()) {
            const std::vector<uint8_t>& frame = supplied_[n % supplied_.size()];
            std::memcpy(memory, frame.data(), std::min(frame.size(), bytes));
        }
    } else {
        const Still key{kind_, s.videoInFormat, s.frameGeometry, generation_};
        const auto held = written_.find(cardFrame);
        // The copy is skipped when the card frame already holds this still; the stamp and caption
        // are still written each time.
        if (held == written_.end() || !(held->second == key)) {
            const std::vector<uint8_t>& still = StillPicture(s);
            std::memcpy(memory, still.data(), std::min(still.size(), bytes));
            written_[cardFrame] = key;
        }
        if (kind_ == SignalKind::FrameNumber) Stamp(s, n, memory, bytes);
    }
    Caption(s, n, memory, bytes);
}

}  // namespace muxersim
