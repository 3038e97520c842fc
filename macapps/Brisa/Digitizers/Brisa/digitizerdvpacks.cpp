// What the digitizer writes into compressed DV frames: closed captions as a
// VAUX pack of every DIF sequence (NTSC DV), and the RP-188 timecode and
// binary groups as subcode packs (DVCPRO HD 720p). Everything else of the
// data is the compressor's. Offsets are bytes from the start of a sequence.
#include <algorithm>
#include <cstring>

#include "Brisa/digitizer.h"

namespace QYX::VDO::Brisa {

namespace {

constexpr int32_t kSequenceBytes = 12000;
constexpr int32_t kBlockBytes = 80;

// VAUX blocks 3, 4 and 5 hold 15 packs of 5 bytes from their byte 3.
constexpr int32_t kVauxFirstBlock = 3;
constexpr int32_t kVauxBlocks = 3;
constexpr int32_t kPacksPerBlock = 15;
constexpr uint8_t kVauxSourcePack = 0x60;
constexpr uint8_t kCaptionPack = 0x65;
constexpr uint8_t kEmptyPack = 0xFF;

// Subcode blocks 1 and 2; sync block i from block byte 3 + 8i, its pack at
// the sync block's byte 3.
constexpr int32_t kSubcodeBlocks[] = {1, 2};
constexpr int32_t kSyncBlockBytes = 8;
constexpr uint8_t kTimecodePack = 0x13;
constexpr uint8_t kBinaryGroupPack = 0x14;

constexpr int32_t PackOffset(int32_t block, int32_t pack) {
    return kBlockBytes * (kVauxFirstBlock + block) + 3 + 5 * pack;
}

// The caption pack's place in one sequence, or -1.
int32_t CaptionPlace(const uint8_t* sequence) {
    const auto find = [&](uint8_t header, int32_t* block, int32_t* pack) {
        for (int32_t b = 0; b < kVauxBlocks; ++b)
            for (int32_t p = 0; p < kPacksPerBlock; ++p)
                if (sequence[PackOffset(b, p)] == header) {
                    *block = b;
                    *pack = p;
                    return true;
                }
        return false;
    };
    int32_t block = 0, pack = 0;
    if (find(kCaptionPack, &block, &pack)) return PackOffset(block, pack);
    // Five packs after the source pack, when that stays inside its block.
    if (find(kVauxSourcePack, &block, &pack) && pack <= 9) return PackOffset(block, pack + 5);
    if (find(kEmptyPack, &block, &pack)) return PackOffset(block, pack);
    return -1;
}

}  // namespace

int32_t Digitizer::DIFSequenceCount(OSType type) {
    switch (type) {
        case 'dvc ':
            return 10;
        case 'dv5n':
            return 2 * 10;
        case 'dvcp':
        case 'dvpp':
            return 12;
        case 'dv5p':
            return 2 * 12;
        default:
            break;
    }
    const VideoInputInfo& input = CurrentInput();
    const int32_t perChannel = input.muxFrameRate == 8 || input.muxFrameRate == 5 ? 12 : 10;
    const int32_t channels = input.videoFormat == 4 || input.videoFormat == 5 ? 2 : 4;
    return channels * perChannel;
}

OSErr Digitizer::AddCaptionDataToDVStream(Ptr data, int32_t size, OSType type, uint8_t c1, uint8_t c2, uint8_t c3,
                                          uint8_t c4) {
    const uint8_t captionPack[5] = {kCaptionPack, c1, c2, c3, c4};
    const int32_t sequences = std::min(DIFSequenceCount(type), std::max(size, 0) / kSequenceBytes);
    for (int32_t s = 0; s < sequences; ++s) {
        auto* sequence = reinterpret_cast<uint8_t*>(data) + static_cast<size_t>(s) * kSequenceBytes;
        const int32_t place = CaptionPlace(sequence);
        if (place >= 0) std::memcpy(sequence + place, captionPack, sizeof captionPack);
    }
    return noErr;
}

OSErr Digitizer::SetDVCProHDTimeCodeSSYB(Ptr syncBlock, CRP188& tc) {
    auto* pack = reinterpret_cast<uint8_t*>(syncBlock) + 3;
    pack[0] = kTimecodePack;
    pack[1] = static_cast<uint8_t>(tc.UDW(3) * 16 + tc.UDW(1));
    pack[2] = static_cast<uint8_t>(tc.UDW(7) * 16 + tc.UDW(5));
    pack[3] = static_cast<uint8_t>(tc.UDW(11) * 16 + tc.UDW(9));
    pack[4] = static_cast<uint8_t>(tc.UDW(15) * 16 + tc.UDW(13));
    return noErr;
}

OSErr Digitizer::SetDVCProHDBinaryGroupSSYB(Ptr syncBlock, CRP188& tc, int flags) {
    auto* pack = reinterpret_cast<uint8_t*>(syncBlock) + 3;
    pack[0] = kBinaryGroupPack;
    pack[1] = static_cast<uint8_t>((CurrentInput().muxFrameRate == 1 ? 0x64 : 0x54) + flags);
    pack[2] = static_cast<uint8_t>(tc.BinaryGroup(4) * 16 + tc.BinaryGroup(3));
    pack[3] = static_cast<uint8_t>(variCamCounter_ & 0xFF);
    pack[4] = static_cast<uint8_t>((variCamCounter_ >> 8) & 0xFF);
    return noErr;
}

OSErr Digitizer::ProcessDVCProHDVariCamBits(FrameIn* frame, Ptr data, uint32_t size) {
    if (!(frame->GetFrameInfo().rp188.DBB & (1u << 17))) return -1;
    CRP188 tc(frame->GetFrameInfo().rp188, kTimecodeFormat30);
    int flags = 0;
    if (tc.IsVaricamActiveF0()) {
        flags = 2;
        ++variCamCounter_;
    }
    if (tc.IsVaricamActiveF1()) {
        flags += 1;
        ++variCamCounter_;
    }
    const int32_t sequences = DIFSequenceCount(compressionType_);
    for (int32_t s = 0; s < sequences; ++s) {
        for (const int32_t block : kSubcodeBlocks) {
            const size_t blockStart = static_cast<size_t>(s) * kSequenceBytes + static_cast<size_t>(block) * kBlockBytes;
            if (blockStart + kBlockBytes > size) return -1;
            Ptr syncBlocks = data + blockStart + 3;
            SetDVCProHDTimeCodeSSYB(syncBlocks + 3 * kSyncBlockBytes, tc);
            SetDVCProHDBinaryGroupSSYB(syncBlocks + 4 * kSyncBlockBytes, tc, flags);
            SetDVCProHDTimeCodeSSYB(syncBlocks + 5 * kSyncBlockBytes, tc);
        }
    }
    return noErr;
}

}  // namespace QYX::VDO::Brisa
