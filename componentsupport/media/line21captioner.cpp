/*
 * Builds and reads the line-21 caption waveform on a 720-pixel '2vuy' line. InitEncodeBuffer draws
 * the parts that never change once: the black lead-in, seven clock cycles and the start bits,
 * recording where the data bits begin. EncodeLine then redraws only the data region for each byte
 * pair, least significant bit first, with 3-pixel steps between neighbouring bit levels. Decoding
 * runs the other way: CheckDecodeClock locates the clock and start bits by luma thresholds and
 * hands DecodeCharacters the first data bit's sample point, from which each bit is read one
 * 27-pixel cell after the last.
 */
#include "componentsupport/media/line21captioner.h"

#include <algorithm>

namespace {

constexpr unsigned char kChroma = 128;
constexpr unsigned char kBlack = 16;
constexpr unsigned char kLow = 16;    // a 0 bit
constexpr unsigned char kHigh = 126;  // a 1 bit

// One cycle of the clock run-in; a bit cell has the same length: 24 pixels
// at the bit's level and a 3-pixel step to the next.
constexpr unsigned char cc_clock[] = {16, 17, 22, 29, 38, 49, 61, 74, 86, 98, 108, 116, 122, 125,
                                      125, 122, 116, 108, 98, 86, 74, 61, 49, 38, 29, 22, 17};
constexpr unsigned kCellPixels = sizeof cc_clock;
constexpr unsigned kLevelPixels = 24;
constexpr unsigned kClockCycles = 7;

constexpr unsigned char cc_trans_lo_lo[] = {16, 16, 16};
constexpr unsigned char cc_trans_lo_hi[] = {36, 71, 106};
constexpr unsigned char cc_trans_hi_lo[] = {106, 71, 36};
constexpr unsigned char cc_trans_hi_hi[] = {126, 126, 126};

// Where the waveform sits, in pixels from the start offset + 7.
constexpr unsigned kStartBitsFrom = kClockCycles * kCellPixels;  // 189: two 0 start bits
constexpr unsigned kOneStartBitFrom = kStartBitsFrom + 45 + 3;   // after the step up
constexpr unsigned kDataFrom = 263;                              // start offset + 270

// Decoding: a luma above this is high.
constexpr unsigned char kClockThreshold = 70;
constexpr unsigned char kBitThreshold = 71;

// Writes `count` pixels of one luma, each a chroma byte then a luma byte, and returns the byte
// after them.
unsigned char* Fill(unsigned char* at, unsigned count, unsigned char luma) {
    for (unsigned i = 0; i < count; ++i, at += 2) {
        at[0] = kChroma;
        at[1] = luma;
    }
    return at;
}

template <unsigned N>
unsigned char* Draw(unsigned char* at, const unsigned char (&lumas)[N]) {
    for (unsigned char luma : lumas) at = Fill(at, 1, luma);
    return at;
}

// Bit 0 is the least significant, and the encoder sends it first.
bool Bit(char byte, int k) { return (static_cast<unsigned char>(byte) >> k) & 1; }

}  // namespace

void CMAVKLine21Captioner::InitEncodeBuffer(unsigned int startOffset) {
    // With the largest offset the data ends exactly at the line's end: the lead-in is 23 pixels,
    // data starts at pixel 286, and the 435 pixels EncodeLine writes from pixel 285 reach pixel
    // 720.
    const unsigned n = std::min(startOffset, kMaxStartOffset);
    const unsigned runIn = n + 7;
    unsigned char* at = Fill(line_, runIn, kBlack);
    for (unsigned cycle = 0; cycle < kClockCycles; ++cycle) at = Draw(at, cc_clock);
    // The clock ends 189 pixels past the lead-in. Then 45 black pixels carry the two 0 start bits,
    // the step up takes 3, and 26 high pixels fill the 1 start bit up to pixel 263.
    at = Fill(at, kOneStartBitFrom - 3 - kStartBitsFrom, kBlack);
    at = Draw(at, cc_trans_lo_hi);
    at = Fill(at, kDataFrom - kOneStartBitFrom, kHigh);
    // Everything after the data start is black until EncodeLine draws over it.
    Fill(at, kLinePixels - (runIn + kDataFrom), kBlack);
    dataStart_ = runIn + kDataFrom;
    prepared_ = true;
}

