// The record in which the Muxer tells the components how the card is set up,
// and in which they ask for a new set-up; with everything derived from it:
// frame-buffer sizes and row bytes, pixel format, time scale and rate,
// interlace, field dominance and the audio sample cadence.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/types.h"
#include "quicktime/toolbox/types.h"

namespace QYX::Brisa {

// The value of FixRatio(0, 0): marks a rate, scale or size that is not valid.
constexpr int32_t kFixRatioZeroByZero = 0x7FFFFFFF;

// A plain record of sixteen 32-bit words. The bool "input" of the derived
// answers picks the input direction (videoInFormat and the input audio
// fields) when true, the output direction when false.
struct Settings {
    int32_t videoInFormat = 1;   // MAVKFrameBufferFormat
    int32_t videoOutFormat = 1;  // MAVKFrameBufferFormat
    int32_t frameRate = 4;       // MAVKFrameRate
    int32_t frameGeometry = 2;   // MAVKFrameGeometry
    int32_t standard = 2;        // MAVKStandard
    int32_t videoFormat = 32;    // MAVKVideoFormat
    int32_t variCam = 0;
    int32_t logRGB = 0;  // 10-bit RGB frames are log encoded
    int32_t audioInSource = 'isdi';
    int32_t audioInWordSize = 24;
    int32_t audioInSampleRate = 48000;
    int32_t audioInMute = 0;
    int32_t audioOutSource = 'isdi';
    int32_t audioOutWordSize = 24;
    int32_t audioOutSampleRate = 48000;
    int32_t audioOutMute = 0;

    // Rate, raster, standard, the direction's format, video format, VariCam
    // and log RGB; audio is not compared.
    bool VideoInputSettingsEqual(const Settings& other) const;
    bool VideoOutputSettingsEqual(const Settings& other) const;

    Fixed GetFrameRateAsFixed() const;
    int32_t GetScale() const;
    float GetFrameRateAsFloat() const;

    // The wire raster of frameGeometry.
    int32_t GetIOWidth() const;
    int32_t GetIOHeight() const;
    // The direction's frame buffer: the raster adjusted by its frame format.
    int32_t GetFBWidth(bool input) const;
    int32_t GetFBHeight(bool input) const;
    Rect GetBounds(bool input) const;
    // An unknown frame format is reported (standard output and standard
    // error) and answers 0; so does a frame size built on it.
    OSType GetFourCC(bool input) const;
    int32_t GetRowBytes(bool input) const;
    int32_t GetFrameSize(bool input) const;

    bool IsInterlace() const;
    int32_t DominantField() const;

    int32_t GetSampleRate(bool input) const;
    int32_t GetWordSizeAsBytes(bool input) const;
    // Audio samples in frame n, and n's 1-based position in its cadence.
    int32_t GetSampleCountForSequence(bool input, uint32_t n) const;
    int32_t GetFrameCadenceCountForSequence(bool input, uint32_t n) const;
    int32_t GetChannelCount(bool input) const;
    int32_t GetAudioMaxBufferFrameSize(bool input) const;
    int32_t GetAudioMinBufferFrameSize(bool input) const;

    // The text form: eleven keys with decimal values. Other keys of the map
    // are left alone; a key missing from the map leaves its field as it is.
    void GetPrefs(std::map<std::string, std::string>& prefs) const;
    void SetFromPrefs(std::map<std::string, std::string>& prefs);
};

std::string itostring(int value);
// The leading decimal integer of the text, clamped to int; 0 when the text
// does not begin with a number.
int stringtoi(const std::string& text);

}  // namespace QYX::Brisa
