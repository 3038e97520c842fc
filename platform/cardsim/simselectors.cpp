// The user client's 29 selectors: the shape of each call (scalar counts and
// structure sizes) is checked before anything else, so that a library that
// sends the wrong arguments gets a bad-argument answer instead of a guess.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "cardsim/simcard.h"
#include "cardsim/simcardlock.h"

namespace cardsim {
namespace {

// The auto-circulate command block as the library lays it out: sixteen
// 32-bit words, then its three pointers and a spare slot, each as wide as a
// host pointer. The driver reads only the words.
constexpr size_t kAutoCirculateDataSize = 64 + 4 * sizeof(void*);
constexpr size_t kAutoCirculateStatusSize = 92;
constexpr size_t kFrameStampSize = 116;
constexpr size_t kTransferSize = 144;
constexpr size_t kTransferStatusSize = 148;
constexpr size_t kMostAVSyncPattern = 64 * 1024;
constexpr uint32_t kMostDmaEngine = 7;

uint64_t NowMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

void PutHostWord(void* block, size_t offset, uint32_t word) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &word, sizeof word);
}

uint32_t Word(const iokit::MethodArguments& args, uint32_t i) {
    return static_cast<uint32_t>(args.scalarsIn[i]);
}

}  // namespace

struct SimCard::Selector {
    uint32_t scalarsIn;
    uint32_t scalarsOut;
    size_t structIn;
    size_t structOut;
    iokit::IOReturn (*handle)(SimCard& card, iokit::MethodArguments& args);
};

