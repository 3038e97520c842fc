// What the model reads of the card without a preference: timecode, board
// information, QuickTime's use of the card and the bus; and FPGA loading.
#include <cstdio>
#include <limits>

#include "model/cardcall.h"
#include "model/cmodel.h"

namespace {

// GetDesktopFrameBufferStatus answers 255 when no board is open or the read of register 10023
// fails; otherwise it answers whatever the register holds.
constexpr uint32_t kDesktopFrameBufferStatusRegister = 10023;
constexpr uint32_t kNoDesktopFrameBufferStatus = 255;
// IsPCIeTarn reads one bit of DMA control register 48: mask 0x80 with shift 7 brings bit 7 down to
// a value of 0 or 1.
constexpr uint32_t kDMAControlRegister = 48;
constexpr uint32_t kPCIExpressMask = 0x80;
constexpr uint32_t kPCIExpressShift = 7;
// GetLatency answers 255 when no board is open or the driver call fails.
constexpr uint8_t kNoLatency = 255;

}  // namespace

// The size is printed before any check, so rejected calls are logged too.
bool CModel::loadBitData(const void* data, unsigned long size) {
    std::printf("++ loadBitData: %lu bytes\n", size);
    // The driver takes a 32-bit length; a longer stream is no bitfile of ours.
    if (data == nullptr || size == 0 || size > std::numeric_limits<uint32_t>::max() || !BoardOpened()) {
        // Null data, an empty stream, a length past 32 bits or a closed board all fail before the
        // driver is called.
        return false;
    }
    // After the check above, the narrowing cast to uint32_t cannot drop bits.
    return CardCall([&] { return ProgramXilinx(data, static_cast<uint32_t>(size)); });
}

bool CModel::GetRP188(MAVKChannel channel, RP188_STRUCT* record) {
    // The board check comes first, so on a closed board CardCall never runs and record is left as
    // the caller passed it.
    return BoardOpened() && CardCall([&] { return ReadRP188Registers(channel, record); });
}

int CModel::GetRP188String(MAVKChannel channel, std::string& text, TimecodeFormat format) {
    RP188_STRUCT record{};
    // No record means state 0 and text left as it was; otherwise text is filled before the state
    // is worked out, so even a stale reading updates it.
    if (!GetRP188(channel, &record)) return 0;
    _rp188Formatter.SetRP188(record, format);
    _rp188Formatter.GetRP188Str(text);
    // The state is 0 for a reading that is not fresh, 1 for a fresh one equal to the last fresh
    // one, and 2 for a fresh one that differs.
    return RP188ReadingState(_rp188Formatter, record, &_lastRP188);
}

int CModel::RP188ReadingState(const CRP188& reading, const RP188_STRUCT& record, RP188_STRUCT* previous) {
    if (!reading.IsFresh()) return 0;
    // For example, two fresh readings in a row with equal Low and High words make the second
    // answer 1. Only a fresh reading replaces previous, so stale readings never move the
    // comparison point.
    const int state = record.Low == previous->Low && record.High == previous->High ? 1 : 2;
    *previous = record;
    return state;
}

// After a reset, the next fresh reading is compared against a value-initialized record.
void CModel::ResetRP188() { _lastRP188 = {}; }

// Boards of two families may carry the same number, so the record is the
// one of this model's family and number.
bool CModel::GetBoardInfo(OurBoardInfo& info) {
    // The scan may throw a long. It is caught below, and the method then answers false with info
    // untouched.
    try {
        CMAVKBoardScan scan(true, CMAVKBoardScan::kAllBoardTypes);
        for (const OurBoardInfo& record : scan.GetBoardList()) {
            if (record.boardType == static_cast<int32_t>(GetBoardType()) &&
                record.boardNumber == _openedBoardNumber) {
                // The first record that matches both the type and the number is copied out and
                // dumped.
                info = record;
                scan.DumpBoardInfo(info);
                return true;
            }
        }
    } catch (long) {
    }
    return false;
}

uint32_t CModel::GetDesktopDisplayInUseByQuicktime() {
    uint32_t application = 0;
    // 0 is the answer both for a closed board and for a failed driver call.
    if (!BoardOpened() || !CardCall([&] { return GetQuicktimeUsingBoard(&application); })) return 0;
    return application;
}

uint32_t CModel::GetDesktopFrameBufferStatus() {
    uint32_t status = 0;
    if (!BoardOpened() ||
        !CardCall([&] { return ReadRegister(kDesktopFrameBufferStatusRegister, &status); })) {
        return kNoDesktopFrameBufferStatus;
    }
    return status;
}

int CModel::IsPCIeTarn() {
    uint32_t pcie = 0;
    const auto read = [&] {
        return ReadRegister(kDMAControlRegister, &pcie, kPCIExpressMask, kPCIExpressShift);
    };
    if (!BoardOpened() || !CardCall(read)) return 0;
    return static_cast<int>(pcie);
}

void CModel::SetLatency(uint8_t value) {
    if (BoardOpened()) CardCall([&] { return SetLatencyTimerValue(value); });
}

uint8_t CModel::GetLatency() {
    uint32_t latency = 0;
    if (!BoardOpened() || !CardCall([&] { return GetLatencyTimerValue(&latency); })) return kNoLatency;
    return static_cast<uint8_t>(latency);
}
