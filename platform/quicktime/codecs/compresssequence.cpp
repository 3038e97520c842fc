/*
 * Begins and runs compression sequences. CompressSequenceBegin picks a compressor, taking the
 * first of the requested type when given a codec choice. It opens that compressor, writes a
 * default image description and lets the codec precompress, then stores a CompressSequence in the
 * shared sequence table under a new id. CompressSequenceFrame finds that sequence, asks the codec
 * for the maximum compressed size, and compresses the frame as a single numbered band. It then
 * reports the compressed size and the similarity. The instance is closed if beginning fails;
 * otherwise it is handed to the sequence.
 */
#include <algorithm>
#include <cstring>

#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/codecs/sequencetable.h"

namespace {

// Keeps the settings given at begin so that each frame reuses them.
class CompressSequence : public quicktime::detail::Sequence {
public:
    static constexpr quicktime::detail::SequenceKind kKind = quicktime::detail::SequenceKind::kCompress;

    CompressSequence(ComponentInstance codec, ImageDescriptionHandle desc, const Rect& srcRect, int16_t depth,
                     CodecQ spatialQuality, CodecQ temporalQuality)
        : Sequence(codec, kKind),
          desc(desc),
          srcRect(srcRect),
          depth(depth),
          spatialQuality(spatialQuality),
          temporalQuality(temporalQuality) {}

    ImageDescriptionHandle desc;
    Rect srcRect;
    int16_t depth;
    CodecQ spatialQuality;
    CodecQ temporalQuality;
    // Pre-incremented for each frame, so the first frame is number 1.
    int32_t frameNumber = 0;
};

// Starting from null makes the search begin at the first registered component.
Component FirstCompressor(CodecType cType) {
    ComponentDescription looking;
    looking.componentType = compressorComponentType;
    looking.componentSubType = cType;
    return FindNextComponent(nullptr, &looking);
}

// The header the compressor starts from: what the sequence knows of the
// frames before the codec says more.
OSErr FillHeader(ImageDescriptionHandle desc, CodecType cType, const Rect& srcRect, int16_t depth,
                 CodecQ spatialQuality, CodecQ temporalQuality) {
    const auto handle = reinterpret_cast<Handle>(desc);
    // Grows a handle that is too small but never shrinks a larger one.
    if (GetHandleSize(handle) < static_cast<Size>(sizeof(ImageDescription))) {
        SetHandleSize(handle, sizeof(ImageDescription));
        if (MemError() != noErr) return MemError();
    }
    ImageDescription& d = **desc;
    // Clears the whole description so that every field not set below is 0.
    std::memset(&d, 0, sizeof d);
    d.idSize = sizeof(ImageDescription);
    d.cType = cType;
    d.version = 1;
    d.revisionLevel = 1;
    d.temporalQuality = temporalQuality;
    d.spatialQuality = spatialQuality;
    // For example, left 10 and right 330 give a width of 320.
    d.width = static_cast<int16_t>(srcRect.right - srcRect.left);
    d.height = static_cast<int16_t>(srcRect.bottom - srcRect.top);
    // 72 dots per inch in 16.16 fixed point.
    d.hRes = d.vRes = 72 << 16;
    d.frameCount = 1;
    // A depth of 0 becomes 24.
    d.depth = depth ? depth : 24;
    d.clutID = -1;
    return noErr;
}

}  // namespace

OSErr CompressSequenceBegin(ImageSequence* seqID, PixMapHandle src, PixMapHandle, const Rect* srcRect, const Rect*,
                            int16_t colorDepth, CodecType cType, CompressorComponent codec, CodecQ spatialQuality,
                            CodecQ temporalQuality, int32_t, CTabHandle, CodecFlags, ImageDescriptionHandle desc) {
    // The id is reset first so that any failure leaves 0, not a stale id.
    if (!seqID) return paramErr;
    *seqID = 0;
    if (!src || !*src || !desc) return paramErr;
    const Rect rect = srcRect ? *srcRect : (*src)->bounds;
    // Empty or inverted rectangles are rejected before any codec is opened.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return paramErr;

    const Component chosen = quicktime::detail::IsCodecChoice(codec) ? FirstCompressor(cType) : codec;
    if (!chosen) return noCodecErr;
    ComponentInstance ci = nullptr;
    if (OpenAComponent(chosen, &ci) != noErr || !ci) return noCodecErr;

    OSErr err = FillHeader(desc, cType, rect, colorDepth, spatialQuality, temporalQuality);
    if (err == noErr) {
        CodecCapabilities capabilities;
        CodecCompressParams params;
        params.imageDescription = desc;
        params.capabilities = &capabilities;
        params.srcPixMap = **src;
        params.spatialQuality = spatialQuality;
        params.temporalQuality = temporalQuality;
        err = static_cast<OSErr>(ImageCodecPreCompress(ci, &params));
    }
    // A failed header or precompress closes the opened instance before returning.
    if (err != noErr) {
        CloseComponent(ci);
        return err;
    }
    *seqID = quicktime::detail::AddSequence(
        std::make_shared<CompressSequence>(ci, desc, rect, colorDepth, spatialQuality, temporalQuality));
    return noErr;
}

OSErr CompressSequenceFrame(ImageSequence seqID, PixMapHandle src, const Rect* srcRect, CodecFlags, Ptr data,
                            int32_t* dataSize, uint8_t* similarity, ICMCompletionProcRecord* asyncCompletionProc) {
    const auto sequence = quicktime::detail::FindSequence<CompressSequence>(seqID);
    if (!sequence || !src || !*src || !data) return paramErr;
    // Without a rectangle, the frame uses the one given at begin.
    const Rect rect = srcRect ? *srcRect : sequence->srcRect;

    int32_t bufferSize = 0;
    // The size the codec reports becomes the buffer size passed to band compress.
    OSErr err = static_cast<OSErr>(ImageCodecGetMaxCompressionSize(sequence->codec(), src, &rect, sequence->depth,
                                                                   sequence->spatialQuality, &bufferSize));
    if (err != noErr) return err;

    CodecCapabilities capabilities;
    CodecCompressParams params;
    params.sequence = seqID;
    params.imageDescription = sequence->desc;
    params.data = data;
    params.bufferSize = bufferSize;
    params.frameNumber = ++sequence->frameNumber;
    // The whole frame is compressed as one band, both first and last.
    params.conditionFlags = codecConditionFirstBand | codecConditionLastBand;
    params.capabilities = &capabilities;
    if (asyncCompletionProc) params.completionProcRecord = *asyncCompletionProc;
    params.srcPixMap = **src;
    params.spatialQuality = sequence->spatialQuality;
    params.temporalQuality = sequence->temporalQuality;
    err = static_cast<OSErr>(ImageCodecBandCompress(sequence->codec(), &params));
    if (err != noErr) return err;

    // The size the codec reports is preferred; 0 falls back to the description's dataSize.
    if (dataSize) *dataSize = params.compressedDataSize ? params.compressedDataSize : (*sequence->desc)->dataSize;
    // Clamped into a byte, so 300 gives 255 and -1 gives 0.
    if (similarity) *similarity = static_cast<uint8_t>(std::clamp<Fixed>(params.similarity, 0, 255));
    return noErr;
}
