/*
 * Holds one timecode in three forms kept in step: the register image _rp188 (Low, High and DBB
 * words), the text "HH:MM:SS:FF", and _ulVal with frames, seconds, minutes and hours in that
 * order. Each SetRP188 overload ends in one of two builders. The image builder decodes digits and
 * flags from the words. The number builder normalizes the values, rebuilds the text and words,
 * then resets each flag through its single-bit setter. The format a setter takes is kept for later
 * calls passing kTimecodeFormatCurrent and decides frames per second, drop-frame counting and
 * where the field ID and BFG bits sit. For burn-in, InitBurnIn renders every glyph once per format
 * and raster into _pCharRenderMap, and BurnTC copies eleven cells into a frame.
 */
#include "classes/rp188.h"

#include "base/byteorder.h"
#include "classes/rp188glyphs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }

// Low word.
constexpr uint32_t kVaricamActiveF1Bit = Bit(4);
constexpr uint32_t kVaricamActiveF0Bit = Bit(5);
constexpr uint32_t kDropFrameBit = Bit(10);
constexpr uint32_t kColorFrameBit = Bit(11);
// Bits 20-23 and 28-31 hold the units and tens nibbles of the Varicam rate.
constexpr uint32_t kVaricamRateBits = 0xF0F00000;  // binary groups 3 and 4
// Low bit 27 and High bits 11 and 27 swap meanings in the 25 and 50 frame formats.
constexpr uint32_t kBit11 = Bit(11);
constexpr uint32_t kBit27 = Bit(27);
// High word.
constexpr uint32_t kBFG1Bit = Bit(26);
// DBB.
constexpr uint32_t kFreshBit = Bit(17);

constexpr uint32_t Nibble(uint32_t word, int shift) { return (word >> shift) & 0xF; }

void SetBit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// The BCD digits of the register image: word (0 Low, 1 High), shift and
// width of each, in text order (hours tens first).
struct DigitField {
    int word;
    int shift;
    uint32_t mask;
};
// Each tens digit gets only the bits its range needs; the spare bits beside them carry flags, such
// as drop frame (Low bit 10) and colour frame (Low bit 11) next to the frames tens.
constexpr DigitField kDigitFields[8] = {
    {1, 24, 0x3}, {1, 16, 0xF},  // hours
    {1, 8, 0x7},  {1, 0, 0xF},   // minutes
    {0, 24, 0x7}, {0, 16, 0xF},  // seconds
    {0, 8, 0x3},  {0, 0, 0xF},   // frames
};
// Text positions of those digits in "HH:MM:SS:FF".
constexpr int kDigitPositions[8] = {0, 1, 3, 4, 6, 7, 9, 10};

// The shifts of binary groups 1 to 8 within Low (1-4) and High (5-8).
constexpr int kBinaryGroupShifts[4] = {4, 12, 20, 28};

struct FormatInfo {
    uint32_t framesPerSecond;
    MAVKFrameRate defaultRate;
};
// Indexed by TimecodeFormat. Row 0 stands for any value outside 1 to 6 and gives 30 frames per
// second with no known rate; formats 3 and 4 have identical rows.
constexpr FormatInfo kFormats[] = {
    {30, MAVK_FRAMERATE_UNKNOWN},  // any value outside 1 to 6
    {24, MAVK_FRAMERATE_2400},
    {25, MAVK_FRAMERATE_2500},
    {30, MAVK_FRAMERATE_3000},
    {30, MAVK_FRAMERATE_3000},
    {50, MAVK_FRAMERATE_5000},
    {60, MAVK_FRAMERATE_6000},
};

const FormatInfo& InfoOf(TimecodeFormat format) {
    return (format >= 1 && format <= 6) ? kFormats[format] : kFormats[0];
}

// The Varicam rate code of a card frame rate, as two BCD digits.
uint32_t VaricamRateCode(MAVKFrameRate rate) {
    switch (rate) {
    case MAVK_FRAMERATE_6000: case MAVK_FRAMERATE_5994: return 0x60;
    case MAVK_FRAMERATE_3000: case MAVK_FRAMERATE_2997: return 0x30;
    case MAVK_FRAMERATE_2500: return 0x25;
    case MAVK_FRAMERATE_2400: case MAVK_FRAMERATE_2398: return 0x24;
    case MAVK_FRAMERATE_5000: return 0x50;
    case MAVK_FRAMERATE_1500: case MAVK_FRAMERATE_1498: return 0x15;
    default: return 0;
    }
}

