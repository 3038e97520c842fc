// One simulated card with its kernel driver: the register file that is the
// mapped register window, driver-held registers, frame memory, flash, the
// FPGA programming register, interrupts, DMA, auto-circulate and the 29
// selectors of the user client. Besides the driver's side it offers what a
// test needs to set the card up and to see what the library did to it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "cardsim/simcardconfig.h"
#include "cardsim/simcardstate.h"
#include "cardsim/simstorage.h"
#include "iokit/service.h"
#include "iokit/window.h"

namespace cardsim {

// One driver call as the card received it.
struct SimCall {
    uint32_t selector;
    std::vector<uint64_t> in;
    std::vector<uint8_t> structIn;
    int32_t result;
};

struct DriverSettings {
    std::array<uint32_t, 4> desktop;
    std::array<uint32_t, 4> defaultOut;
    std::array<uint8_t, kDebugFilterSize> debugFilters;  // include text, then exclude text
    bool audioSuspended;
    uint32_t lastResumeSize;
    uint32_t procampRestores;
    std::vector<uint8_t> avSyncPattern;
};

class SimCard {
public:
    // The card powers up from the configuration, or finds its state in the
    // file of stateDir when one is given.
    SimCard(const SimCardConfig& config, const std::string& stateDir, uint32_t index);
    ~SimCard();
    SimCard(const SimCard&) = delete;
    SimCard& operator=(const SimCard&) = delete;

    const SimCardConfig& Config() const { return config_; }
    // The card powered up as this program added it; false when it was found
    // in a state file another program made (it booted there).
    bool PoweredUpHere() const { return poweredUpHere_; }

    // Registers as the card holds them; the pokes pass the read-only masks.
    uint32_t Reg(uint32_t n) const;
    // Several registers as they stand together, under one hold of the lock.
    void Regs(std::span<const uint32_t> numbers, std::span<uint32_t> words) const;
    void PokeReg(uint32_t n, uint32_t value);
    uint32_t VReg(uint32_t n) const;
    void PokeVReg(uint32_t n, uint32_t value);

    // Signals at the inputs: register 22 follows them and a change event is
    // raised. Format 0 is no signal.
    void SetInputFormat(int input, uint32_t videoFormat, bool autoTimed = true);
    void SetReferenceFormat(uint32_t videoFormat);
    // An input with a signal runs RP-188 timecode into its channel's
    // registers, fresh while the signal lasts: with the clock in real time,
    // and in instant time by this many frames of the input's format.
    void StepInputTimecode(int input, uint32_t frames = 1);
    // Register 18 answers these values in turn, then keeps the last.
    void SetLineCounterSequence(std::vector<uint32_t> values);
    // Register 28 counts up on every read unless frozen.
    void SetAudioCounterFrozen(bool frozen);

    void FireInterrupt(uint32_t kind, uint32_t count = 1);
    // A silent kind never comes: its waits time out.
    void SetInterruptSilent(uint32_t kind, bool silent);
    uint32_t InterruptCount(uint32_t kind) const;
    // Real time: the monotonic time of the frame boundary n verticals from
    // now, as the card counts them (its count runs on whoever holds its lock).
    uint64_t VerticalsAheadNs(uint32_t n) const;
    void SignalChange();

    uint8_t* FrameMemory() const { return storage_->Frames(); }
    size_t FrameWindowSize() const { return kFrameWindowSize; }
    uint32_t CurrentFrameBufferSize() const;
    std::array<uint32_t, kLutWords> LutBank(uint32_t bank) const;

    std::vector<uint8_t> Flash() const;
    // A program of that flash address fails as a worn cell does.
    void FailFlashProgramAt(uint32_t address);
    void SetSectorProtected(uint32_t sectorAddress, bool isProtected);
    // Every later program or erase shows busy status (bit 7 the complement
    // of the expected data, bit 5 clear) for that many reads before it ends;
    // -1: it never ends. 0 also ends one that runs.
    void SetFlashBusyReads(int reads);

    std::array<uint8_t, kBitfileInfoSize> BitfileInfo(uint32_t fpga) const;
    void SetBitfileInfo(uint32_t fpga, const std::array<uint8_t, kBitfileInfoSize>& block);
    // The bytes streamed through the programming register since the last begin.
    std::vector<uint8_t> XilinxStream() const;

    uint32_t AutoCirculateState(uint32_t crosspoint) const;
    // A stopping channel stays stopping instead of going idle at the next vertical.
    void SetStopLingers(bool lingers);

    DriverSettings Settings() const;

    // Why the card answers driver calls as not responding, since the last
    // call it answered; empty while it answers. A state file that cannot be
    // used is also said on standard error, once each time it begins; a lock
    // another program keeps is left to the caller to say, as a pause.
    std::string NotAnsweringReason() const;
    // How many times the card moved to a new state file at its path (one
    // another program made afresh, the old one set aside): a fresh card,
    // whatever this program had set on the old one.
    uint32_t StateFileMoves() const { return storage_->Moves(); }

    std::vector<SimCall> Calls() const;
    void ClearCalls();
    // The values written through the register selector to this field, in order.
    std::vector<uint32_t> FieldWrites(uint32_t reg, uint32_t mask) const;

