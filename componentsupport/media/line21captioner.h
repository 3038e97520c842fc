// EIA-608 closed captions on line 21: a pair of caption bytes drawn as the
// analog waveform (clock run-in, start bits, sixteen data bits) on one
// 720-pixel '2vuy' line, and read back from such a line captured from the
// card. Luma only: every chroma byte written is 128. The bytes travel as they
// are, parity bit included; nothing here computes or checks parity.
#pragma once

#include <cstdint>

class CMAVKLine21Captioner {
public:
    static constexpr unsigned kLinePixels = 720;
    static constexpr unsigned kLineBytes = kLinePixels * 2;
    static constexpr unsigned kDefaultStartOffset = 7;
    // The largest start offset that keeps both characters inside the line.
    static constexpr unsigned kMaxStartOffset = 16;

    CMAVKLine21Captioner() = default;

    // Black, then the clock run-in and the start bits `startOffset` + 7
    // pixels from the start (offsets above 16 are taken as 16).
    void InitEncodeBuffer(unsigned int startOffset);
    // Draws the two characters into the prepared line (preparing it with the
    // default offset first if needed) and returns the line, kLineBytes long.
    unsigned char* EncodeLine(char first, char second);
    // One character's eight bit cells from `at`; the position after them.
    unsigned char* EncodeCharacter(unsigned char* at, char byte);
    // The 3-pixel step between two bit levels; the position after it.
    unsigned char* EncodeTransition(unsigned char* at, int fromBit, int toBit);
    int EncodeLineLength() const { return kLineBytes; }

    // True and the two bytes when the line carries a caption waveform; false
    // and 0xFF in each non-null output when not, or when the line is shorter
    // than 720 pixels.
    bool DecodeLine(const unsigned char* line, unsigned int length, unsigned char* first, unsigned char* second);
    // The luma byte of the first data bit's sample point, or the line itself
    // when no run-in and start bits are found; `found` (if given) says which.
    const unsigned char* CheckDecodeClock(const unsigned char* line, unsigned int length, bool* found);
    // Samples the sixteen data bits from the first one's sample point.
    bool DecodeCharacters(const unsigned char* firstSample, unsigned char* first, unsigned char* second);

private:
    unsigned char line_[kLineBytes] = {};
    uint32_t dataStart_ = 0;  // the pixel at which the character bits begin
    bool prepared_ = false;
};