// Two characters at `position` read as a decimal number; the digits stop at
// the first character that is not one, and a field missing from a short text
// reads as 0.
uint32_t TwoDigitField(const std::string& text, size_t position) {
    uint32_t value = 0;
    for (size_t i = position; i < position + 2 && i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// Burn-in levels of the four dot levels.
constexpr uint16_t kLevels10Bit[4] = {64, 356, 648, 940};
constexpr uint8_t kLevels8BitLuma[4] = {16, 76, 134, 192};
constexpr uint8_t kLevelsABGR[4] = {0, 85, 170, 255};
constexpr uint16_t kNeutralChroma10Bit = 512;
constexpr uint8_t kNeutralChroma8Bit = 128;

// Bytes per pixel of the formats the burn-in draws into; 0 marks the packed
// 10-bit Y'CbCr format, whose cells are counted in 16-byte groups instead.
int32_t BurnInBytesPerPixel(MAVKFrameBufferFormat format) {
    switch (format) {
    case MAVK_FBF_10BIT_YCBCR: return 0;
    case MAVK_FBF_8BIT_YCBCR: return 2;
    case MAVK_FBF_ABGR: case MAVK_FBF_10BIT_DPX: return 4;
    default: return -1;
    }
}

constexpr int kCellsPerLine = 11;

}  // namespace

CRP188::CRP188() = default;

CRP188::CRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
               TimecodeFormat format) {
    SetRP188(frames, seconds, minutes, hours, format);
}

CRP188::CRP188(const RP188_STRUCT& image, TimecodeFormat format) { SetRP188(image, format); }

CRP188::CRP188(const std::string& text, TimecodeFormat format) { SetRP188(text, format); }

CRP188::CRP188(uint32_t frameCount, TimecodeFormat format) { SetRP188(frameCount, format); }

TimecodeFormat CRP188::Resolve(TimecodeFormat format) const {
    // TakeFormat never stores kTimecodeFormatCurrent, so it always resolves to a format taken
    // earlier.
    return format == kTimecodeFormatCurrent ? _tcFormat : format;
}

void CRP188::TakeFormat(TimecodeFormat format) {
    if (format != kTimecodeFormatCurrent) _tcFormat = format;
}

bool CRP188::IsFieldIDInHigh() const {
    // In the 25 and 50 formats the field ID sits in High bit 27, while BFG0 and BFG2 move to Low
    // bit 27 and High bit 11.
    return _tcFormat == kTimecodeFormat25 || _tcFormat == kTimecodeFormat50;
}

void CRP188::ParseText(const std::string& text) {
    // Fixed positions are read whatever the separators are, so "01:02:03;04" and "01-02-03-04"
    // both give 1, 2, 3, 4.
    _ulVal[3] = TwoDigitField(text, 0);
    _ulVal[2] = TwoDigitField(text, 3);
    _ulVal[1] = TwoDigitField(text, 6);
    _ulVal[0] = TwoDigitField(text, 9);
}

void CRP188::SetRP188(const RP188_STRUCT& image, TimecodeFormat format) {
    TakeFormat(format);

    // A nibble of 10 to 15 shows as 0; the frames separator is ':' whatever
    // the drop-frame flag says.
    static constexpr char kDigits[] = "0123456789000000";
    // Index 0 is Low and 1 is High, matching DigitField::word.
    const uint32_t words[2] = {image.Low, image.High};
    std::string text = "00:00:00:00";
    for (int i = 0; i < 8; ++i) {
        const DigitField& field = kDigitFields[i];
        // Each digit is read at its own width: a Low word of 0x00000305 gives frames tens 3 and
        // units 5, so frames 35.
        text[kDigitPositions[i]] = kDigits[(words[field.word] >> field.shift) & field.mask];
    }
    _sHMSF = text;
    // The numbers come back from the text, so nibbles above 9 count as 0 there too. They are not
    // normalized: a frames field of 39 stays 39 at any rate.
    ParseText(_sHMSF);

    // The image is kept exactly as given, flags and user bits included.
    _rp188 = image;
    _bInitialized = true;

    _bFresh = image.DBB & kFreshBit;
    _bVaricamActiveF0 = image.Low & kVaricamActiveF0Bit;
    _bVaricamActiveF1 = image.Low & kVaricamActiveF1Bit;
    _bDropFrameFlag = image.Low & kDropFrameBit;
    _bColorFrameFlag = image.Low & kColorFrameBit;
    // Nibbles 28 and 20 read as two decimal digits: 0x60000000 in Low gives 60.
    _varicamRate = Nibble(image.Low, 28) * 10 + Nibble(image.Low, 20);
    _bBFG1 = image.High & kBFG1Bit;
    if (IsFieldIDInHigh()) {
        _fieldID = (image.High & kBit27) ? 1 : 0;
        _bBFG0 = image.Low & kBit27;
        _bBFG2 = image.High & kBit11;
    } else {
        _fieldID = (image.Low & kBit27) ? 1 : 0;
        _bBFG0 = image.High & kBit11;
        _bBFG2 = image.High & kBit27;
    }
}

