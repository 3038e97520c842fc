// The register file: read-only bits, registers the card computes, the LUT
// bank behind the register window, and the driver-held registers.
#include <algorithm>
#include <bit>

#include "cardsim/simcard.h"
#include "cardsim/simcardlock.h"
#include "cardsim/simcrosspoint.h"
#include "cardsim/simformats.h"

namespace cardsim {
namespace {

// Bits the host cannot change: status the card reports.
struct ReadOnlyBits {
    uint32_t reg;
    uint32_t mask;
};

constexpr ReadOnlyBits kReadOnly[] = {
    {17, 0x03000200},  // PCI warnings, FPGA done
    {18, 0xFFFFFFFF},  // line counter
    {21, 0xFFFFFFFF},  // status: board version, field IDs
    {22, 0xFFFFFFFF},  // input detection
    {23, 0xFFFFFFFF},  // audio detection
    {24, 0x18200000},  // AES present, breakout sense
    {27, 0xFFFFFFFF},  // audio input last address
    {28, 0xFFFFFFFF},  // audio counter
    {29, 0x00FFFFFF},  // channel 1's RP-188 timecode; the top byte is the source
    {30, 0xFFFFFFFF},
    {31, 0xFFFFFFFF},
    {48, 0xFFFFFFEF},  // PCI FPGA version and bus facts; only Force64 is the host's
    {50, 0xFFFFFFFF},  // board ID
    {54, 0xFFFFFFFF},  // serial number
    {55, 0xFFFFFFFF},
    {64, 0x00FFFFFF},  // channel 2's RP-188 timecode
    {65, 0xFFFFFFFF},
    {66, 0xFFFFFFFF},
    {142, 0x10000000}, // key sync fail
    {147, 0x10000000},
};

uint32_t ReadOnlyMask(uint32_t reg) {
    const auto* found = std::find_if(std::begin(kReadOnly), std::end(kReadOnly),
                                     [reg](const ReadOnlyBits& r) { return r.reg == reg; });
    return found == std::end(kReadOnly) ? 0 : found->mask;
}

// One input's field of register 22: rate in bits 0-2 with rate bit 3 at
// highRateBit, code in bits 4-6 with code bit 3 at highCodeBit, progressive
// in bit 7, bit 3 set when the input is not auto-timed; shifted up for input 2.
uint32_t InputDetectBits(uint32_t format, bool autoTimed, uint32_t shift, uint32_t highRateBit,
                         uint32_t highCodeBit) {
    const Detection* d = Detect(format);
    if (d == nullptr) return 0;
    uint32_t bits = ((d->rate & 7) | (d->code & 7) << 4 | (d->progressive ? 0x80u : 0u) |
                     (autoTimed ? 0u : 0x8u))
                    << shift;
    bits |= (d->rate >> 3 & 1) << highRateBit;
    bits |= (d->code >> 3 & 1) << highCodeBit;
    return bits;
}

uint32_t ReferenceDetectBits(uint32_t format) {
    const Detection* d = Detect(format);
    if (d == nullptr) return 0;
    // Only three bits of code: the 2K standards cannot be shown.
    return (d->rate & 0xF) << 16 | (d->code & 7) << 20 | (d->progressive ? 1u : 0u) << 23;
}

// Driver-held: the display and capture references; register 1 bit 0 is
// channel 1's capture mode.
constexpr uint32_t kDisplayReferenceRegister = 10032;
constexpr uint32_t kCaptureReferenceRegister = 10033;
constexpr uint32_t kCaptureModeBit = 1;
constexpr uint32_t kReferenceShift = 10;
constexpr uint32_t kReferenceBits = 3u << kReferenceShift;

bool IsVirtual(uint32_t reg) {
    return reg >= kFirstVirtualRegister && reg < kFirstVirtualRegister + kVirtualRegisterCount;
}

}  // namespace

void SimCard::RecomputeInputDetect() {
    state_->registers[22] =
        InputDetectBits(state_->inputFormat[0], state_->inputAutoTimed[0] != 0, 0, 28, 30) |
        InputDetectBits(state_->inputFormat[1], state_->inputAutoTimed[1] != 0, 8, 29, 31) |
        ReferenceDetectBits(state_->referenceFormat);
}

uint32_t SimCard::FrameBufferSizeLocked() const {
    const uint32_t geometry = state_->registers[0] >> 3 & 0xF;
    const bool twoK = geometry == 10 || geometry == 11 || geometry == 12;
    return config_.frameBuffers2K && twoK ? 0x1000000 : config_.frameBufferSize;
}

iokit::IOReturn SimCard::ReadRegister(uint32_t reg, uint32_t mask, uint32_t* value) {
    int32_t failure = 0;
    if (TakeFailure(registerReadFailures_, reg, &failure)) return failure;
    if (mask == 0 || (reg >= kRegisterCount && !IsVirtual(reg))) return iokit::kIOReturnBadArgument;
    uint32_t word = 0;
    {
        CardLock lock(storage_->Lock());
        if (IsVirtual(reg)) {
            word = state_->virtualRegisters[reg - kFirstVirtualRegister];
        } else if (reg == 17) {
            word = ReadProgrammingRegister();
        } else if (reg == 18 && !lineCounterSequence_.empty()) {
            word = lineCounterSequence_[lineCounterNext_];
            if (lineCounterNext_ + 1 < lineCounterSequence_.size()) ++lineCounterNext_;
            state_->registers[18] = word;
        } else if (reg == 28 && !audioCounterFrozen_) {
            word = ++state_->registers[28];
        } else if (int input = 0; config_.clock == ClockMode::RealTime && TimecodeInputOf(reg, &input)) {
            StoreInputTimecodeLocked(input);
            word = state_->registers[reg];
        } else {
            word = state_->registers[reg];
        }
    }
    *value = (word & mask) >> std::countr_zero(mask);
    return iokit::kIOReturnSuccess;
}

iokit::IOReturn SimCard::WriteRegister(uint32_t reg, uint32_t mask, uint32_t value) {
    if (mask == 0 || (reg >= kRegisterCount && !IsVirtual(reg))) return iokit::kIOReturnBadArgument;
    const uint32_t shifted = (value << std::countr_zero(mask)) & mask;
    CardLock lock(storage_->Lock());
    if (IsVirtual(reg)) {
        uint32_t& word = state_->virtualRegisters[reg - kFirstVirtualRegister];
        word = (word & ~mask) | shifted;
        if (reg == kDisplayReferenceRegister || reg == kCaptureReferenceRegister) ApplyReferenceLocked();
    } else if (reg == 17) {
        // The programming register takes commands, not stored bits.
        WriteProgrammingRegister(shifted & ~ReadOnlyMask(17));
    } else {
        const uint32_t writable = mask & ~ReadOnlyMask(reg);
        StoreRegister(reg, (state_->registers[reg] & ~writable) | (shifted & writable));
    }
    if (config_.routesCrosspoint && RoutesCrosspoint(reg)) RouteCrosspointOf(*state_);
    return iokit::kIOReturnSuccess;
}

void SimCard::StoreRegister(uint32_t reg, uint32_t value) {
    if (reg == 0) {
        // Bits 30-31 pick which of the four LUT banks the host sees in
        // registers 512-2047: the window's contents are swapped out to the
        // old bank and in from the new one.
        const uint32_t oldBank = state_->registers[0] >> 30;
        const uint32_t newBank = value >> 30;
        if (oldBank != newBank) {
            uint32_t* window = state_->registers + kLutFirstRegister;
            std::copy(window, window + kLutWords, state_->lutBanks[oldBank]);
            std::copy(state_->lutBanks[newBank], state_->lutBanks[newBank] + kLutWords, window);
        }
    }
    const bool modeChanged = reg == 1 && ((state_->registers[1] ^ value) & kCaptureModeBit) != 0;
    state_->registers[reg] = value;
    if (modeChanged) ApplyReferenceLocked();
}

// The driver applies the reference the programs chose for the mode channel
// 1 is in: register 0 bits 10-11 take it.
void SimCard::ApplyReferenceLocked() {
    const bool capture = (state_->registers[1] & kCaptureModeBit) != 0;
    const uint32_t held = capture ? kCaptureReferenceRegister : kDisplayReferenceRegister;
    const uint32_t source = state_->virtualRegisters[held - kFirstVirtualRegister] & 3;
    state_->registers[0] = (state_->registers[0] & ~kReferenceBits) | source << kReferenceShift;
}

}  // namespace cardsim
