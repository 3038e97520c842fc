// Compression on the host for the DV types: the card captures 8-bit 4:2:2
// and the system's DV compressors make the frame the client asked for. The
// sequence is set up once per SetCompression; each frame is compressed from
// an offscreen world over the frame's own buffer into a recycled buffer.
#include "Brisa/digitizer.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"

namespace QYX::VDO::Brisa {

namespace {

constexpr int32_t kNTSCLineBytes = 1440;  // 720 '2vuy' pixels
constexpr int32_t kNTSCPictureFirstLine = 4;

}  // namespace

void Digitizer::EndCompressionSequence() {
    // Does nothing when no sequence is open; zeroing the handle makes CompressIntoOwnBuffer refuse
    // frames with noCodecErr until a new set-up succeeds.
    if (sequence_) CDSequenceEnd(sequence_);
    sequence_ = 0;
}

OSErr Digitizer::SetupSoftwareCompression(OSType type) {
    Rect rect{0, 0, static_cast<int16_t>(frameBufferHeight_), static_cast<int16_t>(frameBufferWidth_)};
    // For 'dvc ' and 'dv5n' a 486-line buffer is compressed as 480 lines: a 720 by 486 buffer
    // gives the rectangle 0, 0, 480, 720.
    if ((type == 'dvc ' || type == 'dv5n') && frameBufferHeight_ == 486) rect.bottom = 480;

    GWorldPtr made = nullptr;
    OSErr err = QTNewGWorld(&made, subtype_, &rect);
    // The scratch world is owned here, so it is disposed of on every return, the error return just
    // below included.
    const OwnedGWorld scratch(made);
    if (err != noErr) return err;
    const auto found = compressorMap_.find(type);
    // A type with no entry in compressorMap_ passes a null component to CompressSequenceBegin.
    const Component codec = found == compressorMap_.end() ? nullptr : found->second;
    err = CompressSequenceBegin(&sequence_, GetGWorldPixMap(scratch.get()), nullptr, &rect, nullptr, 0, type, codec,
                                spatialQuality_, 0, 0, nullptr, 0, imageDescription_.get());
    // The maximum compressed size is asked once per type and kept in sizeMap_; a later set-up for
    // the same type reuses it.
    if (err == noErr && !sizeMap_.count(type)) {
        ComponentInstance opened = nullptr;
        err = OpenAComponent(codec, &opened);
        if (err == noErr) {
            const OwnedComponentInstance compressor(opened);
            int32_t size = 0;
            err = static_cast<OSErr>(
                ImageCodecGetMaxCompressionSize(compressor.get(), nullptr, &rect, 32, spatialQuality_, &size));
            if (err == noErr) sizeMap_[type] = size;
        }
    }
    if (err == noErr) {
        // One frame through the sequence, so the first captured frame finds
        // the compressor ready.
        const OwnedPtr prime(NewPtr(sizeMap_[type]));
        int32_t size = sizeMap_[type];
        uint8_t similarity = 0;
        // A failed allocation counts as memFullErr and ends the sequence like any other failure.
        err = prime ? CompressSequenceFrame(sequence_, GetGWorldPixMap(scratch.get()), &rect, 0, prime.get(), &size,
                                            &similarity, nullptr)
                    : memFullErr;
    }
    // Any failure leaves sequence_ at 0, so no half-built sequence is kept.
    if (err != noErr) EndCompressionSequence();
    return err;
}

OSErr Digitizer::WorldForFrame(FrameIn* frame, OSType format, int32_t width, int32_t height, int32_t rowBytes,
                               int32_t firstLine, GWorldPtr* world) {
    // The world starts firstLine rows in: the NTSC call passes 4 rows of 1440 bytes, so the
    // picture begins 5760 bytes into the buffer.
    char* base = frame->buffer + static_cast<size_t>(firstLine) * static_cast<size_t>(rowBytes);
    const auto cached = gworldMap_.find(frame);
    // A frame object keeps its buffer; a world over another one is rebuilt.
    if (cached != gworldMap_.end() && (*GetGWorldPixMap(cached->second.get()))->baseAddr == base) {
        *world = cached->second.get();
        return noErr;
    }
    const Rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    GWorldPtr made = nullptr;
    const OSErr err = QTNewGWorldFromPtr(&made, format, &bounds, base, rowBytes);
    if (err != noErr) return err;
    // Resetting the map entry disposes of the world this frame object had over its earlier buffer.
    gworldMap_[frame].reset(made);
    *world = made;
    return noErr;
}

OSErr Digitizer::CompressIntoOwnBuffer(FrameIn* frame, GWorldPtr world, const Rect& rect, Ptr* data, int32_t* size) {
    // The size comes from the set-up for compressionType_; without a sequence or a cached size no
    // buffer is taken.
    const auto maxSize = sizeMap_.find(compressionType_);
    if (!sequence_ || maxSize == sizeMap_.end()) return noCodecErr;
    char* buffer = TakeOutputBuffer(static_cast<size_t>(maxSize->second));
    if (!buffer) return memFullErr;
    // The buffer is recorded as handed out, with the frame, before compressing; on failure
    // RemoveHandedOut takes the record back.
    handedOut_.push_back({buffer, 1, frame});
    // Starts at the buffer's capacity; CompressSequenceFrame replaces it with the frame's actual
    // compressed size, which is what the caller gets.
    int32_t compressed = maxSize->second;
    uint8_t similarity = 0;
    const OSErr err =
        CompressSequenceFrame(sequence_, GetGWorldPixMap(world), &rect, 0, buffer, &compressed, &similarity, nullptr);
    if (err != noErr) {
        // The buffer goes back to the free list; CompressDone releases the
        // frame, once.
        RemoveHandedOut(buffer);
        *data = nullptr;
        *size = 0;
        return err;
    }
    *data = buffer;
    *size = compressed;
    return noErr;
}

OSErr Digitizer::QTCompressNTSCDVFrame(FrameIn* frame, Ptr* data, int32_t* size, uint8_t* similarity) {
    if (!captioner_) captioner_ = std::make_unique<CMAVKLine21Captioner>();
    const auto* lines = reinterpret_cast<const unsigned char*>(frame->buffer);
    uint8_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    // Only the first caption row's result decides whether captions are written; the second row's
    // result is ignored, and its bytes stay 0 if it yields none.
    const bool captions = captioner_->DecodeLine(lines + kNTSCLineBytes, kNTSCLineBytes, &c1, &c2);
    captioner_->DecodeLine(lines + 2 * kNTSCLineBytes, kNTSCLineBytes, &c3, &c4);

    GWorldPtr world = nullptr;
    // A 720 by 480 picture starting at row 4, past the caption rows.
    OSErr err = WorldForFrame(frame, '2vuy', 720, 480, kNTSCLineBytes, kNTSCPictureFirstLine, &world);
    if (err != noErr) return err;
    err = CompressIntoOwnBuffer(frame, world, Rect{0, 0, 480, 720}, data, size);
    if (err != noErr) return err;
    if (similarity) *similarity = 0;
    // The captions go into the compressed bytes after compression, within the size
    // CompressSequenceFrame reported.
    if (captions) AddCaptionDataToDVStream(*data, *size, compressionType_, c1, c2, c3, c4);
    return noErr;
}

OSErr Digitizer::QTCompressDVCProHDFrame(FrameIn* frame, Ptr* data, int32_t* size, uint8_t* similarity) {
    GWorldPtr world = nullptr;
    OSErr err = WorldForFrame(frame, subtype_, frameBufferWidth_, frameBufferHeight_, frameBufferRowBytes_, 0, &world);
    if (err != noErr) return err;
    const Rect rect{0, 0, static_cast<int16_t>(frameBufferHeight_), static_cast<int16_t>(frameBufferWidth_)};
    err = CompressIntoOwnBuffer(frame, world, rect, data, size);
    if (err != noErr) return err;
    if (similarity) *similarity = 0;
    const VideoInputInfo& input = CurrentInput();
    // VariCam bits are written into the compressed frame only for a 720p input not already flagged
    // as VariCam.
    if (!input.variCam && Is720pFormat(input.videoFormat))
        ProcessDVCProHDVariCamBits(frame, *data, static_cast<uint32_t>(*size));
    return noErr;
}

OSErr Digitizer::QTCompressPalDVFrame(FrameIn* frame, Ptr* data, int32_t* size, uint8_t* similarity) {
    GWorldPtr world = nullptr;
    // The PAL picture uses the same 1440-byte rows as NTSC but starts at row 0 and spans 576 rows.
    OSErr err = WorldForFrame(frame, '2vuy', 720, 576, kNTSCLineBytes, 0, &world);
    if (err != noErr) return err;
    err = CompressIntoOwnBuffer(frame, world, Rect{0, 0, 576, 720}, data, size);
    if (err == noErr && similarity) *similarity = 0;
    return err;
}

}  // namespace QYX::VDO::Brisa