void CRP188::SetRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
                      TimecodeFormat format) {
    TakeFormat(format);
    // Uses the format just taken, since TakeFormat ran first.
    const uint64_t fps = FramesPerSecond();

    // Carried in 64 bits so that no input, however large, wraps on the way.
    uint64_t f = frames, s = seconds, m = minutes, h = hours;
    // Carried in order: 65 frames at 30 fps become 2 seconds and 5 frames, 75 seconds become 1
    // minute 15, and hours wrap at 24, so 25:00:00:00 becomes 01:00:00:00.
    if (f >= fps) { s += f / fps; f %= fps; }
    if (s > 59) { m += s / 60; s %= 60; }
    if (m > 59) { h += m / 60; m %= 60; }
    if (h > 23) h %= 24;

    const bool drop = FormatIsDropFrame();
    // Drop-frame counting skips frames 0 and 1 of every minute but the tenth.
    if (drop && s == 0 && f <= 1 && m % 10 != 0) f = 2;

    _ulVal[0] = static_cast<uint32_t>(f);
    _ulVal[1] = static_cast<uint32_t>(s);
    _ulVal[2] = static_cast<uint32_t>(m);
    _ulVal[3] = static_cast<uint32_t>(h);

    // Every value is below 100 now, so each is two digits, tens first. Built
    // by hand: this runs for every frame played out.
    char text[] = "00:00:00:00";
    // Only the frames separator shows drop frame.
    if (drop) text[8] = ';';
    // The digits go in whole; a frames tens digit above 3 spills into the
    // drop-frame bit, which SetDropFrame below sets from the format again.
    uint32_t words[2] = {0, 0};
    for (int i = 0; i < 8; ++i) {
        // Even i takes the tens and odd i the units of hours, minutes, seconds and frames in turn,
        // matching kDigitFields and kDigitPositions.
        const uint32_t value = _ulVal[3 - i / 2];
        const uint32_t digit = i % 2 == 0 ? value / 10 : value % 10;
        text[kDigitPositions[i]] = static_cast<char>('0' + digit);
        const DigitField& field = kDigitFields[i];
        words[field.word] |= digit << field.shift;
    }
    _sHMSF.assign(text, sizeof text - 1);
    _rp188 = {0, words[0], words[1]};

    _bInitialized = true;
    _bFresh = false;

    // The flag setters run after the words are built, each setting its member and its bit in
    // _rp188. The field ID and BFG bits land where the format just taken puts them, and the
    // Varicam rate comes from the format's default rate.
    SetVaricamFrameActive(false, 0);
    SetVaricamFrameActive(false, 1);
    SetDropFrame(drop);
    SetColorFrame(false);
    SetVaricamRate(DefaultFrameRateForTimecodeFormat());
    SetFieldID(0);
    SetBFGBits(false, false, false);
}

void CRP188::SetRP188(const std::string& text, TimecodeFormat format) {
    TakeFormat(format);
    // The given text is kept only until the number builder replaces it with the normalized text:
    // "00:00:75:00" at 30 fps ends as "00:01:15:00".
    _sHMSF = text;
    ParseText(_sHMSF);
    SetRP188(_ulVal[0], _ulVal[1], _ulVal[2], _ulVal[3], kTimecodeFormatCurrent);
}

void CRP188::SetRP188(uint32_t frameCount, TimecodeFormat format) {
    TakeFormat(format);
    uint32_t hours, minutes, seconds, frames;
    // ConvertFrameCount reduces the count to one day first, so any count gives a time of day.
    ConvertFrameCount(frameCount, kTimecodeFormatCurrent, hours, minutes, seconds, frames);
    SetRP188(frames, seconds, minutes, hours, kTimecodeFormatCurrent);
}

