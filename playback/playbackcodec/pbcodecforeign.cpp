// Sources of other codecs: QuickTime decompresses each frame into one of
// the codec's ten conversion buffers, which then travels to the video
// output in place of the sample. DV frames also give up their closed
// captions here.
#include <algorithm>
#include <iterator>

#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/memory.h"
#include "pbcodecroutines.h"

namespace pbcodec {

namespace {

// The subtypes whose samples QuickTime decompresses into a conversion buffer before the frame goes
// to the video output; open refuses any of them that the video output's Muxer does not support.
constexpr OSType kForeignTypes[] = {'Shr3', 'Shr6', 'dv5n', 'dv5p', 'dvc ', 'dvcp', 'dvh5', 'dvh6', 'dvhp',
                                    'dvpp', 'jpeg', 'mjpa', 'mx5n', 'mx5p', 'rle ', 'tga ', 'tiff'};

// The DV types QuickTime decompresses at its highest accuracy.
constexpr OSType kDVTypes[] = {'dvc ', 'dv5n', 'dvcp', 'dvpp', 'dv5p'};

struct CodedWidth {
    OSType type;
    int32_t width;
};
// Buffers for these DVCPRO HD types take this width in place of the record's source width. For
// example, 'dvh5' always gets a 1440-pixel-wide buffer.
constexpr CodedWidth kDVCProHDWidths[] = {{'dvh6', 1280}, {'dvh5', 1440}, {'dvhp', 960}};

template <size_t N>
bool Contains(const OSType (&types)[N], OSType type) {
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// These three types are converted into 32-bit ARGB ('raw ') buffers; every other foreign type is
// converted into '2vuy'.
bool ConvertsToARGB(OSType type) { return type == 'rle ' || type == 'tga ' || type == 'tiff'; }

// The accuracy used for the DV types in kDVTypes; other types keep the accuracy QuickTime passed
// in. kCopyMode is the transfer mode given when a sequence begins.
constexpr CodecQ kHighestAccuracy = 1023;
constexpr int16_t kCopyMode = 0;

// The DV caption pack: in the auxiliary blocks of the first DIF sequence,
// each a 3-byte header and 15 packs of 5 bytes.
constexpr uint32_t kDVBlockBytes = 80;
// The caption search covers blocks 3, 4 and 5. Pack n of block b starts at byte b*80 + 3 + n*5, so
// pack 0 of block 3 is at byte 243. A pack whose first byte is 0x65 carries the caption bytes.
constexpr uint32_t kFirstAuxBlock = 3;
constexpr uint32_t kAuxBlocks = 3;
constexpr uint32_t kBlockHeaderBytes = 3;
constexpr uint32_t kPackBytes = 5;
constexpr uint32_t kPacksPerBlock = 15;
constexpr uint8_t kCaptionPack = 0x65;
constexpr uint8_t kNoCaption = 0x80;

}  // namespace

bool SourceNeedsForeignConversion(OSType type) { return Contains(kForeignTypes, type); }

// True only when the video output object can be read and its Muxer reports the type as supported.
// A null video output or Muxer gives false.
bool CanDoForeignConversion(CodecGlobals* glob, OSType type) {
    QYX::VO::Brisa::VideoOutput* videoOut = GetVideOutPtr(glob);
    QYX::Mux::Brisa::Muxer* muxer = videoOut ? videoOut->Muxer() : nullptr;
    return muxer && muxer->IsCodecSupported(type, 0);
}

int32_t DVCProHDCodedWidth(OSType type) {
    for (const CodedWidth& row : kDVCProHDWidths) {
        if (row.type == type) return row.width;
    }
    return 0;
}

// The byte count is taken in 64 bits so that height times rowBytes cannot wrap. It must be nonzero
// and fit a Size, and both sides must fit the int16 fields of a Rect. 'raw ' becomes pixel format
// 32. If the GWorld fails, the new buffer is freed and status is left as it was. A missing world
// with no error is reported as memFullErr.
OSErr AllocForeignFrameBuffer(ForeignSrcBuffStatus* status, OSType type, uint32_t width, uint32_t height,
                              uint32_t rowBytes) {
    const uint64_t bytes = static_cast<uint64_t>(height) * rowBytes;
    if (bytes == 0 || bytes > INT32_MAX || width > INT16_MAX || height > INT16_MAX) return paramErr;
    Ptr buffer = NewPtr(static_cast<Size>(bytes));
    if (!buffer) return MemError() ? MemError() : memFullErr;
    const Rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    GWorldPtr world = nullptr;
    const OSErr err = QTNewGWorldFromPtr(&world, type == 'raw ' ? 32 : type, &bounds, buffer,
                                         static_cast<int32_t>(rowBytes));
    if (err != noErr || !world) {
        DisposePtr(buffer);
        return err ? err : memFullErr;
    }
    status->buffer = buffer;
    status->size = static_cast<uint32_t>(bytes);
    status->gworld = world;
    return noErr;
}

// The sequence is ended before its GWorld is disposed. Every field is then reset, inUse included,
// so the entry counts as empty and unclaimed.
void DisposeForeignFrameBuffer(ForeignSrcBuffStatus* status) {
    if (status->sequence) CDSequenceEnd(status->sequence);
    if (status->gworld) DisposeGWorld(status->gworld);
    DisposePtr(status->buffer.load());
    status->buffer = nullptr;
    status->size = 0;
    status->gworld = nullptr;
    status->sequence = 0;
    status->inUse = 0;
}

// Takes the first entry that is not in use. If that entry has no buffer, or its buffer is smaller
// than needed, it is rebuilt, and its old sequence is ended so a new one will be begun for the new
// GWorld. A larger existing buffer is reused as it is. Returns null for a zero size, when every
// entry is in use, or when that one rebuild fails; later entries are not tried.
ForeignSrcBuffStatus* GetForeignFrameBuffer(CodecGlobals* glob, OSType type, uint32_t width, uint32_t height,
                                            uint32_t rowBytes) {
    const uint64_t bytes = static_cast<uint64_t>(height) * rowBytes;
    if (bytes == 0) return nullptr;
    for (ForeignSrcBuffStatus& status : glob->foreignBuffers) {
        if (status.inUse) continue;
        if (!status.buffer.load() || status.size < bytes) {
            DisposeForeignFrameBuffer(&status);
            if (AllocForeignFrameBuffer(&status, type, width, height, rowBytes) != noErr) return nullptr;
        }
        status.inUse = 1;
        return &status;
    }
    return nullptr;
}

// Matching is by the buffer's address, and a null buffer never matches. Only inUse is cleared, so
// the buffer and its sequence stay for the next frame. Returns -1 when no entry owns the address.
int32_t ReleaseForeignFrameBuffer(CodecGlobals* glob, const char* buffer) {
    for (ForeignSrcBuffStatus& status : glob->foreignBuffers) {
        if (status.buffer.load() == buffer && buffer) {
            status.inUse = 0;
            return noErr;
        }
    }
    return -1;
}

// Each buffer keeps its sequence once it has begun. The first call copies the image description
// and sets its width and height to the buffer's, for example the DVCPRO HD coded width.
// Decompression then begins into the buffer's GWorld, and the copy is disposed. On failure 0 is
// returned and nothing is cached, so the next call tries again.
ImageSequence GetForeignSequence(ForeignSrcBuffStatus* status, CodecDecompressParams* params, OSType,
                                 uint32_t width, uint32_t height, uint32_t) {
    if (status->sequence) return status->sequence;
    Handle copy = reinterpret_cast<Handle>(params->imageDescription);
    if (!copy || HandToHand(&copy) != noErr || !copy) return 0;
    auto description = reinterpret_cast<ImageDescriptionHandle>(copy);
    if ((*description)->width != static_cast<int16_t>(width)) (*description)->width = static_cast<int16_t>(width);
    if ((*description)->height != static_cast<int16_t>(height)) (*description)->height = static_cast<int16_t>(height);
    const CodecQ accuracy = Contains(kDVTypes, (*description)->cType) ? kHighestAccuracy : params->accuracy;
    ImageSequence sequence = 0;
    if (DecompressSequenceBeginS(&sequence, description, params->data, params->bufferSize, status->gworld, nullptr,
                                 nullptr, nullptr, kCopyMode, nullptr, 0, accuracy, bestSpeedCodec) == noErr) {
        status->sequence = sequence;
    }
    DisposeHandle(copy);
    return status->sequence;
}

// Defaults to no captions with all bytes 0x80. Only 'dvc ' and 'dv5n' frames are searched, and the
// search stops at a block that would run past srcDataSize. The first caption pack found wins, and
// its 0xFF bytes become 0x80.
void GetDVClosedCaptionChars(QYX::Brisa::DecompressRecord* record) {
    record->hasCaptions = 0;
    std::fill(std::begin(record->captionBytes), std::end(record->captionBytes), kNoCaption);
    if (record->srcFormat != 'dvc ' && record->srcFormat != 'dv5n') return;
    if (!record->srcData) return;
    const auto* frame = reinterpret_cast<const uint8_t*>(record->srcData);
    for (uint32_t block = kFirstAuxBlock; block < kFirstAuxBlock + kAuxBlocks; ++block) {
        const uint32_t start = block * kDVBlockBytes;
        if (start + kDVBlockBytes > record->srcDataSize) return;
        for (uint32_t pack = 0; pack < kPacksPerBlock; ++pack) {
            const uint8_t* p = frame + start + kBlockHeaderBytes + pack * kPackBytes;
            if (p[0] != kCaptionPack) continue;
            record->hasCaptions = 1;
            for (int i = 0; i < 4; ++i) record->captionBytes[i] = p[1 + i] == 0xFF ? kNoCaption : p[1 + i];
            return;
        }
    }
}

int32_t ConvertForeignSource(CodecGlobals* glob, CodecDecompressParams* params, QYX::Brisa::DecompressRecord* record) {
    const OSType type = ConvertsToARGB(glob->subtype) ? 'raw ' : '2vuy';
    const int32_t coded = DVCProHDCodedWidth(glob->subtype);
    const uint32_t width = coded ? static_cast<uint32_t>(coded) : record->srcWidth;
    const uint32_t height = record->srcHeight;
    const uint32_t rowBytes = GetRowBytesForFormat(type, width, height, 0, 32);

    ForeignSrcBuffStatus* status = GetForeignFrameBuffer(glob, type, width, height, rowBytes);
    if (!status) return memFullErr;
    record->usesForeignBuffer = 1;

    // Animation frames carry only the changed parts, so the previous buffer is copied into this
    // one first. The copy happens only when both buffers exist, are the same size and are
    // different entries.
    if (glob->subtype == 'rle ') {
        // Such frames change only parts of the picture: start from the last.
        const int32_t last = glob->lastForeignBuffer;
        if (last >= 0 && last < kForeignBufferCount && last != status->index) {
            const ForeignSrcBuffStatus& previous = glob->foreignBuffers[static_cast<size_t>(last)];
            if (previous.buffer.load() && status->buffer.load() && previous.size == status->size)
                BlockMoveDataUncached(previous.buffer.load(), status->buffer.load(), static_cast<Size>(status->size));
        }
    }
    // Must run before the record is rewritten below, while srcData and srcFormat still describe
    // the DV sample.
    GetDVClosedCaptionChars(record);

    int32_t result = noErr;
    const ImageSequence sequence = GetForeignSequence(status, params, type, width, height, rowBytes);
    record->foreignSequence = sequence;
    if (sequence) {
        result = DecompressSequenceFrameWhen(sequence, params->data, params->bufferSize, 0, nullptr, nullptr, nullptr);
        // A failed decode blanks the buffer, and the record still points at it with the error
        // returned.
        if (result != noErr) makeBlackFrame(type, status->buffer.load(), width, rowBytes, height, 0);
        // Only a buffer with a sequence becomes the source for the next animation frame's copy.
        glob->lastForeignBuffer = status->index;
    }

    // The record now describes the buffer instead of the sample. For example, 'raw ' is reported
    // as format 32 and srcDataSize becomes height*rowBytes.
    record->srcRowBytes = rowBytes;
    record->srcDataSize = height * rowBytes;
    record->srcData = status->buffer.load();
    record->srcFormat = type == 'raw ' ? 32 : type;
    record->srcWidth = width;
    record->srcHeight = height;
    // An animation catch-up frame is still decoded so the buffer stays current, but it is reported
    // as not shown.
    if (glob->subtype == 'rle ' && (params->conditionFlags & codecConditionCatchUpDiff)) return kDecodedNotShown;
    return result;
}

}  // namespace pbcodec
