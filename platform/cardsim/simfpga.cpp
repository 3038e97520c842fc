// The FPGA side of the card: the programming register that takes a bitstream
// one byte per store, the driver's own loading of whole .bit images and of
// the bitfiles it keeps, and the two bitfile information blocks.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/byteorder.h"
#include "cardsim/simcard.h"
#include "cardsim/simcardlock.h"

namespace cardsim {
namespace {

// kBegin and kBusy share bit 8: written, it starts a load; read, it reports busy.
constexpr uint32_t kBegin = 0x100;
constexpr uint32_t kBusy = 0x100;
constexpr uint32_t kDone = 0x200;
constexpr uint32_t kEnd = 0x400;
// Bits of register 17 that a read of the programming register passes through unchanged.
constexpr uint32_t kStatusBits = 0x03000000;

constexpr uint8_t kPreamble[13] = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F,
                                   0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
constexpr uint8_t kSyncWord[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};

// Designs of the PCI-interface FPGA; every other image is the video FPGA's.
constexpr std::string_view kPciDesigns[] = {"tarn2pcix.ncd", "vorn2kpcix.ncd"};

// What a .bit header yields; the 'b' field is read but not kept.
struct BitHeader {
    std::string design;
    std::string date;
    std::string time;
    uint32_t byteCount = 0;
};

// Reads a .bit header without ever stepping past the image's end.
class BitHeaderReader {
public:
    BitHeaderReader(const uint8_t* image, size_t size) : image_(image), size_(size) {}

    // The preamble, then the tagged fields 'a' to 'd' in that order, then 'e' with a big-endian
    // 32-bit byte count and the sync word right after it. On failure the header may be partly
    // filled.
    bool Read(BitHeader* header) {
        if (!Has(sizeof kPreamble) || std::memcmp(image_, kPreamble, sizeof kPreamble) != 0) {
            return false;
        }
        pos_ = sizeof kPreamble;
        std::string part;
        if (!Field('a', &header->design) || !Field('b', &part) || !Field('c', &header->date) ||
            !Field('d', &header->time)) {
            return false;
        }
        if (!Has(1 + 4 + sizeof kSyncWord) || image_[pos_] != 'e') return false;
        header->byteCount = load_be32(image_ + pos_ + 1);
        return std::memcmp(image_ + pos_ + 5, kSyncWord, sizeof kSyncWord) == 0;
    }

private:
    // pos_ <= size_ is tested first so that size_ - pos_ cannot wrap.
    bool Has(size_t n) const { return pos_ <= size_ && size_ - pos_ >= n; }

    // Tag byte, big-endian 16-bit length, then the text, which ends at its first zero byte.
    // Example: 'a', 0x0005, "ab\0cd" gives "ab" and moves pos_ on by 8.
    bool Field(uint8_t tag, std::string* text) {
        if (!Has(3) || image_[pos_] != tag) return false;
        const size_t length = load_be16(image_ + pos_ + 1);
        pos_ += 3;
        if (!Has(length)) return false;
        const auto* start = reinterpret_cast<const char*>(image_ + pos_);
        text->assign(start, strnlen(start, length));
        pos_ += length;
        return true;
    }

    const uint8_t* image_;
    size_t size_;
    size_t pos_ = 0;
};

// At most 16 bytes and no terminator of its own; the zeroed block ends shorter text.
void StoreText(uint8_t* field, const std::string& text) {
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), 16));
}

// Host byte order, unlike the big-endian .bit header.
void StoreHostWord(uint8_t* block, size_t offset, uint32_t word) {
    std::memcpy(block + offset, &word, sizeof word);
}

}  // namespace