void CRP188::SetRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
                      MAVKFrameRate rate, bool dropFrame) {
    TimecodeFormat format;
    // 60, 30 and 29.97 follow dropFrame; 25 and 50 become 25; 24 and 23.98 become 24. Every other
    // rate, 59.94 included, becomes the drop-frame format whatever dropFrame says.
    switch (rate) {
    case MAVK_FRAMERATE_6000: case MAVK_FRAMERATE_3000: case MAVK_FRAMERATE_2997:
        format = dropFrame ? kTimecodeFormat2997Drop : kTimecodeFormat30;
        break;
    case MAVK_FRAMERATE_2500: case MAVK_FRAMERATE_5000:
        format = kTimecodeFormat25;
        break;
    case MAVK_FRAMERATE_2400: case MAVK_FRAMERATE_2398:
        format = kTimecodeFormat24;
        break;
    default:
        format = kTimecodeFormat2997Drop;
        break;
    }
    SetRP188(frames, seconds, minutes, hours, format);
}

void CRP188::SetDropFrame(bool dropFrame) {
    _bDropFrameFlag = dropFrame;
    SetBit(_rp188.Low, kDropFrameBit, dropFrame);
}

void CRP188::SetColorFrame(bool colorFrame) {
    _bColorFrameFlag = colorFrame;
    SetBit(_rp188.Low, kColorFrameBit, colorFrame);
}

void CRP188::SetVaricamFrameActive(bool active, uint32_t field) {
    if (field == 0) {
        _bVaricamActiveF0 = active;
        SetBit(_rp188.Low, kVaricamActiveF0Bit, active);
    } else {
        _bVaricamActiveF1 = active;
        SetBit(_rp188.Low, kVaricamActiveF1Bit, active);
    }
}

void CRP188::SetVaricamRate(MAVKFrameRate rate) {
    // Units digit in binary group 3, tens digit in bits 28-30, bit 31 clear.
    const uint32_t code = VaricamRateCode(rate);
    // The tens digit keeps three bits, so bit 31 is always written 0; 0x25 puts 5 in bits 20-23
    // and 2 in bits 28-30.
    _rp188.Low = (_rp188.Low & ~kVaricamRateBits) | ((code & 0xF) << 20) | ((code >> 4 & 0x7) << 28);
}

void CRP188::SetFieldID(uint32_t fieldID) {
    _fieldID = fieldID;
    // Follows the stored format: High for 25 and 50, Low otherwise. Bit 27 of the other word is
    // left alone.
    SetBit(IsFieldIDInHigh() ? _rp188.High : _rp188.Low, kBit27, fieldID != 0);
}

void CRP188::SetBFGBits(bool flag0, bool flag1, bool flag2) {
    // BFG1 is High bit 26 in every format; only BFG0 and BFG2 move.
    SetBit(_rp188.High, kBFG1Bit, flag1);
    if (IsFieldIDInHigh()) {
        SetBit(_rp188.Low, kBit27, flag0);
        SetBit(_rp188.High, kBit11, flag2);
    } else {
        SetBit(_rp188.High, kBit11, flag0);
        SetBit(_rp188.High, kBit27, flag2);
    }
}

bool CRP188::GetRP188Str(std::string& text) const {
    text = _sHMSF;
    // The text is copied even before any setter ran; the return tells whether it means anything.
    return _bInitialized;
}

const char* CRP188::GetRP188CString() const { return _sHMSF.c_str(); }

bool CRP188::GetRP188Frms(uint32_t& frames) const {
    frames = _ulVal[0];
    return _bInitialized;
}

bool CRP188::GetRP188Secs(uint32_t& seconds) const {
    seconds = _ulVal[1];
    return _bInitialized;
}

bool CRP188::GetRP188Mins(uint32_t& minutes) const {
    minutes = _ulVal[2];
    return _bInitialized;
}

bool CRP188::GetRP188Hrs(uint32_t& hours) const {
    hours = _ulVal[3];
    return _bInitialized;
}

bool CRP188::GetFrameCount(uint32_t& count) const {
    const uint32_t fps = FramesPerSecond();
    const uint32_t frames = _ulVal[0], seconds = _ulVal[1], minutes = _ulVal[2], hours = _ulVal[3];
    if (!FormatIsDropFrame()) {
        // 01:00:00:00 at 25 fps gives 25 × 3600 = 90000.
        count = fps * (hours * 3600 + minutes * 60 + seconds) + frames;
        return _bInitialized;
    }
    // Two frame labels are skipped at the start of every minute except each
    // tenth: 18 per ten minutes, 108 per hour.
    const uint32_t unitMinutes = minutes % 10;
    // For 00:01:00;02 at 30 fps there are 0 ten-minute blocks, then 1800 below for the block's
    // first, full minute, and labels from 2 add 0, so the count is 1800.
    uint32_t total = (minutes / 10) * (fps * 600 - 18) + hours * (fps * 3600 - 108);
    // Minute 0 of a block has fps × 60 frames; each later one has two fewer.
    if (unitMinutes != 0) total += fps * 60 + (unitMinutes - 1) * (fps * 60 - 2);
    if (seconds > 0) {
        // Second 0 of a dropped minute has only fps - 2 labels.
        total += unitMinutes != 0 ? fps - 2 + fps * (seconds - 1) : fps * seconds;
        total += frames;
    } else if (unitMinutes != 0) {
        // Labels 0 and 1 do not exist in a dropped minute; they count the same as label 2.
        if (frames >= 2) total += frames - 2;
    } else {
        total += frames;
    }
    count = total;
    return _bInitialized;
}

