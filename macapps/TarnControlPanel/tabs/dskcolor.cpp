/*
 * Converts between the keyer's packed matte word and an RGB colour, and between its integer fade
 * and a 0 ... 1 opacity. Component pulls one 10-bit field out of the word. MatteWordToColor moves
 * the chroma fields off their 512 centre and applies the YCbCr-to-RGB matrix. MatteColorToWord
 * applies the forward matrix, then Held clamps each field before it is truncated and packed.
 * Comparisons with NaN are false, so Held and OpacityToFade both send NaN to zero; no function
 * keeps any state.
 */
#include "TarnControlPanel/tabs/dskcolor.h"

#include <algorithm>

namespace {

// The fade scale: 65536 is a full fade (transparent) and 0 is no fade (opaque).
constexpr int32_t kFadeOne = 65536;

// "> low" also takes NaN to the low end.
float Held(float value, float high) { return value > 0 ? std::min(value, high) : 0.0f; }

// The 0x3FF mask keeps 10 bits, 0 ... 1023, starting at bit shift.
uint32_t Component(uint32_t word, int shift) { return (word >> shift) & 0x3FF; }

}  // namespace

appkit::Color MatteWordToColor(uint32_t word) {
    // Chroma is centred on 512, so Cb 512 and Cr 512 give a grey; with both at 512 and y 1023, red
    // comes to 1.164, which Held brings down to 1.
    const double cb = double(Component(word, 0)) - 512;
    const double y = Component(word, 10);
    const double cr = double(Component(word, 20)) - 512;
    const double red = (1.16438355 * y + 1.59602715 * cr) / 1023;
    const double green = (1.16438355 * y - 0.81296805 * cr - 0.3911598 * cb) / 1023;
    const double blue = (1.16438355 * y + 2.01723105 * cb) / 1023;
    return {Held(float(red), 1), Held(float(green), 1), Held(float(blue), 1), 1};
}

uint32_t MatteColorToWord(const appkit::Color& color) {
    const float r = color.red * 1023.0f;
    const float g = color.green * 1023.0f;
    const float b = color.blue * 1023.0f;
    // The +0.5 on each term makes the truncation in field round to nearest; for white (r = g = b =
    // 1023), y = 879.08 gives 879 and cb = 512.5 gives 512.
    const float y = 0.2567882f * r + 0.5041294f * g + 0.0979059f * b + 0.5f;
    const float cb = -0.1482235f * r - 0.2909922f * g + 0.4392157f * b + 512 + 0.5f;
    const float cr = 0.4392157f * r - 0.3677882f * g - 0.0714275f * b + 512 + 0.5f;
    // Held clamps to 0 ... 1023 and sends NaN to 0; the uint32_t cast then drops the fraction.
    const auto field = [](float v) { return uint32_t(Held(v, 1023)); };
    return (field(cr) << 20) | (field(y) << 10) | field(cb);
}

int32_t OpacityToFade(double opacity) {
    // The slider holds its value to 0 ... 1; NaN counts as transparent.
    const double held = opacity > 0 ? std::min(opacity, 1.0) : 0.0;
    // Example: opacity 0.25 gives (1 - 0.25) * 65536 = 49152; opacity 1.5 is held to 1 and gives
    // 0.
    return int32_t((1 - held) * kFadeOne);
}

// The inverse of OpacityToFade: fade 49152 gives 1 - 0.75 = 0.25.
double FadeToOpacity(int32_t fade) { return 1 - double(fade) / kFadeOne; }
