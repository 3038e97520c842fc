// Timing and size answers about the card's formats, and generated or copied
// audio samples. Pure functions: no state, any thread; they touch nothing but
// the caller's buffers and counters.
#pragma once

#include "classes/mavkfieldtypes.h"
#include "classes/mavktypes.h"

#include <cstdint>

// Line geometry of a frame buffer; all zero for a layout that does not exist.
struct FormatDescriptor {
    uint32_t numLines;
    uint32_t numPixels;
    uint32_t linePitch;  // in 32-bit words
};

double GetFramesPerSecond(MAVKFrameRate rate);
double GetFrameTime(MAVKFrameRate rate);  // seconds

// MAVK_STANDARD_UNKNOWN (6) for a value without a standard.
MAVKStandard GetMAVKStandardFromVideoFormat(MAVKVideoFormat format);
// The dual-link formats report their progressive rate.
MAVKFrameRate GetMAVKFrameRateFromVideoFormat(MAVKVideoFormat format);

// vanc: the taller raster with the ancillary lines; wide2K: the 2048-pixel
// wide 1080 rasters.
FormatDescriptor GetFormatDescriptor(MAVKStandard standard, MAVKFrameBufferFormat format,
                                     bool vanc, bool wide2K);

// Bytes of one frame of the format in the frame-buffer format; the write size
// is rounded up to a whole 4 KB page.
uint32_t GetVideoActiveSize(MAVKVideoFormat format, MAVKFrameBufferFormat fbFormat, bool vanc);
uint32_t GetVideoWriteSize(MAVKVideoFormat format, MAVKFrameBufferFormat fbFormat, bool vanc);

// Audio samples carried by frame frameNumber of the rate's five-frame cadence.
uint32_t GetAudioSamplesPerFrame(MAVKFrameRate rate, MAVKAudioRate audioRate, uint32_t frameNumber);

// How many transport frames carry Varicam frame frameNumber.
uint32_t GetVaricamRepeatCount(MAVKFrameRate varicamRate, MAVKFrameRate transportRate,
                               uint32_t frameNumber);

// The frame rate of a time scale and frame duration, chosen in the family of
// the current rate (the 1000/1001 rates or the whole-number rates).
MAVKFrameRate GetFrameRateFromScale(int32_t timeScale, int32_t duration, MAVKFrameRate current);

// Audio sample words: host values, six channels of one sample frame in six
// 32-bit words; a 16-bit sample is the upper half of its word.

// Copies channelCount channels from firstChannel on out of the interleaved
// source, skipping its first sample frame; copy32 copies whole words, else the
// upper halves as 16-bit samples. The source must hold one sample frame more
// than byteCount, and one more again when the remainder of byteCount reaches
// the first channel. Returns the sample frames copied; a phase outside 0 to 5
// or a negative channel, count or byte count copies nothing.
int RecordCopyAudio(const uint32_t* source, void* destination, int startPhase, int byteCount,
                    int firstChannel, int channelCount, bool copy32);

// Sine tones. The counter is the running sample number and advances by one per
// sample frame; every channel of a frame gets the same sample, scaled to
// bitsPerSample and saturated to it. byteSwap stores the words byte-reversed.
// Return the bytes written.
uint32_t AddAudioTone(uint32_t* destination, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, double amplitude, double frequency,
                      uint32_t bitsPerSample, bool byteSwap, uint32_t numChannels);
uint32_t AddAudioTone(uint16_t* destination, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, double amplitude, double frequency,
                      uint32_t bitsPerSample, bool byteSwap, uint32_t numChannels);
// One frequency per channel, for at most kMaxToneChannels channels (a larger
// count writes that many).
constexpr uint32_t kMaxToneChannels = 8;
uint32_t AddAudioTone(uint32_t* destination, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, double amplitude, const double* frequencies,
                      uint32_t bitsPerSample, bool byteSwap, uint32_t numChannels);

// A counting ramp: each sample is (counter mod modulus) in the upper half of
// its word. A modulus of 0 writes nothing. Returns the bytes written.
uint32_t AddAudioTestPattern(uint32_t* destination, uint32_t& sampleCounter, uint32_t numSamples,
                             uint32_t modulus, bool byteSwap, uint32_t numChannels);