void SimCard::FillBitfileInfo(SimCardState& state, uint32_t fpga, uint32_t byteCount,
                              const std::string& date, const std::string& time,
                              const std::string& design, uint32_t type) {
    // fpga & 1 picks one of the two blocks; the whole block is cleared before the fields are laid
    // down.
    uint8_t* block = state.bitfileInfo[fpga & 1];
    std::memset(block, 0, kBitfileInfoSize);
    StoreHostWord(block, 4, 3);
    StoreHostWord(block, 8, kBitfileInfoSize);
    StoreHostWord(block, 12, byteCount);
    StoreText(block + 16, date);
    StoreText(block + 32, time);
    StoreText(block + 48, design);
    StoreHostWord(block, 64, type);
}

uint32_t SimCard::ReadProgrammingRegister() const {
    return (state_->registers[17] & kStatusBits) | (state_->fpgaDone ? kDone : 0) |
           (state_->fpgaBusy ? kBusy : 0);
}

void SimCard::WriteProgrammingRegister(uint32_t value) {
    // Begin clears done and the stream count; busy stays clear when the config makes the FPGA
    // ready at once.
    if (value & kBegin) {
        state_->fpgaDone = 0;
        state_->fpgaBusy = config_.fpgaReadyAfterStart ? 0 : 1;
        state_->fpgaStreaming = 1;
        state_->fpgaStreamCount = 0;
        xilinxStream_.clear();
        return;
    }
    if (value & kEnd) {
        state_->fpgaStreaming = 0;
        return;
    }
    // Bytes written outside a begin and end pair are dropped.
    if (!state_->fpgaStreaming) return;
    // A bitstream byte; a zero is data here too, since images are full of them.
    const uint8_t byte = static_cast<uint8_t>(value);
    // Only the first eight bytes go into the shared state, enough to compare with the sync word.
    if (state_->fpgaStreamCount < sizeof kSyncWord) {
        state_->fpgaStreamHead[state_->fpgaStreamCount] = byte;
    }
    ++state_->fpgaStreamCount;
    xilinxStream_.push_back(byte);
    // Recomputed after every byte, so done holds only while the config allows it and the head
    // matched.
    state_->fpgaDone = config_.fpgaDoneAfterStream && state_->fpgaStreamCount >= sizeof kSyncWord &&
                       std::memcmp(state_->fpgaStreamHead, kSyncWord, sizeof kSyncWord) == 0;
}

iokit::IOReturn SimCard::ProgramXilinx(uint64_t data, uint64_t length) {
    // A zero length makes data a stored bitfile type rather than an image address.
    if (length == 0) return LoadStoredBitfile(static_cast<uint32_t>(data));
    if (data == 0) return iokit::kIOReturnBadArgument;
    BitHeader header;
    // data is read as an address in this program's memory, length bytes long.
    BitHeaderReader reader(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(data)), length);
    if (!reader.Read(&header)) return iokit::kIOReturnBadArgument;
    const bool pci = std::find(std::begin(kPciDesigns), std::end(kPciDesigns), header.design) !=
                     std::end(kPciDesigns);
    // The card lock is taken after parsing and covers only the state writes.
    CardLock lock(storage_->Lock());
    FillBitfileInfo(*state_, pci ? 1 : 0, header.byteCount, header.date, header.time,
                    header.design, 0);
    state_->fpgaDone = 1;
    return iokit::kIOReturnSuccess;
}

iokit::IOReturn SimCard::LoadStoredBitfile(uint32_t bitfileType) {
    const auto& stored = config_.storedBitfiles;
    if (std::find(stored.begin(), stored.end(), bitfileType) == stored.end()) {
        return iokit::kIOReturnBadArgument;
    }
    CardLock lock(storage_->Lock());
    // Stored bitfiles always fill block 0, with a byte count of 0 and the type recorded.
    FillBitfileInfo(*state_, 0, 0, "2005/06/01", "12:00:00",
                    "stored" + std::to_string(bitfileType) + ".ncd", bitfileType);
    state_->fpgaDone = 1;
    return iokit::kIOReturnSuccess;
}

}  // namespace cardsim
