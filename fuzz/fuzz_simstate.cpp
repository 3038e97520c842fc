// A simulated card's state file as another program, a crash or a full disk
// may leave it: the input's bytes are written over the state block of a
// card's file, which a card then opens and is driven through its driver
// calls, either while it stays open or opened afterwards. A card must open, or set the file
// aside and power up afresh, or refuse it with a reason; every driver call
// must answer; nothing may end or hang the program.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "cardsim/simcard.h"

namespace {

constexpr const char* kStateName = "t8-n0.tarnsim";

// The forms of an input, by its first byte's low three bits: most write the
// state under a card that stays open; one opens a card on the written state;
// one writes the header from the input too (which makes a new file when the
// card sets the damaged one aside: costly, so no seed starts there; the unit
// tests hold the header's cases).
constexpr uint8_t kOpenAfter = 6;
constexpr uint8_t kHeaderToo = 7;

// A private folder holding one card's state file, made once and removed at exit.
// The exit handler reads the folder's name from a plain array: the string is
// destroyed before a handler registered during its own construction runs.
const std::string& StateFolder() {
    static char pattern[] = "/tmp/tarn-fuzzstate-XXXXXX";
    static const std::string folder = [] {
        if (::mkdtemp(pattern) == nullptr) abort();
        std::atexit([] { std::filesystem::remove_all(pattern); });
        return std::string(pattern);
    }();
    return folder;
}

cardsim::SimCardConfig Config() {
    cardsim::SimCardConfig config;
    config.clock = cardsim::ClockMode::RealTime;  // the frame clock reads the state's epoch
    return config;
}

// The state block of a card just powered up, which every input starts from.
using StateBytes = std::array<uint8_t, sizeof(cardsim::SimCardState)>;

// Writes the state block: the sound one, then the input's bytes over it.
// Written through the file, as another program would, into the pages a
// card that stays open has mapped.
void WriteState(const std::string& path, const StateBytes& sound, const uint8_t* data, size_t size,
                bool keepHeader) {
    StateBytes block = sound;
    const size_t from = keepHeader ? offsetof(cardsim::SimCardState, changeSignal) : 0;
    if (size > 0) std::memcpy(block.data() + from, data, std::min(size, block.size() - from));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::pwrite(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size())) abort();
    ::close(fd);
}

iokit::IOReturn Call(cardsim::SimCard& card, uint32_t selector, std::initializer_list<uint64_t> in) {
    uint64_t out[4] = {};
    iokit::MethodArguments args{in.begin(), static_cast<uint32_t>(in.size()), nullptr, 0, out, 1, nullptr, 0};
    return card.Call(selector, args);
}

void Drive(cardsim::SimCard& card) {
    for (uint32_t reg = 0; reg < 64; ++reg) {
        if (Call(card, 2, {reg, 0xFFFFFFFF}) != iokit::kIOReturnSuccess) abort();
    }
    for (uint32_t kind = 0; kind < cardsim::kInterruptKinds; ++kind) Call(card, 5, {kind});
    for (uint32_t kind : {0u, 2u, 3u, 4u, 5u}) Call(card, 4, {kind, 0});
    Call(card, 6, {0});
    card.SetInputFormat(1, 1);  // a change event
    card.FireInterrupt(0);
    (void)card.Settings();
    (void)card.BitfileInfo(0);
    (void)card.AutoCirculateState(card.Reg(10) % 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string& folder = StateFolder();
    const std::string path = folder + "/" + kStateName;
    const std::string aside = path + ".corrupt";
    static const StateBytes sound = [&] {
        { const cardsim::SimCard made(Config(), folder, 0); }
        StateBytes bytes{};
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) abort();
        ::close(fd);
        return bytes;
    }();
    // A card that stays open, as a program that runs while the file changes.
    static std::unique_ptr<cardsim::SimCard> running;
    const uint8_t form = data[0] & 7;
    if (form < kOpenAfter) {
        if (!running) running = std::make_unique<cardsim::SimCard>(Config(), folder, 0);
        WriteState(path, sound, data + 1, size - 1, true);
        Drive(*running);
        return 0;
    }
    running.reset();
    WriteState(path, sound, data + 1, size - 1, form != kHeaderToo);
    try {
        cardsim::SimCard card(Config(), folder, 0);
        // A file set aside leaves a card powered up afresh, never a damaged one taken.
        if (std::filesystem::exists(aside) != card.PoweredUpHere()) abort();
        Drive(card);
    } catch (const std::runtime_error&) {
        // Refused with a reason: another board's file.
    }
    // The next input starts from one sound file again.
    std::filesystem::remove(aside);
    WriteState(path, sound, data, 0, true);
    return 0;
}