bool CRP188::GetRP188Reg(RP188_STRUCT& image) const {
    image = _rp188;
    return _bInitialized;
}

void CRP188::DecodeUserBits() {
    for (int i = 0; i < 4; ++i) {
        // Binary groups 1 to 4 are the high nibbles of Low's bytes, at shifts 4, 12, 20 and 28;
        // groups 5 to 8 are those of High.
        _ulUserBits[i] = Nibble(_rp188.Low, kBinaryGroupShifts[i]);
        _ulUserBits[i + 4] = Nibble(_rp188.High, kBinaryGroupShifts[i]);
    }
    char text[16];
    // Groups 8 down to 1 as hex pairs, such as "12 34 56 78": eleven characters and the zero fit
    // the 16 bytes.
    std::snprintf(text, sizeof text, "%X%X %X%X %X%X %X%X", _ulUserBits[7], _ulUserBits[6],
                  _ulUserBits[5], _ulUserBits[4], _ulUserBits[3], _ulUserBits[2], _ulUserBits[1],
                  _ulUserBits[0]);
    _sUserBits = text;
}

bool CRP188::GetRP188UserBitsStr(std::string& text) {
    DecodeUserBits();
    text = _sUserBits;
    return _bInitialized;
}

const char* CRP188::GetRP188UserBitsCString() {
    DecodeUserBits();
    return _sUserBits.c_str();
}

uint32_t CRP188::BinaryGroup(uint32_t n) {
    DecodeUserBits();
    // n outside 1 to 8 answers 0.
    return (n >= 1 && n <= 8) ? _ulUserBits[n - 1] : 0;
}

uint32_t CRP188::UDW(uint32_t n) const {
    // Counts every nibble from bit 0: 1-8 in Low, 9-16 in High, so UDW(2) is binary group 1.
    if (n >= 1 && n <= 8) return Nibble(_rp188.Low, 4 * static_cast<int>(n - 1));
    if (n >= 9 && n <= 16) return Nibble(_rp188.High, 4 * static_cast<int>(n - 9));
    return 0;
}

uint32_t CRP188::VaricamFrameRate() {
    DecodeUserBits();
    // Groups 4 and 3 as tens and units, the digits SetVaricamRate writes.
    return _ulUserBits[3] * 10 + _ulUserBits[2];
}

uint32_t CRP188::FramesPerSecond(TimecodeFormat format) const {
    return InfoOf(Resolve(format)).framesPerSecond;
}

bool CRP188::FormatIsDropFrame(TimecodeFormat format) const {
    return Resolve(format) == kTimecodeFormat2997Drop;
}

uint32_t CRP188::MaxFramesPerDay(TimecodeFormat format) const {
    // Drop frame skips 108 labels an hour, 2592 a day: 30 × 86400 - 2592 = 2589408.
    return FramesPerSecond(format) * 86400 - (FormatIsDropFrame(format) ? 2592 : 0);
}

MAVKFrameRate CRP188::DefaultFrameRateForTimecodeFormat(TimecodeFormat format) const {
    return InfoOf(Resolve(format)).defaultRate;
}

