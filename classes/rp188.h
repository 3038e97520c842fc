// SMPTE RP-188 timecode: one value in four forms (the card's register image,
// text, hours/minutes/seconds/frames, and a frame count since midnight), with
// drop-frame counting, user bits, the Varicam and binary-group flags, and
// burn-in of the timecode into a frame buffer.
#pragma once

#include "classes/framesize.h"
#include "classes/mavktypes.h"
#include "classes/rp188struct.h"

#include <cstdint>
#include <string>
#include <vector>

// The timecode's frame rate. As an argument, 0 keeps the object's current
// format; any value outside 1 to 6 counts as 30 frames per second.
enum TimecodeFormat : int32_t {
    kTimecodeFormatCurrent = 0,
    kTimecodeFormat24 = 1,
    kTimecodeFormat25 = 2,
    kTimecodeFormat30 = 3,
    kTimecodeFormat2997Drop = 4,  // 30 frames per second, drop-frame counting
    kTimecodeFormat50 = 5,
    kTimecodeFormat60 = 6,
};

// What BurnTC draws; any value other than 0, 1 and 3 draws the counter.
enum TimecodeBurnMode : int32_t {
    kTimecodeBurnTimecode = 0,
    kTimecodeBurnUserBits = 1,
    kTimecodeBurnCounter = 2,
    kTimecodeBurnPlaceholder = 3,
};

// The counter value that asks BurnTC for the timecode's own frame count.
constexpr int32_t kBurnFrameCount = INT32_MIN;

class CRP188 {
public:
    CRP188();
    CRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
           TimecodeFormat format);
    CRP188(const RP188_STRUCT& image, TimecodeFormat format);
    CRP188(const std::string& text, TimecodeFormat format);
    CRP188(uint32_t frameCount, TimecodeFormat format);

    // Set operations never fail: values are normalised, counts wrap at
    // midnight, and the object is valid afterwards.
    void SetRP188(const RP188_STRUCT& image, TimecodeFormat format);
    void SetRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
                  TimecodeFormat format);
    // Reads two digits at positions 0, 3, 6 and 9; a missing or non-numeric
    // field counts as 0.
    void SetRP188(const std::string& text, TimecodeFormat format);
    void SetRP188(uint32_t frameCount, TimecodeFormat format);
    // Picks the timecode format for a card frame rate: 60, 30 and 29.97 give
    // 30 (drop-frame with the flag), 25 and 50 give 25, 24 and 23.98 give 24,
    // and every other rate gives 30 drop-frame.
    void SetRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
                  MAVKFrameRate rate, bool dropFrame);

    // Flag setters; each writes its bit of the register image.
    void SetDropFrame(bool dropFrame);
    void SetColorFrame(bool colorFrame);
    void SetVaricamFrameActive(bool active, uint32_t field);
    void SetVaricamRate(MAVKFrameRate rate);
    void SetFieldID(uint32_t fieldID);
    void SetBFGBits(bool flag0, bool flag1, bool flag2);

    // Every query that answers a bool answers whether the object is valid.
    bool GetRP188Str(std::string& text) const;
    const char* GetRP188CString() const;  // valid until the next change
    bool GetRP188Frms(uint32_t& frames) const;
    bool GetRP188Secs(uint32_t& seconds) const;
    bool GetRP188Mins(uint32_t& minutes) const;
    bool GetRP188Hrs(uint32_t& hours) const;
    bool GetFrameCount(uint32_t& count) const;
    bool GetRP188Reg(RP188_STRUCT& image) const;
    // The user bits as "87 65 43 21" (binary groups, upper-case hexadecimal).
    bool GetRP188UserBitsStr(std::string& text);
    const char* GetRP188UserBitsCString();
    uint32_t BinaryGroup(uint32_t n);  // 1 to 8; 0 otherwise
    uint32_t UDW(uint32_t n) const;    // nibble n-1 of Low for 1-8, n-9 of High for 9-16
    uint32_t VaricamFrameRate();

    // Flags decoded from the last register image taken. The flag setters
    // store theirs too, except SetBFGBits, which only writes the image.
    bool IsFresh() const { return _bFresh; }
    uint32_t GetFieldID() const { return _fieldID; }
    bool IsVaricamActiveF0() const { return _bVaricamActiveF0; }
    bool IsVaricamActiveF1() const { return _bVaricamActiveF1; }
    bool HasDropFrameFlag() const { return _bDropFrameFlag; }
    bool HasColorFrameFlag() const { return _bColorFrameFlag; }
    uint32_t GetTakenVaricamRate() const { return _varicamRate; }  // as taken, not as set
    bool GetBFGFlag(int n) const { return n == 0 ? _bBFG0 : (n == 1 ? _bBFG1 : _bBFG2); }

    // Format 0 means the object's current format.
    uint32_t FramesPerSecond(TimecodeFormat format = kTimecodeFormatCurrent) const;
    bool FormatIsDropFrame(TimecodeFormat format = kTimecodeFormatCurrent) const;
    uint32_t MaxFramesPerDay(TimecodeFormat format = kTimecodeFormatCurrent) const;
    MAVKFrameRate DefaultFrameRateForTimecodeFormat(
        TimecodeFormat format = kTimecodeFormatCurrent) const;
    // Splits a frame count (wrapped at midnight) into its four values and
    // answers whether the format counts drop-frame. The object is unchanged.
    bool ConvertFrameCount(uint32_t count, TimecodeFormat format, uint32_t& hours,
                           uint32_t& minutes, uint32_t& seconds, uint32_t& frames) const;
    // Move by n frames, wrapping at midnight; answer the new frame count.
    uint32_t AddFrames(uint32_t n);
    uint32_t SubtractFrames(uint32_t n);

    // True when the other object is valid and shows the same four values.
    bool operator==(const CRP188& other) const;

    // Prepares the burn-in bitmap for frames of a format (10-bit and 8-bit
    // Y'CbCr, ABGR, 10-bit DPX) and size. False for any other format (an
    // earlier bitmap stays), and, with no bitmap kept, for a frame too small
    // to hold the eleven cells.
    bool InitBurnIn(MAVKFrameBufferFormat format, SIZE frameSize);
    // Draws eleven cells into the frame with the prepared bitmap; nothing
    // without one. `value` is the counter of the counter mode
    // (kBurnFrameCount for the frame count). True when a bitmap was ready and
    // the timecode is valid.
    bool BurnTC(void* frame, int32_t rowBytes, TimecodeBurnMode mode, int32_t value);
    // Draws nothing; answers whether the timecode is valid.
    bool BurnTC(MAVKFrameBufferFormat format, SIZE frameSize, uint32_t* frame) const;

    // Copies one cell (lines stored back to back) into a frame.
    static void CopyDigit(const uint8_t* cell, int32_t cellBytesPerLine, int32_t lineCount,
                          uint8_t* destination, int32_t destinationBytesPerLine);
    // Writes pixel `index` of a 10-bit 4:2:2 line at the cursor, moving the
    // cursor on past each word it completes. Other fields keep their bits.
    static void writeV210Pixel(uint8_t*& cursor, uint32_t index, uint16_t chroma, uint16_t luma);