    // The selector answers the code, the given number of times (-1: always).
    void FailSelector(uint32_t selector, int32_t code, int times = -1);
    // Reads of this register fail with a general error.
    void FailRegisterRead(uint32_t reg, int times = -1);
    // The next open of the card's service fails with the code; with
    // `opensFirst`, that many opens succeed before it (a board scan's probe
    // before a program's own open).
    void FailNextOpen(int32_t code, int opensFirst = 0);
    size_t OpenConnections() const;

    // The driver's side, reached through the user client.
    iokit::IOReturn Open();
    void CloseConnection();
    iokit::IOReturn Call(uint32_t selector, iokit::MethodArguments& args);
    iokit::IOReturn Map(uint32_t memoryType, void** address, size_t* size);

private:
    class FlashWindow;
    class RegisterWindow;
    struct Selector;
    static const Selector kSelectors[];

    void PowerUp(SimCardState& state, uint8_t* flash);
    // Keeps why the card's state cannot be used now, said as
    // NotAnsweringReason tells.
    void ReportUnusableState(const CardStateUnusable& e);
    void LogCall(uint32_t selector, const iokit::MethodArguments& args, iokit::IOReturn result);
    bool TakeFailure(std::map<uint32_t, std::pair<int32_t, int>>& failures, uint32_t key,
                     int32_t* code);

    // Registers (simregisters.cpp).
    iokit::IOReturn ReadRegister(uint32_t reg, uint32_t mask, uint32_t* value);
    iokit::IOReturn WriteRegister(uint32_t reg, uint32_t mask, uint32_t value);
    void StoreRegister(uint32_t reg, uint32_t value);  // with the card's reactions, lock held
    void RecomputeInputDetect();
    void ApplyReferenceLocked();
    uint32_t FrameBufferSizeLocked() const;

    // RP-188 timecode of the inputs (simtimecode.cpp).
    static bool TimecodeInputOf(uint32_t reg, int* input);
    void StoreInputTimecodeLocked(int input);

    // Interrupts and auto-circulate (siminterrupts.cpp).
    iokit::IOReturn WaitForInterrupt(uint32_t kind, uint32_t timeoutMs, uint64_t* occurred);
    iokit::IOReturn WaitForChange(uint32_t timeoutMs, uint64_t* changed);
    void CountInterrupts(uint32_t kind, uint32_t count);  // lock held
    // Real time: frame boundaries numbered afresh from now at this period (lock held).
    void RestartFrameClock(uint64_t period, uint64_t now);
    iokit::IOReturn AutoCirculateCommand(const uint8_t* block);
    uint64_t FramePeriodNs() const;

    // FPGA programming and bitfile information (simfpga.cpp).
    void WriteProgrammingRegister(uint32_t value);
    uint32_t ReadProgrammingRegister() const;
    iokit::IOReturn ProgramXilinx(uint64_t data, uint64_t length);
    iokit::IOReturn LoadStoredBitfile(uint32_t bitfileType);
    static void FillBitfileInfo(SimCardState& state, uint32_t fpga, uint32_t byteCount,
                                const std::string& date, const std::string& time,
                                const std::string& design, uint32_t type);

    // Flash (simflash.cpp).
    void FlashWrite(uint32_t address, uint8_t value);
    uint8_t FlashRead(uint32_t address);

    // Selectors (simselectors.cpp).
    iokit::IOReturn Dma(const uint64_t* in);
    // Paced DMA (simdmabus.cpp): returns once the bus has moved the bytes
    // of a transfer that began then, after the transfers before it.
    void WaitForBus(std::chrono::steady_clock::time_point began, uint64_t count);
    void DescribeFrameStamp(const uint8_t* in, uint8_t* out);

    SimCardConfig config_;
    bool poweredUpHere_ = false;
    std::unique_ptr<SimCardStorage> storage_;
    SimCardState* state_;
    std::unique_ptr<RegisterWindow> registerWindow_;
    std::unique_ptr<FlashWindow> flashWindow_;
    void* flashReservation_ = nullptr;

    // What belongs to this program only: the call log, test settings and
    // injected failures.
    mutable std::mutex localMutex_;
    std::string notAnswering_;  // NotAnsweringReason
    std::deque<SimCall> calls_;
    std::map<uint32_t, std::pair<int32_t, int>> selectorFailures_;
    std::map<uint32_t, std::pair<int32_t, int>> registerReadFailures_;
    int nextOpenFailureAfter_ = 0;
    int32_t nextOpenFailure_ = 0;
    size_t openConnections_ = 0;
    std::set<uint32_t> silentKinds_;
    std::vector<uint32_t> lineCounterSequence_;
    size_t lineCounterNext_ = 0;
    bool audioCounterFrozen_ = false;
    std::array<uint64_t, 2> steppedTimecodeFrames_{};
    bool stopLingers_ = false;
    std::set<uint32_t> failingFlashAddresses_;
    std::set<uint32_t> protectedSectors_;
    int flashBusyReads_ = 0;
    int flashBusyLeft_ = 0;
    std::vector<uint8_t> xilinxStream_;
    std::vector<uint8_t> avSyncPattern_;

    // When the bus is done with the transfers begun so far (paced DMA).
    std::mutex busMutex_;
    std::chrono::steady_clock::time_point busFreeAt_;
};

}  // namespace cardsim