bool CRP188::ConvertFrameCount(uint32_t count, TimecodeFormat format, uint32_t& hours,
                               uint32_t& minutes, uint32_t& seconds, uint32_t& frames) const {
    const uint32_t fps = FramesPerSecond(format);
    const bool drop = FormatIsDropFrame(format);
    // Reducing to one day keeps hours below 24. The return tells whether the drop-frame path was
    // taken.
    uint32_t rest = count % MaxFramesPerDay(format);
    if (!drop) {
        hours = rest / (fps * 3600);
        rest %= fps * 3600;
        minutes = rest / (fps * 60);
        rest %= fps * 60;
        seconds = rest / fps;
        frames = rest % fps;
        return false;
    }
    const uint32_t framesPerHour = fps * 3600 - 108;
    const uint32_t framesPerTenMinutes = fps * 600 - 18;
    const uint32_t framesPerDroppedMinute = fps * 60 - 2;
    hours = rest / framesPerHour;
    rest %= framesPerHour;
    const uint32_t tens = rest / framesPerTenMinutes;
    minutes = 10 * tens;
    rest -= tens * framesPerTenMinutes;
    // After the block's first, full minute, each minute has fps × 60 - 2 frames; 1800 at 30 fps
    // gives one more minute and rest 0.
    if (rest >= fps * 60) {
        const uint32_t more = (rest - fps * 60) / framesPerDroppedMinute;
        minutes = 10 * tens + more + 1;
        rest = rest - fps * 60 - more * framesPerDroppedMinute;
    }
    seconds = 0;
    if (minutes % 10 == 0) {
        seconds = rest / fps;
        rest %= fps;
    } else if (rest >= fps - 2) {
        rest = rest + 2 - fps;
        seconds = rest / fps + 1;
        rest %= fps;
    }
    // Second 0 of a dropped minute starts at label 2, so 1800 at 30 fps ends as 00:01:00;02, the
    // inverse of GetFrameCount.
    frames = rest + ((seconds == 0 && minutes % 10 != 0) ? 2 : 0);
    return true;
}

uint32_t CRP188::AddFrames(uint32_t n) {
    // n is reduced first so that the sum cannot wrap in 32 bits.
    const uint32_t perDay = MaxFramesPerDay();
    uint32_t count;
    GetFrameCount(count);
    // Taken mod a day, so adding exactly a day's frames leaves the time unchanged.
    const uint32_t moved = (count + n % perDay) % perDay;
    SetRP188(moved, kTimecodeFormatCurrent);
    return moved;
}

uint32_t CRP188::SubtractFrames(uint32_t n) {
    const uint32_t perDay = MaxFramesPerDay();
    const uint32_t back = n % perDay;
    uint32_t count;
    GetFrameCount(count);
    // Going below 0 wraps back from the end of the day: 5 minus 10 frames at 24 fps gives 2073595.
    const uint32_t moved = count < back ? count + perDay - back : count - back;
    SetRP188(moved, kTimecodeFormatCurrent);
    return moved;
}

bool CRP188::operator==(const CRP188& other) const {
    // Only the four numbers are compared, so flags, user bits and format are ignored, and only the
    // other object must be initialised.
    return other._bInitialized && std::equal(std::begin(_ulVal), std::end(_ulVal), other._ulVal);
}

// Packs pixels into 10-bit 4:2:2 words. Pixel 0 fills two fields of word 0, pixel 1 the last field
// of word 0 and the first of word 1, and pixel 2 the rest of word 1. Three pixels therefore take 8
// bytes and six take 16; the cursor moves after pixels 1 and 2 of each three. index must count
// from a group's start.
void CRP188::writeV210Pixel(uint8_t*& cursor, uint32_t index, uint16_t chroma, uint16_t luma) {
    // Sets one 10-bit field of a stored word; bits 30-31 become 0.
    auto put = [](uint8_t* word, int shift, uint16_t value) {
        // Little-endian loads and stores give the same layout on any host.
        uint32_t v = load_le32(word) & ~(uint32_t{0x3FF} << shift) & 0x3FFFFFFF;
        store_le32(word, v | (uint32_t{value} & 0x3FF) << shift);
    };
    switch (index % 3) {
    case 0:
        put(cursor, 0, chroma);
        put(cursor, 10, luma);
        break;
    case 1:
        put(cursor, 20, chroma);
        put(cursor + 4, 0, luma);
        cursor += 4;
        break;
    default:
        put(cursor, 10, chroma);
        put(cursor, 20, luma);
        cursor += 4;
        break;
    }
}

void CRP188::CopyDigit(const uint8_t* cell, int32_t cellBytesPerLine, int32_t lineCount,
                       uint8_t* destination, int32_t destinationBytesPerLine) {
    for (int32_t line = 0; line < lineCount; ++line) {
        // Each line of the cell goes to the same byte offset of the next destination line.
        std::memcpy(destination, cell, static_cast<size_t>(cellBytesPerLine));
        cell += cellBytesPerLine;
        destination += destinationBytesPerLine;
    }
}

