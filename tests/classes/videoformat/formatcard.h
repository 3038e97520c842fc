// What the format, routing and bitfile tests need beyond an opened card: a
// card that shows its frame-buffer sizes and the bitfile checks it made, the
// simulated card's running format and bitfile set by hand, and the driver
// calls of one kind it received.
#pragma once

#include "classes/register/opencard.h"

#include "classes/mavkenumnames.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Driver selectors the tests look for in the simulated card's call log.
constexpr uint32_t kSelectorProgramXilinx = 0;
constexpr uint32_t kSelectorReadRegister = 2;
constexpr uint32_t kSelectorWriteRegister = 3;
constexpr uint32_t kSelectorGetBitfileInformation = 20;
constexpr uint32_t kSelectorRestoreProcamp = 26;
constexpr uint32_t kSelectorSuspendAudio = 27;
constexpr uint32_t kSelectorResumeAudio = 28;

class FormatCard : public CMAVKCard {
public:
    uint32_t FrameBufferSize() const { return _ulFrameBufferSize; }
    uint32_t FrameBuffers() const { return _ulNumFrameBuffers; }

    bool CheckBitfile(MAVKVideoFormat format) override {
        checkedFormats.push_back(format);
        return CMAVKCard::CheckBitfile(format);
    }
    std::vector<MAVKVideoFormat> checkedFormats;
};

// Register 0 running the format, as its four fields.
inline uint32_t FormatWord(MAVKVideoFormat format) {
    const uint32_t rate = MAVKVideoFormatFrameRate(format);
    return (rate & 7) | (rate >> 3 & 1) << 22 | MAVKVideoFormatFrameGeometry(format) << 3 |
           MAVKVideoFormatStandard(format) << 7 | (MAVKVideoFormatIsSmpte372(format) ? 1u : 0u) << 15;
}

inline void RunFormat(cardsim::SimCard& sim, MAVKVideoFormat format) {
    sim.PokeReg(0, (sim.Reg(0) & 0xC0000000) | FormatWord(format));
}

// The bitfile type in the video FPGA's information block (host order, as the
// driver hands the block over).
inline uint32_t RunningBitfile(const cardsim::SimCard& sim) {
    uint32_t type = 0;
    std::memcpy(&type, sim.BitfileInfo(0).data() + 64, sizeof type);
    return type;
}

inline void SetRunningBitfile(cardsim::SimCard& sim, uint32_t type) {
    auto block = sim.BitfileInfo(0);
    std::memcpy(block.data() + 64, &type, sizeof type);
    sim.SetBitfileInfo(0, block);
}

// The calls of one selector, in order.
inline std::vector<cardsim::SimCall> CallsOf(const cardsim::SimCard& sim, uint32_t selector) {
    std::vector<cardsim::SimCall> found;
    for (const auto& call : sim.Calls()) {
        if (call.selector == selector) found.push_back(call);
    }
    return found;
}

// How often a register was read.
inline size_t ReadsOf(const cardsim::SimCard& sim, uint32_t reg) {
    size_t reads = 0;
    for (const auto& call : CallsOf(sim, kSelectorReadRegister)) {
        if (!call.in.empty() && call.in[0] == reg) ++reads;
    }
    return reads;
}