// Indexed by selector.
const SimCard::Selector SimCard::kSelectors[] = {
    // 0: program the FPGA from a .bit image, or load a stored bitfile by number
    {2, 0, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         return c.ProgramXilinx(a.scalarsIn[0], a.scalarsIn[1]);
     }},
    // 1: interface version and the driver's release
    {0, 2, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         a.scalarsOut[0] = c.config_.interfaceVersion;
         a.scalarsOut[1] = c.config_.driverNumVersion;
         return iokit::kIOReturnSuccess;
     }},
    // 2: read a register field
    {2, 1, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         uint32_t value = 0;
         const iokit::IOReturn result = c.ReadRegister(Word(a, 0), Word(a, 1), &value);
         a.scalarsOut[0] = value;
         return result;
     }},
    // 3: write a register field
    {3, 0, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         return c.WriteRegister(Word(a, 0), Word(a, 1), Word(a, 2));
     }},
    // 4: wait for an interrupt
    {2, 1, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         return c.WaitForInterrupt(Word(a, 0), Word(a, 1), &a.scalarsOut[0]);
     }},
    // 5: interrupt count
    {1, 1, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         if (a.scalarsIn[0] >= kInterruptKinds) return iokit::kIOReturnBadArgument;
         a.scalarsOut[0] = c.InterruptCount(Word(a, 0));
         return iokit::kIOReturnSuccess;
     }},
    // 6: wait for a change event
    {1, 1, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         return c.WaitForChange(Word(a, 0), &a.scalarsOut[0]);
     }},
    // 7: DMA
    {6, 0, 0, 0, [](SimCard& c, iokit::MethodArguments& a) { return c.Dma(a.scalarsIn); }},
    // 8: desktop display mode
    {4, 0, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         CardLock lock(c.storage_->Lock());
         for (uint32_t i = 0; i < 4; ++i) c.state_->desktopMode[i] = Word(a, i);
         return iokit::kIOReturnSuccess;
     }},
    // 9
    {0, 1, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         CardLock lock(c.storage_->Lock());
         a.scalarsOut[0] = c.state_->desktopMode[0];
         return iokit::kIOReturnSuccess;
     }},
    // 10, 11: prepare and complete DMA memory; host memory needs no pinning here
    {2, 0, 0, 0, [](SimCard&, iokit::MethodArguments&) { return iokit::kIOReturnSuccess; }},
    {1, 0, 0, 0, [](SimCard&, iokit::MethodArguments&) { return iokit::kIOReturnSuccess; }},
    // 12: auto-circulate commands
    {0, 0, kAutoCirculateDataSize, 0, [](SimCard& c, iokit::MethodArguments& a) {
         return c.AutoCirculateCommand(static_cast<const uint8_t*>(a.structIn));
     }},
    // 13: auto-circulate status
    {1, 0, 0, kAutoCirculateStatusSize, [](SimCard& c, iokit::MethodArguments& a) {
         if (a.scalarsIn[0] >= kCrosspoints) return iokit::kIOReturnBadArgument;
         std::memset(a.structOut, 0, kAutoCirculateStatusSize);
         PutHostWord(a.structOut, 0, Word(a, 0));
         PutHostWord(a.structOut, 4, c.AutoCirculateState(Word(a, 0)));
         return iokit::kIOReturnSuccess;
     }},
    // 14: frame stamp
    {0, 0, kFrameStampSize, kFrameStampSize, [](SimCard& c, iokit::MethodArguments& a) {
         c.DescribeFrameStamp(static_cast<const uint8_t*>(a.structIn),
                              static_cast<uint8_t*>(a.structOut));
         return iokit::kIOReturnSuccess;
     }},
    // 15: auto-circulate transfer
    {0, 0, kTransferSize, kTransferStatusSize, [](SimCard& c, iokit::MethodArguments& a) {
         std::memset(a.structOut, 0, kTransferStatusSize);
         CardLock lock(c.storage_->Lock());
         PutHostWord(a.structOut, 0, ++c.state_->transferCount);
         return iokit::kIOReturnSuccess;
     }},
    // 16, 17: the driver's debug filter texts, kept as sent
    {0, 0, kDebugFilterSize, 0, [](SimCard& c, iokit::MethodArguments& a) {
         CardLock lock(c.storage_->Lock());
         std::memcpy(c.state_->debugFilters, a.structIn, kDebugFilterSize);
         return iokit::kIOReturnSuccess;
     }},
    {0, 0, 0, kDebugFilterSize, [](SimCard& c, iokit::MethodArguments& a) {
         CardLock lock(c.storage_->Lock());
         std::memcpy(a.structOut, c.state_->debugFilters, kDebugFilterSize);
         return iokit::kIOReturnSuccess;
     }},
    // 18: time, as microseconds in two halves
    {0, 2, 0, 0, [](SimCard&, iokit::MethodArguments& a) {
         const uint64_t now = NowMicroseconds();
         a.scalarsOut[0] = now >> 32;
         a.scalarsOut[1] = now & 0xFFFFFFFF;
         return iokit::kIOReturnSuccess;
     }},
    // 19: the video FPGA's bitfile information
    {0, 0, kBitfileInfoSize, 0, [](SimCard& c, iokit::MethodArguments& a) {
         const auto* block = static_cast<const uint8_t*>(a.structIn);
         uint32_t version, size;
         std::memcpy(&version, block + 4, sizeof version);
         std::memcpy(&size, block + 8, sizeof size);
         if (version != 3 || size != kBitfileInfoSize) return iokit::kIOReturnBadArgument;
         CardLock lock(c.storage_->Lock());
         std::memcpy(c.state_->bitfileInfo[0], block, kBitfileInfoSize);
         return iokit::kIOReturnSuccess;
     }},
    // 20: bitfile information of FPGA 0 (video) or 1 (PCI)
    {1, 0, 0, kBitfileInfoSize, [](SimCard& c, iokit::MethodArguments& a) {
         const uint64_t fpga = a.scalarsIn[0];
         if (fpga > 1) return iokit::kIOReturnBadArgument;
         if (fpga == 1 && !c.config_.hasPciBitfileInfo) return iokit::kIOReturnUnsupported;
         CardLock lock(c.storage_->Lock());
         std::memcpy(a.structOut, c.state_->bitfileInfo[fpga], kBitfileInfoSize);
         return iokit::kIOReturnSuccess;
     }},
    // 21: AV-sync pattern
    {2, 0, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         const auto* pattern = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(a.scalarsIn[0]));
         const size_t length = std::min<uint64_t>(a.scalarsIn[1], kMostAVSyncPattern);
         if (pattern == nullptr && length > 0) return iokit::kIOReturnBadArgument;
         CardLock lock(c.storage_->Lock());
         c.avSyncPattern_.assign(pattern, pattern + length);
         return iokit::kIOReturnSuccess;
     }},
    // 22: trigger AV sync; the call log is the record
    {2, 0, 0, 0, [](SimCard&, iokit::MethodArguments&) { return iokit::kIOReturnSuccess; }},
    // 23, 24: default video output mode
    {4, 0, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         CardLock lock(c.storage_->Lock());
         for (uint32_t i = 0; i < 4; ++i) c.state_->defaultVideoOutMode[i] = Word(a, i);
         return iokit::kIOReturnSuccess;
     }},
    {0, 1, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         CardLock lock(c.storage_->Lock());
         a.scalarsOut[0] = c.state_->defaultVideoOutMode[0];
         return iokit::kIOReturnSuccess;
     }},
    // 25: QuickTime using the board, read back through register 10005
    {1, 0, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         CardLock lock(c.storage_->Lock());
         c.state_->virtualRegisters[10005 - kFirstVirtualRegister] = Word(a, 0);
         return iokit::kIOReturnSuccess;
     }},
    // 26: restore the proc-amp registers
    {0, 0, 0, 0, [](SimCard& c, iokit::MethodArguments&) {
         CardLock lock(c.storage_->Lock());
         ++c.state_->procampRestores;
         return iokit::kIOReturnSuccess;
     }},
    // 27, 28: suspend audio, resume it for a new frame-buffer size
    {0, 0, 0, 0, [](SimCard& c, iokit::MethodArguments&) {
         CardLock lock(c.storage_->Lock());
         c.state_->audioSuspended = 1;
         return iokit::kIOReturnSuccess;
     }},
    {1, 0, 0, 0, [](SimCard& c, iokit::MethodArguments& a) {
         CardLock lock(c.storage_->Lock());
         c.state_->audioSuspended = 0;
         c.state_->lastResumeSize = Word(a, 0);
         return iokit::kIOReturnSuccess;
     }},
};