bool CRP188::InitBurnIn(MAVKFrameBufferFormat format, SIZE frameSize) {
    const int32_t width = frameSize.width, height = frameSize.height;
    // Rendering is skipped when format and raster match the last successful one.
    if (_bRendered && static_cast<int32_t>(format) == _charRenderFBF &&
        height == _charRenderHeight && width == _charRenderWidth)
        return true;

    const int32_t bytesPerPixel = BurnInBytesPerPixel(format);
    // An unsupported format answers false before the old map is cleared, so an earlier render
    // stays in place.
    if (bytesPerPixel < 0) return false;

    // Glyph rows are repeated 2c lines high and dots r pixels wide.
    const int32_t scale = height > 900 ? 3 : (height <= 650 ? 1 : 2);
    const int32_t repeat = (height > 900 && width <= 1440) ? 2 : scale;
    const int32_t cellWidth = bytesPerPixel == 0 ? 64 * repeat : kGlyphDots * repeat * bytesPerPixel;
    const int32_t cellHeight = 2 * kGlyphRows * scale;
    const int64_t lineLength =
        bytesPerPixel == 0 ? int64_t{width} * 16 / 6 : int64_t{width} * bytesPerPixel;
    const int64_t top = int64_t{height} * 8 / 10;

    // The cells must lie inside the frame: a short frame would draw past its
    // last line, a narrow one before its first pixel.
    _pCharRenderMap.clear();
    _bRendered = false;
    // Checked in 64 bits so that large sizes cannot wrap; a failed check leaves nothing rendered.
    if (top + cellHeight > height || int64_t{kCellsPerLine} * cellWidth > lineLength) return false;

    try {
        // One zero-filled cell per glyph, cellWidth bytes by cellHeight lines. A failed allocation
        // answers false with nothing rendered.
        _pCharRenderMap.assign(static_cast<size_t>(kGlyphCount) * cellWidth * cellHeight, 0);
    } catch (const std::bad_alloc&) {
        _pCharRenderMap.clear();
        return false;
    }
    _charWidthBytes = cellWidth;
    _charHeightLines = cellHeight;
    RenderGlyphs(format, repeat, scale);

    _charRenderFBF = static_cast<int32_t>(format);
    _charRenderHeight = height;
    _charRenderWidth = width;
    // Centres the eleven cells on the line. The packed 10-bit start is rounded down to a 16-byte
    // group, and cellWidth is a multiple of 64 there, so every copied cell starts on a group
    // boundary.
    int32_t x = static_cast<int32_t>((lineLength - int64_t{kCellsPerLine} * cellWidth) / 2);
    if (bytesPerPixel == 0) x &= ~15;  // whole 16-byte groups of six pixels
    _charPositionX = x;
    _charPositionY = static_cast<int32_t>(top);
    _bRendered = true;
    return true;
}

void CRP188::RenderGlyphs(MAVKFrameBufferFormat format, int32_t repeat, int32_t scale) {
    const size_t cellBytes = static_cast<size_t>(_charWidthBytes) * _charHeightLines;
    const int32_t pixels = kGlyphDots * repeat;
    for (int glyph = 0; glyph < kGlyphCount; ++glyph) {
        uint8_t* cell = _pCharRenderMap.data() + glyph * cellBytes;
        for (int row = 0; row < kGlyphRows; ++row) {
            // Each glyph row takes 2 × scale lines of the cell: the first is drawn and the rest
            // are copied from it after the row.
            uint8_t* first = cell + static_cast<size_t>(row) * 2 * scale * _charWidthBytes;
            uint8_t* cursor = first;
            for (int32_t pixel = 0; pixel < pixels; ++pixel) {
                // pixel / repeat widens each dot to repeat pixels.
                const uint8_t level = GlyphDotLevel(glyph, row, pixel / repeat);
                switch (format) {
                case MAVK_FBF_10BIT_YCBCR:
                    writeV210Pixel(cursor, static_cast<uint32_t>(pixel), kNeutralChroma10Bit,
                                   kLevels10Bit[level]);
                    break;
                case MAVK_FBF_8BIT_YCBCR:
                    cursor[0] = kNeutralChroma8Bit;
                    cursor[1] = kLevels8BitLuma[level];
                    cursor += 2;
                    break;
                case MAVK_FBF_ABGR:
                    cursor[0] = 0;
                    // Byte 0 is 0 and the other three are equal, so each dot is grey.
                    cursor[1] = cursor[2] = cursor[3] = kLevelsABGR[level];
                    cursor += 4;
                    break;
                default: {  // 10-bit DPX: one big-endian word, R, G and B equal
                    const uint32_t v = kLevels10Bit[level];
                    // R, G and B as 10-bit fields at bits 22, 12 and 2, stored big-endian.
                    store_be32(cursor, v << 22 | v << 12 | v << 2);
                    cursor += 4;
                    break;
                }
                }
            }
            for (int32_t copy = 1; copy < 2 * scale; ++copy)
                std::memcpy(first + static_cast<size_t>(copy) * _charWidthBytes, first,
                            static_cast<size_t>(_charWidthBytes));
        }
    }
}

