// RP-188 timecode arriving on the inputs. The card keeps the last timecode
// of input 1 in channel 1's registers 29-31 and that of input 2 in channel
// 2's registers 64-66: status (DBB) with the fresh bit, then the low and
// high words of the 64-bit timecode. The top byte of the status register
// is the RP-188 source the host chose; the card leaves it alone.
//
// The timecode counts the input's frames: with the clock in real time, the
// frames since the card powered up; in instant time, the frames a test
// stepped. Only an input with a signal delivers fresh readings.
#include "cardsim/simcard.h"
#include "cardsim/simcardlock.h"
#include "cardsim/simformats.h"

namespace cardsim {
namespace {

constexpr uint32_t kTimecodeRegisters[2] = {29, 64};
constexpr uint32_t kSourceBits = 0xFF000000;
constexpr uint32_t kFreshBit = 1u << 17;
constexpr uint32_t kDropFrameBit = 1u << 10;
constexpr uint32_t kFieldIDBit = 1u << 27;  // of the low word, or of the high word at 25 and 50

// How the timecode counts at each rate code of the input detector. Above
// 30 frames a second two frames share a timecode, told apart by the field
// ID; 29.97 and 59.94 count drop-frame.
struct TimecodeRate {
    uint32_t rate;
    uint32_t framesPerSecond;
    uint32_t framesPerCount;
    bool dropFrame;
    bool fieldIDInHigh;
};
constexpr TimecodeRate kTimecodeRates[] = {
    {1, 30, 2, false, false}, {2, 30, 2, true, false}, {3, 30, 1, false, false},
    {4, 30, 1, true, false},  {5, 25, 1, false, true}, {6, 24, 1, false, false},
    {7, 24, 1, false, false}, {8, 25, 2, false, true}, {13, 15, 1, false, false},
    {14, 15, 1, false, false},
};

const TimecodeRate* TimecodeRateOf(uint32_t format) {
    const Detection* d = Detect(format);
    if (d == nullptr) return nullptr;
    for (const TimecodeRate& r : kTimecodeRates) {
        if (r.rate == d->rate) return &r;
    }
    return nullptr;
}

// Drop-frame timecode skips frame numbers 0 and 1 of every minute except
// every tenth: the count becomes the number the timecode shows.
uint64_t DropFrameNumber(uint64_t count) {
    constexpr uint64_t kPerTenMinutes = 17982;
    constexpr uint64_t kPerMinute = 1798;
    const uint64_t tens = count / kPerTenMinutes;
    const uint64_t rest = count % kPerTenMinutes;
    return count + 18 * tens + (rest < 2 ? 0 : 2 * ((rest - 2) / kPerMinute));
}

// The low and high words of the timecode of input frame n: BCD frames and
// seconds in the low word, minutes and hours in the high word.
void TimecodeWords(const TimecodeRate& r, uint64_t frame, uint32_t* low, uint32_t* high) {
    uint64_t number = frame / r.framesPerCount;
    if (r.dropFrame) number = DropFrameNumber(number);
    const uint64_t fps = r.framesPerSecond;
    const auto digits = [](uint64_t value, uint32_t tensShift) {
        return uint32_t(value % 10) | uint32_t(value / 10) << tensShift;
    };
    *low = digits(number % fps, 8) | digits(number / fps % 60, 8) << 16;
    *high = digits(number / (fps * 60) % 60, 8) | digits(number / (fps * 3600) % 24, 8) << 16;
    if (r.dropFrame) *low |= kDropFrameBit;
    if (frame % r.framesPerCount != 0) *(r.fieldIDInHigh ? high : low) |= kFieldIDBit;
}

}  // namespace

bool SimCard::TimecodeInputOf(uint32_t reg, int* input) {
    for (int i = 0; i < 2; ++i) {
        if (reg >= kTimecodeRegisters[i] && reg < kTimecodeRegisters[i] + 3) {
            *input = i;
            return true;
        }
    }
    return false;
}

void SimCard::StepInputTimecode(int input, uint32_t frames) {
    CardLock lock(storage_->Lock());
    const int i = input == 2 ? 1 : 0;
    steppedTimecodeFrames_[i] += frames;
    StoreInputTimecodeLocked(i);
}

void SimCard::StoreInputTimecodeLocked(int i) {
    uint32_t* words = state_->registers + kTimecodeRegisters[i];
    const TimecodeRate* rate = TimecodeRateOf(state_->inputFormat[i]);
    if (rate == nullptr) {
        // No signal: the last timecode stays, no longer fresh.
        words[0] &= ~kFreshBit;
        return;
    }
    uint64_t frame = steppedTimecodeFrames_[i];
    if (config_.clock == ClockMode::RealTime) {
        frame += (MonotonicNs() - state_->epochNs) / RatePeriodNs(Detect(state_->inputFormat[i])->rate);
    }
    words[0] = (words[0] & kSourceBits) | kFreshBit;
    TimecodeWords(*rate, frame, &words[1], &words[2]);
}

}  // namespace cardsim