iokit::IOReturn SimCard::Call(uint32_t selector, iokit::MethodArguments& args) {
    iokit::IOReturn result = iokit::kIOReturnUnsupported;
    if (selector < std::size(kSelectors)) {
        const Selector& shape = kSelectors[selector];
        int32_t failure = 0;
        if (args.scalarInCount != shape.scalarsIn || args.scalarOutCount != shape.scalarsOut ||
            args.structInSize != shape.structIn || args.structOutSize != shape.structOut) {
            result = iokit::kIOReturnBadArgument;
        } else if (TakeFailure(selectorFailures_, selector, &failure)) {
            result = failure;
        } else {
            try {
                storage_->CheckIntact();
                result = shape.handle(*this, args);
            } catch (const CardStateUnusable& e) {
                ReportUnusableState(e);
                result = iokit::kIOReturnNotResponding;
            }
        }
    }
    if (result != iokit::kIOReturnSuccess) {
        args.scalarOutCount = 0;
        args.structOutSize = 0;
    }
    LogCall(selector, args, result);
    return result;
}

iokit::IOReturn SimCard::Dma(const uint64_t* in) {
    const uint64_t engine = in[0], host = in[1], frame = in[2], offset = in[3], count = in[4],
                   direction = in[5];
    if (engine > kMostDmaEngine || direction > 1 || frame > UINT32_MAX || offset > UINT32_MAX ||
        count > UINT32_MAX) {
        return iokit::kIOReturnBadArgument;
    }
    if (count == 0) return iokit::kIOReturnSuccess;
    if (host == 0) return iokit::kIOReturnBadArgument;
    uint64_t frameSize;
    {
        CardLock lock(storage_->Lock());
        frameSize = FrameBufferSizeLocked();
    }
    // The whole transfer must lie in the frame window.
    const uint64_t start = frame * frameSize + offset;
    if (start > kFrameWindowSize || count > kFrameWindowSize - start) {
        return iokit::kIOReturnBadArgument;
    }
    auto* hostBytes = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(host));
    uint8_t* cardBytes = storage_->Frames() + start;
    const auto began = std::chrono::steady_clock::now();
    if (direction == 1) {
        std::memcpy(cardBytes, hostBytes, count);
    } else {
        std::memcpy(hostBytes, cardBytes, count);
    }
    if (config_.dmaPaced) WaitForBus(began, count);
    return iokit::kIOReturnSuccess;
}


void SimCard::DescribeFrameStamp(const uint8_t* in, uint8_t* out) {
    // The crosspoint (offset 0) and the frame number (offset 12) come back as
    // sent; the card adds its output vertical count and the time.
    std::memcpy(out, in, kFrameStampSize);
    const uint64_t now = NowMicroseconds();
    PutHostWord(out, 16, InterruptCount(0));
    PutHostWord(out, 20, static_cast<uint32_t>(now >> 32));
    PutHostWord(out, 24, static_cast<uint32_t>(now));
}

}  // namespace cardsim