bool CRP188::BurnTC(void* frame, int32_t rowBytes, TimecodeBurnMode mode, int32_t value) {
    if (!_bRendered) return false;

    std::array<int32_t, kCellsPerLine> cells;
    // Four digit pairs with colon, colon, semicolon between them.
    auto pairs = [&cells](const uint32_t (&values)[4]) {
        static constexpr int32_t kSeparators[3] = {kGlyphColon, kGlyphColon, kGlyphSemicolon};
        for (int i = 0; i < 4; ++i) {
            // 12:34:56:07 gives cells 1, 2, colon, 3, 4, colon, 5, 6, semicolon, 0, 7.
            cells[3 * i] = static_cast<int32_t>(values[i] / 10);
            cells[3 * i + 1] = static_cast<int32_t>(values[i] % 10);
            if (i < 3) cells[3 * i + 2] = kSeparators[i];
        }
    };

    switch (mode) {
    case kTimecodeBurnTimecode: {
        const uint32_t values[4] = {_ulVal[3], _ulVal[2], _ulVal[1], _ulVal[0]};
        pairs(values);
        break;
    }
    case kTimecodeBurnUserBits: {
        // Binary groups stand for digits; 10 to 12 therefore show as ':', ';' and '-'.
        DecodeUserBits();
        for (int i = 0; i < 4; ++i) {
            // Groups 8 and 7 come first, as in the user-bits text.
            cells[3 * i] = static_cast<int32_t>(_ulUserBits[7 - 2 * i]);
            cells[3 * i + 1] = static_cast<int32_t>(_ulUserBits[6 - 2 * i]);
            if (i < 3) cells[3 * i + 2] = kGlyphColon;
        }
        cells[8] = kGlyphSemicolon;
        break;
    }
    case kTimecodeBurnPlaceholder:
        // Dashes, with colons at cells 2, 5 and 8; the frames separator is a colon too.
        for (int i = 0; i < kCellsPerLine; ++i) cells[i] = (i % 3 == 2) ? kGlyphColon : kGlyphDash;
        break;
    default: {
        // A counter: leading cells (the last a dash for a negative value),
        // zero-padded low digits, then blank cells.
        uint32_t magnitude;
        int leading, digits;
        bool negative = false;
        // A frame count shows two blanks, then seven digits. Any other value shows a blank or
        // dash, then nine digits, and higher digits are dropped: -42 gives a dash, 000000042 and a
        // blank.
        if (value == kBurnFrameCount) {
            GetFrameCount(magnitude);
            leading = 2;
            digits = 7;
        } else {
            negative = value < 0;
            // Negating in unsigned arithmetic keeps the most negative int32 representable.
            magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
            leading = 1;
            digits = 9;
        }
        cells.fill(kGlyphBlank);
        if (negative) cells[leading - 1] = kGlyphDash;
        for (int i = leading + digits - 1; i >= leading; --i) {
            cells[i] = static_cast<int32_t>(magnitude % 10);
            magnitude /= 10;
        }
        break;
    }
    }

    const size_t cellBytes = static_cast<size_t>(_charWidthBytes) * _charHeightLines;
    // Uses the offsets InitBurnIn fixed, so the frame must have the format and raster rendered for
    // and rowBytes bytes per line.
    uint8_t* destination = static_cast<uint8_t*>(frame) +
                           static_cast<std::ptrdiff_t>(rowBytes) * _charPositionY + _charPositionX;
    for (int32_t cell : cells) {
        // Indices below 0 draw glyph 0 and those past the table draw blank, so no cell reads
        // outside the map.
        const int32_t glyph = cell < 0 ? 0 : (cell >= kGlyphCount ? kGlyphBlank : cell);
        CopyDigit(_pCharRenderMap.data() + glyph * cellBytes, _charWidthBytes, _charHeightLines,
                  destination, rowBytes);
        destination += _charWidthBytes;
    }
    // Answers whether a timecode was set, not whether anything was drawn; drawing needs only a
    // render.
    return _bInitialized;
}

// Draws nothing; answers only whether a timecode is set.
bool CRP188::BurnTC(MAVKFrameBufferFormat, SIZE, uint32_t*) const { return _bInitialized; }