private:
    TimecodeFormat Resolve(TimecodeFormat format) const;
    bool IsFieldIDInHigh() const;  // the 25 and 50 frame formats
    void TakeFormat(TimecodeFormat format);
    void ParseText(const std::string& text);
    void DecodeUserBits();
    void RenderGlyphs(MAVKFrameBufferFormat format, int32_t repeat, int32_t scale);

    bool _bInitialized = false;
    TimecodeFormat _tcFormat = kTimecodeFormat30;
    bool _bFresh = false;
    bool _bVaricamActiveF0 = false;
    bool _bVaricamActiveF1 = false;
    uint32_t _fieldID = 0;
    bool _bDropFrameFlag = false;
    bool _bColorFrameFlag = false;
    uint32_t _varicamRate = 0;
    bool _bBFG0 = false;
    bool _bBFG1 = false;
    bool _bBFG2 = false;
    std::string _sHMSF;
    std::string _sUserBits;
    uint32_t _ulVal[4] = {};       // frames, seconds, minutes, hours
    uint32_t _ulUserBits[8] = {};  // binary groups 1 to 8
    RP188_STRUCT _rp188 = {};

    bool _bRendered = false;
    std::vector<uint8_t> _pCharRenderMap;  // 14 cells, one after the other
    int32_t _charRenderFBF = 0;
    int32_t _charRenderHeight = 0;
    int32_t _charRenderWidth = 0;
    int32_t _charWidthBytes = 0;
    int32_t _charHeightLines = 0;
    int32_t _charPositionX = 0;
    int32_t _charPositionY = 0;
};
