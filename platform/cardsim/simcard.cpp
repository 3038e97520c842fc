/*
 * Simulates one card. Its registers, flash and frames live in a storage object, either private to
 * the process or in a state file shared with other programs. The driver reaches them through
 * mapped windows, where window devices route the few words that react to stores. Tests use
 * accessors that poke state, inject failures and read a log of driver calls. Card state is touched
 * only under the storage's card lock. The call log, the failure tables and the connection count
 * use a separate local mutex. A window device that meets CardStateUnusable reports it instead of
 * throwing.
 */
#include "cardsim/simcard.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/byteorder.h"
#include "cardsim/simcardlock.h"
#include "cardsim/simcrosspoint.h"
#include "cardsim/simformats.h"
#include "iokit/driverpatience.h"

namespace cardsim {

// What a read from a card that does not respond gives on the bus.
constexpr uint32_t kNoResponse = 0xFFFFFFFF;

// Register 17, the FPGA programming register, is the one word of the register
// window that reacts to stores; everything else there is plain memory.
class SimCard::RegisterWindow : public iokit::WindowDevice {
public:
    explicit RegisterWindow(SimCard& card) : card_(card) {}
    // Byte offsets 68 to 71 of the register window fall in word 17; any other offset is left to
    // plain memory.
    bool Claims(size_t offset) const override { return offset / 4 == 17; }
    void Write32(size_t, uint32_t value) override {
        // The store runs under the card lock. An unusable state is reported and the store is
        // dropped.
        try {
            CardLock lock(card_.storage_->Lock());
            card_.WriteProgrammingRegister(value);
        } catch (const CardStateUnusable& e) {
            card_.ReportUnusableState(e);
        }
    }
    uint32_t Read32(size_t) override {
        try {
            CardLock lock(card_.storage_->Lock());
            return card_.ReadProgrammingRegister();
        } catch (const CardStateUnusable& e) {
            card_.ReportUnusableState(e);
            // A failed read gives all ones, as a card that does not respond would.
            return kNoResponse;
        }
    }

private:
    SimCard& card_;
};

// The flash window holds one flash byte per 32-bit word; every access goes to
// the flash's command decoder.
class SimCard::FlashWindow : public iokit::WindowDevice {
public:
    explicit FlashWindow(SimCard& card) : card_(card) {}
    // Claims the whole window, so no access reaches the PROT_NONE reservation under it.
    bool Claims(size_t) const override { return true; }
    void Write32(size_t offset, uint32_t value) override {
        try {
            CardLock lock(card_.storage_->Lock());
            // The word index is the flash byte address, and only the low byte of the stored value
            // is used.
            card_.FlashWrite(static_cast<uint32_t>(offset / 4), static_cast<uint8_t>(value));
        } catch (const CardStateUnusable& e) {
            card_.ReportUnusableState(e);
        }
    }
    uint32_t Read32(size_t offset) override {
        try {
            CardLock lock(card_.storage_->Lock());
            // The read takes the card lock; if the state is unusable it is reported and the read
            // gives all ones.
            return card_.FlashRead(static_cast<uint32_t>(offset / 4));
        } catch (const CardStateUnusable& e) {
            card_.ReportUnusableState(e);
            return kNoResponse;
        }
    }

private:
    SimCard& card_;
};

namespace {

// For example, board type 4 with index 1 gives "t4-n1.tarnsim".
std::string StateFileName(uint32_t boardType, uint32_t index) {
    return "t" + std::to_string(boardType) + "-n" + std::to_string(index) + ".tarnsim";
}

}  // namespace

SimCard::SimCard(const SimCardConfig& config, const std::string& stateDir, uint32_t index)
    : config_(config) {
    // poweredUpHere_ becomes true only if the storage actually calls this lambda to initialize the
    // state.
    const auto powerUp = [this](SimCardState& state, uint8_t* flash) {
        PowerUp(state, flash);
        poweredUpHere_ = true;
    };
    storage_ = stateDir.empty()
                   ? SimCardStorage::Private(powerUp)
                   : SimCardStorage::InFile(stateDir, StateFileName(config.boardType, index),
                                            config.boardType, config.boardID, powerUp);
    // state_ points into the storage, so the storage must outlive every use of it.
    state_ = storage_->State();
    // Any touch of the flash window that bypasses the window helpers faults,
    // as a stray store into the real flash would go wrong.
    flashReservation_ = ::mmap(nullptr, kFlashWindowSize, PROT_NONE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // Thrown before any window device is attached, so nothing is left registered.
    if (flashReservation_ == MAP_FAILED) throw std::runtime_error("no room for the flash window");
    registerWindow_ = std::make_unique<RegisterWindow>(*this);
    flashWindow_ = std::make_unique<FlashWindow>(*this);
    // The devices are attached only after both exist; the register window is the storage's own
    // register array.
    iokit::AttachWindowDevice(state_->registers, sizeof state_->registers, registerWindow_.get());
    iokit::AttachWindowDevice(flashReservation_, kFlashWindowSize, flashWindow_.get());
}

SimCard::~SimCard() {
    // Detaching comes before munmap, so no device is left claiming a range that is no longer
    // mapped.
    iokit::DetachWindowDevice(registerWindow_.get());
    iokit::DetachWindowDevice(flashWindow_.get());
    ::munmap(flashReservation_, kFlashWindowSize);
}

void SimCard::PowerUp(SimCardState& state, uint8_t* flash) {
    const uint32_t rate = config_.initialRate;
    // The rate's low three bits go to bits 0 to 2 and its fourth bit to bit 22. The geometry takes
    // bits 3 to 6 and the standard bits 7 to 9. For example, rate 9 (binary 1001) sets bit 0 and
    // bit 22.
    state.registers[0] = (rate & 7) | ((rate >> 3 & 1) << 22) | (config_.initialGeometry & 0xF) << 3 |
                         (config_.initialStandard & 7) << 7;
    state.registers[14] = config_.initialOutputTiming;
    state.registers[17] = config_.reg17Status & 0x03000000;
    state.registers[21] = config_.boardVersion & 0xF;
    state.registers[24] = config_.reg24Status & 0x18200000;
    state.registers[48] = (config_.reg48Status & 0xA0) | (config_.pciFpgaVersion & 0xFF) << 8;
    state.registers[50] = config_.boardID;
    // The serial's first eight bytes are read little-endian into two registers.
    state.registers[54] = load_le32(config_.serial.data());
    state.registers[55] = load_le32(config_.serial.data() + 4);
    state.virtualRegisters[10022 - kFirstVirtualRegister] = config_.vreg10022;
    state.virtualRegisters[10023 - kFirstVirtualRegister] = config_.vreg10023;
    state.inputAutoTimed[0] = state.inputAutoTimed[1] = 1;
    state.fpgaDone = config_.fpgaProgrammed ? 1 : 0;
    state.defaultVideoOutMode[0] = config_.defaultVideoOutMode;
    state.defaultVideoOutMode[1] = 1;
    state.epochNs = MonotonicNs();
    state.flashMode = FlashMode::ReadArray;
    // The flash starts fully erased (all 0xFF) before the bitfile blocks are filled.
    std::memset(flash, 0xFF, kFlashSize);
    // The blocks describe the images the card booted with.
    FillBitfileInfo(state, 0, 0, "2005/06/01", "12:00:00", config_.videoDesign,
                    config_.videoBitfileType);
    if (config_.hasPciBitfileInfo) {
        FillBitfileInfo(state, 1, 0, "2005/06/01", "12:00:00", config_.pciDesign, 0);
    }
    if (config_.routesCrosspoint) RouteCrosspointOf(state);
}

uint32_t SimCard::Reg(uint32_t n) const {
    uint32_t word = 0;
    // A one-element span pair, so a single read follows the same locking and register-17 path as
    // Regs.
    Regs({&n, 1}, {&word, 1});
    return word;
}

void SimCard::Regs(std::span<const uint32_t> numbers, std::span<uint32_t> words) const {
    CardLock lock(storage_->Lock());
    // Stops at the shorter of the two spans.
    for (size_t i = 0; i < numbers.size() && i < words.size(); ++i) {
        const uint32_t n = numbers[i];
        // Register 17 is read through the programming logic. Numbers past the register file read
        // as 0.
        words[i] = n == 17 ? ReadProgrammingRegister() : n < kRegisterCount ? state_->registers[n] : 0;
    }
}

void SimCard::PokeReg(uint32_t n, uint32_t value) {
    CardLock lock(storage_->Lock());
    if (n == 17) {
        // Only the masked status bits are stored. Bit 9 sets fpgaDone and bit 8 sets fpgaBusy:
        // 0x200 gives done 1, busy 0 and a register value of 0.
        state_->registers[17] = value & 0x03000000;
        state_->fpgaDone = value >> 9 & 1;
        state_->fpgaBusy = value >> 8 & 1;
    } else if (n < kRegisterCount) {
        StoreRegister(n, value);
    }
}

uint32_t SimCard::VReg(uint32_t n) const {
    CardLock lock(storage_->Lock());
    // The unsigned subtraction wraps for a number below the first virtual register, so the single
    // bound check rejects numbers on both sides of the range.
    const uint32_t i = n - kFirstVirtualRegister;
    return i < kVirtualRegisterCount ? state_->virtualRegisters[i] : 0;
}

void SimCard::PokeVReg(uint32_t n, uint32_t value) {
    CardLock lock(storage_->Lock());
    const uint32_t i = n - kFirstVirtualRegister;
    if (i < kVirtualRegisterCount) state_->virtualRegisters[i] = value;
}

void SimCard::SetInputFormat(int input, uint32_t videoFormat, bool autoTimed) {
    {
        CardLock lock(storage_->Lock());
        // Input 2 uses the second slot; any other input number uses the first.
        const int i = input == 2 ? 1 : 0;
        state_->inputFormat[i] = videoFormat;
        state_->inputAutoTimed[i] = autoTimed ? 1 : 0;
        RecomputeInputDetect();
        StoreInputTimecodeLocked(i);
        if (config_.routesCrosspoint) RouteCrosspointOf(*state_);
    }
    // Signalled after the card lock is released.
    SignalChange();
}

void SimCard::SetReferenceFormat(uint32_t videoFormat) {
    CardLock lock(storage_->Lock());
    state_->referenceFormat = videoFormat;
    RecomputeInputDetect();
}

void SimCard::SetLineCounterSequence(std::vector<uint32_t> values) {
    CardLock lock(storage_->Lock());
    lineCounterSequence_ = std::move(values);
    lineCounterNext_ = 0;
}

void SimCard::SetAudioCounterFrozen(bool frozen) {
    CardLock lock(storage_->Lock());
    audioCounterFrozen_ = frozen;
}

uint32_t SimCard::CurrentFrameBufferSize() const {
    CardLock lock(storage_->Lock());
    return FrameBufferSizeLocked();
}

std::array<uint32_t, kLutWords> SimCard::LutBank(uint32_t bank) const {
    std::array<uint32_t, kLutWords> words{};
    CardLock lock(storage_->Lock());
    // The top two bits of register 0 select the bank loaded into the registers. That bank is read
    // from the live registers, and any other bank from the saved copies.
    const uint32_t current = state_->registers[0] >> 30;
    const uint32_t* source = bank == current ? state_->registers + kLutFirstRegister
                                             : state_->lutBanks[bank % kLutBanks];
    std::copy(source, source + kLutWords, words.begin());
    return words;
}

std::vector<uint8_t> SimCard::Flash() const {
    CardLock lock(storage_->Lock());
    return std::vector<uint8_t>(storage_->Flash(), storage_->Flash() + kFlashSize);
}

void SimCard::FailFlashProgramAt(uint32_t address) {
    CardLock lock(storage_->Lock());
    failingFlashAddresses_.insert(address);
}

void SimCard::SetFlashBusyReads(int reads) {
    CardLock lock(storage_->Lock());
    flashBusyReads_ = reads;
    flashBusyLeft_ = reads;
    // Setting the busy reads to zero while the flash is busy puts it back in read-array mode, so
    // it does not stay busy.
    if (reads == 0 && state_->flashMode == FlashMode::Busy) state_->flashMode = FlashMode::ReadArray;
}

void SimCard::SetSectorProtected(uint32_t sectorAddress, bool isProtected) {
    CardLock lock(storage_->Lock());
    if (isProtected) {
        // The address is rounded down to a 64 KiB boundary: 0x12345 protects the sector at
        // 0x10000.
        protectedSectors_.insert(sectorAddress & ~0xFFFFu);
    } else {
        protectedSectors_.erase(sectorAddress & ~0xFFFFu);
    }
}

std::array<uint8_t, kBitfileInfoSize> SimCard::BitfileInfo(uint32_t fpga) const {
    std::array<uint8_t, kBitfileInfoSize> block{};
    CardLock lock(storage_->Lock());
    // Only the low bit of fpga is used, so any value selects one of the two blocks.
    std::memcpy(block.data(), state_->bitfileInfo[fpga & 1], kBitfileInfoSize);
    return block;
}

void SimCard::SetBitfileInfo(uint32_t fpga, const std::array<uint8_t, kBitfileInfoSize>& block) {
    CardLock lock(storage_->Lock());
    std::memcpy(state_->bitfileInfo[fpga & 1], block.data(), kBitfileInfoSize);
}

std::vector<uint8_t> SimCard::XilinxStream() const {
    CardLock lock(storage_->Lock());
    return xilinxStream_;
}

uint32_t SimCard::AutoCirculateState(uint32_t crosspoint) const {
    CardLock lock(storage_->Lock());
    return crosspoint < kCrosspoints ? state_->autoCirculateState[crosspoint] : 0;
}

void SimCard::SetStopLingers(bool lingers) {
    CardLock lock(storage_->Lock());
    stopLingers_ = lingers;
}

DriverSettings SimCard::Settings() const {
    DriverSettings settings{};
    CardLock lock(storage_->Lock());
    std::copy(std::begin(state_->desktopMode), std::end(state_->desktopMode),
              settings.desktop.begin());
    std::copy(std::begin(state_->defaultVideoOutMode), std::end(state_->defaultVideoOutMode),
              settings.defaultOut.begin());
    std::memcpy(settings.debugFilters.data(), state_->debugFilters, kDebugFilterSize);
    settings.audioSuspended = state_->audioSuspended != 0;
    settings.lastResumeSize = state_->lastResumeSize;
    settings.procampRestores = state_->procampRestores;
    settings.avSyncPattern = avSyncPattern_;
    return settings;
}

std::vector<SimCall> SimCard::Calls() const {
    std::lock_guard lock(localMutex_);
    return {calls_.begin(), calls_.end()};
}

void SimCard::ClearCalls() {
    std::lock_guard lock(localMutex_);
    calls_.clear();
}

std::vector<uint32_t> SimCard::FieldWrites(uint32_t reg, uint32_t mask) const {
    std::vector<uint32_t> values;
    std::lock_guard lock(localMutex_);
    for (const auto& call : calls_) {
        // Collects the values of successful selector-3 calls whose three scalars match the given
        // register and mask, in the order they were logged.
        if (call.selector == 3 && call.result == iokit::kIOReturnSuccess && call.in.size() == 3 &&
            call.in[0] == reg && call.in[1] == mask) {
            values.push_back(static_cast<uint32_t>(call.in[2]));
        }
    }
    return values;
}

void SimCard::FailSelector(uint32_t selector, int32_t code, int times) {
    std::lock_guard lock(localMutex_);
    selectorFailures_[selector] = {code, times};
}

void SimCard::FailRegisterRead(uint32_t reg, int times) {
    std::lock_guard lock(localMutex_);
    registerReadFailures_[reg] = {iokit::kIOReturnError, times};
}

void SimCard::FailNextOpen(int32_t code, int opensFirst) {
    std::lock_guard lock(localMutex_);
    nextOpenFailure_ = code;
    nextOpenFailureAfter_ = opensFirst;
}

size_t SimCard::OpenConnections() const {
    std::lock_guard lock(localMutex_);
    return openConnections_;
}

iokit::IOReturn SimCard::Open() {
    std::lock_guard lock(localMutex_);
    // The countdown runs only while a failure is pending. FailNextOpen(code, 2) lets two opens
    // succeed and fails the third, then clears the failure.
    if (nextOpenFailure_ != 0 && nextOpenFailureAfter_-- <= 0) {
        const int32_t code = nextOpenFailure_;
        nextOpenFailure_ = 0;
        return code;
    }
    ++openConnections_;
    return iokit::kIOReturnSuccess;
}

void SimCard::CloseConnection() {
    std::lock_guard lock(localMutex_);
    --openConnections_;
}

bool SimCard::TakeFailure(std::map<uint32_t, std::pair<int32_t, int>>& failures, uint32_t key,
                          int32_t* code) {
    std::lock_guard lock(localMutex_);
    const auto it = failures.find(key);
    if (it == failures.end()) return false;
    *code = it->second.first;
    // A count above zero counts down, and the entry is erased on reaching zero. A count of zero or
    // below keeps failing on every take.
    if (it->second.second > 0 && --it->second.second == 0) failures.erase(it);
    return true;
}

void SimCard::ReportUnusableState(const CardStateUnusable& e) {
    // The calling thread's next calls give up at once, if it gives up at all.
    iokit::NoteDriverNotResponding();
    std::lock_guard lock(localMutex_);
    // Repeats of the same reason are not logged again until a successful call clears it.
    if (notAnswering_ == e.what()) return;
    notAnswering_ = e.what();
    // Busy states are recorded as the reason, but only other kinds are printed.
    if (dynamic_cast<const CardStateBusy*>(&e) == nullptr) {
        std::fprintf(stderr, "Simulated card of board type %u: %s; its state file is unusable\n", config_.boardType,
                     e.what());
    }
}

std::string SimCard::NotAnsweringReason() const {
    std::lock_guard lock(localMutex_);
    return notAnswering_;
}

void SimCard::LogCall(uint32_t selector, const iokit::MethodArguments& args,
                      iokit::IOReturn result) {
    // Long runs (benchmarks, flash images) keep the latest calls only.
    constexpr size_t kMostCalls = 65536;
    const auto* bytes = static_cast<const uint8_t*>(args.structIn);
    std::lock_guard lock(localMutex_);
    // Once the log is full, the oldest call's storage takes the new one, so
    // that a driver call allocates nothing.
    SimCall call{};
    // At the limit, the oldest entry is taken out and its vectors reused for the new call.
    if (calls_.size() == kMostCalls) {
        call = std::move(calls_.front());
        calls_.pop_front();
    }
    call.selector = selector;
    call.in.assign(args.scalarsIn, args.scalarsIn + args.scalarInCount);
    call.structIn.assign(bytes, bytes + args.structInSize);
    call.result = result;
    calls_.push_back(std::move(call));
    // A success clears the reason, so the next unusable state is reported afresh.
    if (result == iokit::kIOReturnSuccess) notAnswering_.clear();
}

iokit::IOReturn SimCard::Map(uint32_t memoryType, void** address, size_t* size) {
    // Memory type 0 is the register file, 1 the frame window and 2 the flash reservation; any
    // other type is a bad argument.
    switch (memoryType) {
        case 0:
            *address = state_->registers;
            *size = sizeof state_->registers;
            return iokit::kIOReturnSuccess;
        case 1:
            *address = storage_->Frames();
            *size = kFrameWindowSize;
            return iokit::kIOReturnSuccess;
        case 2:
            *address = flashReservation_;
            *size = kFlashWindowSize;
            return iokit::kIOReturnSuccess;
        default:
            return iokit::kIOReturnBadArgument;
    }
}

}  // namespace cardsim