unsigned char* CMAVKLine21Captioner::EncodeLine(char first, char second) {
    if (!prepared_) InitEncodeBuffer(kDefaultStartOffset);
    // The first step overwrites the last pixel of the 1 start bit.
    unsigned char* at = line_ + (dataStart_ - 1) * 2;
    // The step into bit 0 always starts from the high start bit. The step between the characters
    // joins the first's bit 7 to the second's bit 0, and the last step falls back to low.
    at = EncodeTransition(at, 1, Bit(first, 0));
    at = EncodeCharacter(at, first);
    at = EncodeTransition(at, Bit(first, 7), Bit(second, 0));
    at = EncodeCharacter(at, second);
    EncodeTransition(at, Bit(second, 7), 0);
    return line_;
}

unsigned char* CMAVKLine21Captioner::EncodeCharacter(unsigned char* at, char byte) {
    for (int k = 0; k < 8; ++k) {
        at = Fill(at, kLevelPixels, Bit(byte, k) ? kHigh : kLow);
        // A step follows every bit but the last, so each character spans 8 × 24 + 7 × 3 = 213
        // pixels. The step after bit 7 depends on the next character, so EncodeLine draws it.
        if (k < 7) at = EncodeTransition(at, Bit(byte, k), Bit(byte, k + 1));
    }
    return at;
}

unsigned char* CMAVKLine21Captioner::EncodeTransition(unsigned char* at, int fromBit, int toBit) {
    if (fromBit == 0) return Draw(at, toBit == 0 ? cc_trans_lo_lo : cc_trans_lo_hi);
    return Draw(at, toBit == 0 ? cc_trans_hi_lo : cc_trans_hi_hi);
}

bool CMAVKLine21Captioner::DecodeLine(const unsigned char* line, unsigned int length, unsigned char* first,
                                      unsigned char* second) {
    bool found = false;
    const unsigned char* sample = CheckDecodeClock(line, length, &found);
    if (found) return DecodeCharacters(sample, first, second);
    // Both outputs get 0xFF when no waveform is found; null outputs are skipped.
    if (first) *first = 0xFF;
    if (second) *second = 0xFF;
    return false;
}

const unsigned char* CMAVKLine21Captioner::CheckDecodeClock(const unsigned char* line, unsigned int length,
                                                            bool* found) {
    bool ok = false;
    const unsigned char* result = line;
    // `length` counts bytes, so a line shorter than 1440 bytes is not searched.
    if (line && length >= kLineBytes) {
        // Pixels are compared by their luma byte, the second of each pair.
        auto high = [&](unsigned pixel) { return line[pixel * 2 + 1] > kClockThreshold; };
        auto risesAt = [&](unsigned pixel) { return !high(pixel) && high(pixel + 1); };

        // The first clock's rising edge must fall between pixels 10 and 29; a line without one
        // fails.
        unsigned i = 10;
        while (i < 30 && !risesAt(i)) ++i;
        ok = i < 30;
        for (unsigned c = 0; ok && c < kClockCycles; ++c) {
            // Each of the seven cycles must be high 7 pixels after its expected edge and low 20
            // pixels after it, with cycles 27 pixels apart.
            ok = high(i + 7 + kCellPixels * c) && !high(i + 20 + kCellPixels * c);
        }
        // The last cycle's rising edge.
        unsigned k = 155;
        while (k < 169 && !risesAt(i + k)) ++k;
        // From the last cycle's edge, the pixels 28 and 55 on must be low (the two 0 start bits)
        // and the pixel 82 on must be high (the 1 start bit). The first data bit is sampled one
        // cell later, at 109, on its luma byte.
        ok = ok && !high(i + k + 28) && !high(i + k + 55) && high(i + k + 82);
        if (ok) result = line + (i + k + 109) * 2 + 1;
    }
    if (found) *found = ok;
    return result;
}

bool CMAVKLine21Captioner::DecodeCharacters(const unsigned char* firstSample, unsigned char* first,
                                            unsigned char* second) {
    auto character = [&](const unsigned char* sample) {
        unsigned char value = 0;
        for (unsigned k = 0; k < 8; ++k) {
            // Samples are one cell apart, 27 pixels or 54 bytes. Bit k is set when its luma byte
            // is above 71.
            if (sample[k * kCellPixels * 2] > kBitThreshold) value |= 1u << k;
        }
        return value;
    };
    if (first) *first = character(firstSample);
    // The second character's first bit lies eight cells on, matching the encoder's 213-pixel
    // character plus its 3-pixel step.
    if (second) *second = character(firstSample + 8 * kCellPixels * 2);
    return true;
}
