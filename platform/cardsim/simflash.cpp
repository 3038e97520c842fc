// The card's parallel NOR flash in byte mode, with the AMD/JEDEC command set:
// unlock cycles, autoselect, byte program and sector and chip erase. Programs
// and erases finish at once unless a test asks for a busy time, during which
// reads give the busy status (bit 7 the complement of the expected data, bit
// 5 clear) and commands are ignored; a failed one leaves the status on the
// data lines (bit 7 the complement, bit 5 set) until a reset.
#include <cstring>

#include "cardsim/simcard.h"

namespace cardsim {
namespace {

constexpr uint32_t kUnlockAddress1 = 0xAAA;
constexpr uint32_t kUnlockAddress2 = 0x555;
constexpr uint32_t kSectorSize = 0x10000;
constexpr uint8_t kReset = 0xF0;

uint32_t SectorOf(uint32_t address) { return address & ~(kSectorSize - 1); }

}  // namespace

uint8_t SimCard::FlashRead(uint32_t address) {
    switch (state_->flashMode) {
        case FlashMode::Autoselect:
            if (address == 0) return config_.flashManufacturer;
            if (address == 2) return config_.flashDevice;
            if ((address & (kSectorSize - 1)) == 4) {
                return protectedSectors_.count(SectorOf(address)) ? 1 : 0;
            }
            return 0;
        case FlashMode::Status:
            return static_cast<uint8_t>((~state_->flashStatusExpected & 0x80) | 0x20);
        case FlashMode::Busy:
            if (flashBusyLeft_ != 0) {
                if (flashBusyLeft_ > 0) --flashBusyLeft_;
                return static_cast<uint8_t>(~state_->flashStatusExpected & 0x80);
            }
            state_->flashMode = FlashMode::ReadArray;
            [[fallthrough]];
        default:
            return address < kFlashSize ? storage_->Flash()[address] : 0xFF;
    }
}

void SimCard::FlashWrite(uint32_t address, uint8_t value) {
    auto& mode = state_->flashMode;
    uint8_t* flash = storage_->Flash();
    const auto fail = [&](uint8_t expected) {
        state_->flashStatusExpected = expected;
        mode = FlashMode::Status;
    };
    const auto run = [&](uint8_t expected) {
        if (flashBusyReads_ == 0) return;
        state_->flashStatusExpected = expected;
        flashBusyLeft_ = flashBusyReads_;
        mode = FlashMode::Busy;
    };
    if (value == kReset && mode != FlashMode::ProgramNext && mode != FlashMode::Busy) {
        mode = FlashMode::ReadArray;
        return;
    }
    switch (mode) {
        case FlashMode::Busy:
            return;  // the running program or erase ignores every command
        case FlashMode::ReadArray:
        case FlashMode::Autoselect:
        case FlashMode::Status:
            if (address == kUnlockAddress1 && value == 0xAA) mode = FlashMode::Unlocked1;
            return;
        case FlashMode::Unlocked1:
            mode = address == kUnlockAddress2 && value == 0x55 ? FlashMode::Unlocked2
                                                               : FlashMode::ReadArray;
            return;
        case FlashMode::Unlocked2:
            mode = FlashMode::ReadArray;
            if (address != kUnlockAddress1) return;
            if (value == 0x90) mode = FlashMode::Autoselect;
            if (value == 0xA0) mode = FlashMode::ProgramNext;
            if (value == 0x80) mode = FlashMode::EraseSetup;
            return;
        case FlashMode::ProgramNext: {
            mode = FlashMode::ReadArray;
            if (address >= kFlashSize || failingFlashAddresses_.count(address) ||
                protectedSectors_.count(SectorOf(address))) {
                fail(value);
                return;
            }
            // Programming only clears bits; asking for a 1 over a 0 fails.
            const uint8_t old = flash[address];
            flash[address] = old & value;
            if ((value & ~old) != 0) {
                fail(value);
            } else {
                run(value);
            }
            return;
        }
        case FlashMode::EraseSetup:
            mode = address == kUnlockAddress1 && value == 0xAA ? FlashMode::EraseUnlocked1
                                                               : FlashMode::ReadArray;
            return;
        case FlashMode::EraseUnlocked1:
            mode = address == kUnlockAddress2 && value == 0x55 ? FlashMode::EraseUnlocked2
                                                               : FlashMode::ReadArray;
            return;
        case FlashMode::EraseUnlocked2:
            mode = FlashMode::ReadArray;
            if (value == 0x10 && address == kUnlockAddress1) {
                for (uint32_t sector = 0; sector < kFlashSize; sector += kSectorSize) {
                    if (!protectedSectors_.count(sector)) std::memset(flash + sector, 0xFF, kSectorSize);
                }
                run(0xFF);
            } else if (value == 0x30 && address < kFlashSize) {
                if (protectedSectors_.count(SectorOf(address))) {
                    fail(0xFF);
                    return;
                }
                std::memset(flash + SectorOf(address), 0xFF, kSectorSize);
                run(0xFF);
            }
            return;
    }
}

}  // namespace cardsim
