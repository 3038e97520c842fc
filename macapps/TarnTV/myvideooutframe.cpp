// Still frames: single frames decompressed into the output's world.
#include "TarnTV/myvideoout.h"

#include "foundation/log.h"
#include "quicktime/toolbox/memory.h"

namespace {

// The transfer mode handed to DecompressSequenceBeginS when it draws into the output's world.
constexpr int16_t kCopyMode = 0;

// True only for a non-null handle with its master pointer set and a block of at least one whole
// ImageDescription, so reading height, width and dataSize through it stays inside the block.
bool HoldsDescription(ImageDescriptionHandle description) {
    return description && *description &&
           GetHandleSize(reinterpret_cast<Handle>(description)) >= Size(sizeof(ImageDescription));
}

}  // namespace

// A mode of 0 lets the output choose a display mode from the description, codec and rate. The mode
// is set only when output is not yet running, so a running output keeps its mode. The movie and
// controller are cleared even when output is disabled. Null data only starts the output.
OSErr MyVideoOut::StartVideoOutForFrame(Ptr data, ImageDescriptionHandle description, OSType codec, Fixed fps,
                                        int mode) {
    if (!m_videoOutInstance) return kNoInstance;
    m_movie = nullptr;
    m_controller = nullptr;
    if (!enabled()) return noErr;
    if (!m_bVideoOutputInUse) {
        m_displayMode = mode != 0 ? mode : ChooseBestDisplayModeForImageDescription(description, codec, fps);
        if (const OSErr err = StartVideoOut(); err != noErr) return err;
    }
    return data ? SetVideoOutputFrame(data, description) : noErr;
}

OSErr MyVideoOut::SetVideoOutputFrame(Ptr data, ImageDescriptionHandle description) {
    if (!m_bVideoOutputInUse) {
        fnd::log("Error: trying to call SetVideoOutFrame() when VideoOut is not running!\n");
        return -1;
    }
    if (!HoldsDescription(description)) {
        fnd::log("Error: invalid ImageDescriptionHandle in SetVideoOutFrame()\n");
        return -2;
    }
    // The decompression sequence begins once, with the first frame, and every later frame reuses
    // m_sequenceID.
    if (!m_sequenceID) initDecompressSeqWithFrame(data, description);
    const OSErr err = decompressOneFrame(data, (*description)->dataSize);
    if (err != noErr) fnd::log(fnd::format("Error %d returned from decompressOneFrame()\n", err));
    return err;
}

OSErr MyVideoOut::initDecompressSeqWithFrame(Ptr data, ImageDescriptionHandle description) {
    // QuickDraw's Rect order is top, left, bottom, right, so this covers the whole image from the
    // origin.
    const Rect source{0, 0, (*description)->height, (*description)->width};
    const OSErr err = DecompressSequenceBeginS(&m_sequenceID, description, data, (*description)->dataSize,
                                               m_VOutputGWorld, nullptr, &source, nullptr, kCopyMode, nullptr, 0,
                                               codecHighQuality, anyCodec);
    if (err != noErr) fnd::log(fnd::format("Error %d returned from DecompressSequenceBeginS\n", err));
    return err;
}

OSErr MyVideoOut::decompressOneFrame(Ptr data, int32_t size) {
    const OSErr err = DecompressSequenceFrameS(m_sequenceID, data, size, 0, nullptr, nullptr);
    if (err != noErr) fnd::log(fnd::format("Error %d returned from DecompressSequenceFrameS()\n", err));
    return err;
}
