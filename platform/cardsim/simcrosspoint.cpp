#include "cardsim/simcrosspoint.h"

#include <algorithm>
#include <span>

#include "cardsim/simcardstate.h"

namespace cardsim {
namespace {

// One block input of the crosspoint: its register and the shift of its byte.
struct Field {
    uint32_t reg;
    uint32_t shift;
};

constexpr Field kCompressionMod{136, 24};
constexpr Field kConversionMod{136, 16};
constexpr Field kCSC1Vid{136, 8};
constexpr Field kXptLUT{136, 0};
constexpr Field kDuallinkOut{137, 24};
constexpr Field kFrameBuffer1{137, 0};
constexpr Field kSDIOut2{138, 16};
constexpr Field kSDIOut1{138, 8};
constexpr Field kAnalogOut{138, 0};
constexpr Field kCSC2Vid{140, 16};

// Sources: a block's YUV-side output, or its RGB side (the number plus 128).
constexpr uint8_t kInput1 = 1;
constexpr uint8_t kInput2 = 2;
constexpr uint8_t kCSC1 = 5;
constexpr uint8_t kUpDownConverter = 6;
constexpr uint8_t kCompressor = 7;
constexpr uint8_t kFrameBuffer1Out = 8;
constexpr uint8_t kDualLinkOut = 11;
constexpr uint8_t kCSC1Key = 14;
constexpr uint8_t kCSC2 = 16;
constexpr uint8_t kDualLinkIn = 131;
constexpr uint8_t kLUT1RGB = 132;
constexpr uint8_t kCSC1RGB = 133;
constexpr uint8_t kFrameBuffer1RGB = 136;
// In a capture row: whichever input the input select names.
constexpr uint8_t kSelectedInput = 0xFF;

enum class FormatGroup { YCbCr, RGB, Compressed };

// The frame-buffer formats by what the crosspoint must do with them:
// RGB with or without alpha goes through a colour-space converter, the
// compressed formats through the compression module.
FormatGroup GroupOf(uint32_t frameBufferFormat) {
    constexpr uint32_t kRGB[] = {2, 3, 4, 6, 7, 12, 13, 15};
    constexpr uint32_t kCompressed[] = {9, 11};
    if (std::ranges::find(kRGB, frameBufferFormat) != std::end(kRGB)) return FormatGroup::RGB;
    if (std::ranges::find(kCompressed, frameBufferFormat) != std::end(kCompressed)) return FormatGroup::Compressed;
    return FormatGroup::YCbCr;
}

struct Route {
    Field field;
    uint8_t source;
};

// Playing out channel 1: the blocks between the frame buffer and the SDI
// outputs, the source both SDI outputs take (the dual-link output, or the
// picture), and the YUV picture the converter and the analog output take.
struct PlayRow {
    FormatGroup group;
    bool lut;
    bool dualLink;
    std::array<Route, 4> chain;
    size_t chainLength;
    uint8_t sdiOut;
    uint8_t yuvOut;
};

constexpr PlayRow kPlayRows[] = {
    {FormatGroup::YCbCr, false, false, {}, 0, kFrameBuffer1Out, kFrameBuffer1Out},
    {FormatGroup::YCbCr, true, false, {{{kCSC1Vid, kFrameBuffer1Out}, {kXptLUT, kCSC1RGB}, {kCSC2Vid, kLUT1RGB}}}, 3,
     kCSC2, kCSC2},
    {FormatGroup::YCbCr, false, true, {}, 0, kFrameBuffer1Out, kFrameBuffer1Out},
    {FormatGroup::YCbCr, true, true, {{{kCSC1Vid, kFrameBuffer1Out}, {kXptLUT, kCSC1RGB}, {kDuallinkOut, kLUT1RGB}}}, 3,
     kDualLinkOut, kFrameBuffer1Out},
    {FormatGroup::RGB, false, false, {{{kCSC1Vid, kFrameBuffer1RGB}}}, 1, kCSC1, kCSC1},
    {FormatGroup::RGB, true, false, {{{kXptLUT, kFrameBuffer1RGB}, {kCSC1Vid, kLUT1RGB}}}, 2, kCSC1, kCSC1},
    {FormatGroup::RGB, false, true, {{{kDuallinkOut, kFrameBuffer1RGB}, {kCSC1Vid, kFrameBuffer1RGB}}}, 2,
     kDualLinkOut, kCSC1},
    {FormatGroup::RGB, true, true, {{{kXptLUT, kFrameBuffer1RGB}, {kDuallinkOut, kLUT1RGB}, {kCSC1Vid, kLUT1RGB}}}, 3,
     kDualLinkOut, kCSC1},
    {FormatGroup::Compressed, false, false, {{{kCompressionMod, kFrameBuffer1Out}}}, 1, kCompressor, kCompressor},
    {FormatGroup::Compressed, true, false,
     {{{kCompressionMod, kFrameBuffer1Out}, {kCSC1Vid, kCompressor}, {kXptLUT, kCSC1RGB}, {kCSC2Vid, kLUT1RGB}}}, 4,
     kCSC2, kCSC2},
    {FormatGroup::Compressed, false, true, {{{kCompressionMod, kFrameBuffer1Out}}}, 1, kCompressor, kCompressor},
    {FormatGroup::Compressed, true, true,
     {{{kCompressionMod, kFrameBuffer1Out}, {kCSC1Vid, kCompressor}, {kXptLUT, kCSC1RGB}, {kDuallinkOut, kLUT1RGB}}},
     4, kDualLinkOut, kCompressor},
};

// Capturing into channel 1: the blocks between the selected input and the
// frame buffer, and the YUV picture the outputs loop through. A dual-link
// input arrives on the RGB side.
struct CaptureRow {
    FormatGroup group;
    bool dualLinkIn;
    std::array<Route, 3> chain;
    size_t chainLength;
    uint8_t yuvOut;
};

constexpr CaptureRow kCaptureRows[] = {
    {FormatGroup::YCbCr, false, {{{kFrameBuffer1, kSelectedInput}}}, 1, kSelectedInput},
    {FormatGroup::YCbCr, true, {{{kCSC1Vid, kDualLinkIn}, {kFrameBuffer1, kCSC1}}}, 2, kCSC1},
    {FormatGroup::RGB, false, {{{kCSC1Vid, kSelectedInput}, {kFrameBuffer1, kCSC1RGB}}}, 2, kSelectedInput},
    {FormatGroup::RGB, true, {{{kCSC1Vid, kDualLinkIn}, {kFrameBuffer1, kDualLinkIn}}}, 2, kCSC1},
    {FormatGroup::Compressed, false, {{{kCompressionMod, kSelectedInput}, {kFrameBuffer1, kCompressor}}}, 2,
     kSelectedInput},
    {FormatGroup::Compressed, true, {{{kCSC1Vid, kDualLinkIn}, {kCompressionMod, kCSC1}, {kFrameBuffer1, kCompressor}}},
     3, kCSC1},
};

constexpr uint32_t kSecondary = 1;
constexpr uint32_t kVideoPlusKey = 3;
constexpr uint32_t kDualLinkSelect = 2;
constexpr uint32_t kIdentityGamma = 2;
constexpr uint32_t kCaptureModeBit = 1;            // register 1
constexpr uint32_t kDualLinkOutputBit = 0x8000000; // register 0

class Crosspoint {
public:
    void Set(Field field, uint8_t source) {
        uint32_t& word = words_[field.reg - kFirstCrosspointRegister];
        word = (word & ~(0xFFu << field.shift)) | uint32_t(source) << field.shift;
    }
    void Set(std::span<const Route> routes, uint8_t selectedInput) {
        for (const Route& r : routes) Set(r.field, r.source == kSelectedInput ? selectedInput : r.source);
    }
    bool IsSet(Field field) const { return (words_[field.reg - kFirstCrosspointRegister] >> field.shift & 0xFF) != 0; }
    const std::array<uint32_t, kCrosspointRegisters>& Words() const { return words_; }

private:
    std::array<uint32_t, kCrosspointRegisters> words_{};
};

}  // namespace

std::array<uint32_t, kCrosspointRegisters> RouteCrosspoint(const CrosspointSettings& s) {
    Crosspoint xpt;
    const FormatGroup group = GroupOf(s.frameBufferFormat);
    // Named one by one: Clang 14 lets no lambda capture a structured binding.
    const uint32_t out1 = s.outputSelects[0], out2 = s.outputSelects[1], analog = s.outputSelects[2];
    // Each output shows the picture, or the secondary format's picture when
    // it carries that format.
    auto feedOutputs = [&](uint8_t sdiOut, uint8_t yuvOut, uint8_t secondaryOut) {
        xpt.Set(kSDIOut1, out1 == kSecondary && sdiOut != kDualLinkOut ? secondaryOut : sdiOut);
        xpt.Set(kSDIOut2, out2 == kSecondary && sdiOut != kDualLinkOut ? secondaryOut : sdiOut);
        xpt.Set(kAnalogOut, analog == kSecondary ? secondaryOut : yuvOut);
    };
    if (s.capture) {
        const bool dualLinkIn = s.inputSelect == kDualLinkSelect;
        const uint8_t input = s.inputSelect == 1 ? kInput2 : kInput1;
        // The converter stands between an input at the secondary format and the frame buffer.
        const bool converted = s.inputAtSecondary && !dualLinkIn;
        const uint8_t captured = converted ? kUpDownConverter : input;
        const auto* row = std::ranges::find_if(
            kCaptureRows, [&](const CaptureRow& r) { return r.group == group && r.dualLinkIn == dualLinkIn; });
        xpt.Set(std::span(row->chain.data(), row->chainLength), captured);
        const uint8_t yuvOut = row->yuvOut == kSelectedInput ? captured : row->yuvOut;
        xpt.Set(kConversionMod, converted ? input : yuvOut);
        feedOutputs(yuvOut, yuvOut, converted ? input : kUpDownConverter);
        // A dual-link input loops through as it came, one link to each output.
        if (dualLinkIn) {
            xpt.Set(kSDIOut1, kInput1);
            xpt.Set(kSDIOut2, kInput2);
        }
        return xpt.Words();
    }
    const bool lut = s.gamma != kIdentityGamma;
    const bool dualLink = out1 == kDualLinkSelect || s.dualLinkOutput;
    const auto* row = std::ranges::find_if(kPlayRows, [&](const PlayRow& r) {
        return r.group == group && r.lut == lut && r.dualLink == dualLink;
    });
    xpt.Set(std::span(row->chain.data(), row->chainLength), 0);
    xpt.Set(kConversionMod, row->yuvOut);
    feedOutputs(row->sdiOut, row->yuvOut, kUpDownConverter);
    // Video plus key: the fill on output 1, the converter's key on output 2.
    if (out1 == kVideoPlusKey && !dualLink) {
        if (!xpt.IsSet(kCSC1Vid)) xpt.Set(kCSC1Vid, kFrameBuffer1Out);
        xpt.Set(kSDIOut2, kCSC1Key);
    }
    return xpt.Words();
}

bool RoutesCrosspoint(uint32_t reg) {
    constexpr uint32_t kInputs[] = {0, 1, 10010, 10011, 10012, 10013, 10014, 10027};
    return std::ranges::find(kInputs, reg) != std::end(kInputs);
}

void RouteCrosspointOf(SimCardState& state) {
    const auto held = [&state](uint32_t reg) { return state.virtualRegisters[reg - kFirstVirtualRegister]; };
    const uint32_t secondary = held(10011);
    const CrosspointSettings settings{
        .capture = (state.registers[1] & kCaptureModeBit) != 0,
        .frameBufferFormat = state.registers[1] >> 1 & 0xF,
        .inputSelect = held(10010),
        .inputAtSecondary = secondary != 0 && state.inputFormat[held(10010) == 1 ? 1 : 0] == secondary,
        .outputSelects = {held(10012), held(10013), held(10014)},
        .gamma = held(10027),
        .dualLinkOutput = (state.registers[0] & kDualLinkOutputBit) != 0,
    };
    const auto words = RouteCrosspoint(settings);
    std::copy(words.begin(), words.end(), state.registers + kFirstCrosspointRegister);
}

}  // namespace cardsim
