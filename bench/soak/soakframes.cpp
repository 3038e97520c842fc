#include "soakframes.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace soak {

SignalFrames::SignalFrames(const QYX::Brisa::Settings& settings)
    : settings_(settings), frame_(static_cast<size_t>(std::max(settings.GetFrameSize(true), 0))) {
    signal_.SetKind(muxersim::SignalKind::FrameNumber);
}

const std::vector<uint8_t>& SignalFrames::Draw(uint32_t n) {
    // A card frame the signal has not drawn into, so the still picture is
    // drawn whole under the frame's number, as into the card's frames.
    signal_.Write(settings_, n, drawn_++, frame_.data(), frame_.size());
    return frame_;
}

uint64_t HashFrame(const uint8_t* bytes, size_t count) {
    uint64_t h = 0xcbf29ce484222325ull ^ count;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

MemoryUse ReadMemoryUse() {
    MemoryUse use;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned long long kb = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %llu kB", &kb) == 1) use.now = kb * 1024;
        if (std::sscanf(line.c_str(), "VmHWM: %llu kB", &kb) == 1) use.peak = kb * 1024;
    }
    return use;
}

}  // namespace soak
