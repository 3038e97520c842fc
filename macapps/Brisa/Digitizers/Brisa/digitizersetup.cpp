// Capture set-up on the host's thread: the compression type and the output
// geometry it gives, the card's input set-up through the Muxer, the frame
// rate and the pulldown it implies, arming, and the capture states.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Brisa/digitizer.h"
#include "componentsupport/runtime/exceptions.h"
#include "quicktime/toolbox/memory.h"

namespace QYX::VDO::Brisa {

namespace {

using QYX::LWE::OSStatus;

// Outcome of the per-type check in SetCompression: whether the type is accepted, whether it sets
// dvcproHD_, and whether a refusal is recorded in refusedType_.
struct Admission {
    bool admitted;
    bool dvcproHD;
    bool remember;  // a refusal the refused-type memory keeps
};

// SetFrameRate snaps rates within a band to the exact broadcast rate.
struct RateBand {
    Fixed low, high, snapped;
};
// SetFrameRate tests these bands in order and keeps looping after a match, so later bands are
// tested against the already snapped value.
constexpr RateBand kRateBands[] = {
    {0x000EC001, 0x000EFD6F, kRate14_985},
    {0x0017C001, 0x0017FEFF, kRate23_976},
    {0x001DC001, 0x001DFEFF, kRate29_97},
    {0x003BC001, 0x003BFEFF, kRate59_94},
};

}  // namespace

// Chooses the capture type and the output geometry it yields. Otherwise the type (0 meaning the
// subtype) is admitted or refused, and the card is reprogrammed for the current input. The output
// size is then picked from the frame-buffer and bounds sizes, and old buffers are retired. For DV
// and DVCProHD outputs, software compression is set up.
void Digitizer::SetCompression(OSType type, int16_t depth, Rect* bounds, CodecQ spatialQuality, CodecQ, int32_t) {
    QYX::Mux::Brisa::Muxer& muxer = RequireMuxer();
    // The all-zero call clears dvcproHD_ and rebuilds the description for the subtype's own type,
    // leaving the card, output sizes and buffers untouched.
    if (type == 0 && depth == 0 && !bounds) {
        dvcproHD_ = 0;
        compressionType_ = subtype_;
        MakeImageDescription();
        return;
    }
    const OSType wanted = type ? type : subtype_;

    // Admission is decided before anything changes: a refused type leaves the
    // running set-up (type, output, description) whole.
    const bool sdInput = CurrentInput().videoFormat == kVideoFormat525i2997;
    // Types not listed below, the PAL DV types among them, keep this default: refused and
    // remembered.
    Admission admission{false, false, true};
    switch (wanted) {
        case 'Qrez':
            admission = {muxer.SupportsQrez(), false, false};
            break;
        case 'R10k':
        case 'R10g':
            admission = {muxer.SupportsRGB10(), false, false};
            break;
        case 'v210':
        case '2vuy':
        case '2Vuy':
            admission = {true, false, false};
            break;
        case 'dvh5':
        case 'dvh6':
        case 'dvhp':
            admission = {muxer.SupportsDVCProHD(), true, false};
            break;
        case 'dvc ':
        case 'dv5n':
            admission = {sdInput, false, true};
            break;
        default:
            break;
    }
    if (!admission.admitted) {
        // Only the first remembered refusal is kept, until SetCompressionOnOff(true) clears it.
        // refusedType_ later steers ShouldSoftwareScaleIncomingVideo, DoPalDVFudge,
        // GetFrameBufferFormat and SetFrameRate.
        if (admission.remember && refusedType_ == 0) refusedType_ = type;
        throw QYX::LWE::ParameterError();
    }
    compressionType_ = wanted;
    dvcproHD_ = admission.dvcproHD ? 1 : 0;
    // The captioner is created once, for the NTSC DV types, and kept across later calls.
    if ((wanted == 'dvc ' || wanted == 'dv5n') && !captioner_) captioner_ = std::make_unique<CMAVKLine21Captioner>();
    spatialQuality_ = spatialQuality;

    // The settings depend on compressionType_ through GetFrameBufferFormat, so compressionType_
    // must be assigned before this call.
    QYX::Brisa::Settings settings = InputSettings(CurrentInput());
    ChangeMuxerSettings(settings);
    // The time scale is recomputed after the card change. The frame rate follows the card only
    // when no pulldown is active.
    timeScale_ = QTTimeScale();
    if (pulldownMode_ == kPulldownNone) frameRate_ = settings.GetFrameRateAsFixed();
    // The description is built from the card's IO size; the output branches below then overwrite
    // its width, height and dataSize.
    MakeImageDescription();

    frameBufferHeight_ = settings.GetFBHeight(true);
    frameBufferWidth_ = settings.GetFBWidth(true);
    frameBufferRowBytes_ = settings.GetRowBytes(true);
    const int32_t boundsWidth = bounds ? bounds->right - bounds->left : 0;
    const int32_t boundsHeight = bounds ? bounds->bottom - bounds->top : 0;
    const bool dvType = compressionType_ == 'dvc ' || compressionType_ == 'dv5n';
    bool softwareCompression = false;
    scaledOutput_ = false;
    // The branches are tried in order. A 720x486 frame buffer crops to 720x480 with the card's row
    // bytes when the bounds are 720x480 or the type is NTSC DV. outputSize_ is then 480 times
    // those row bytes, and DV types also need software compression.
    if (frameBufferWidth_ == 720 && frameBufferHeight_ == 486 && ((boundsWidth == 720 && boundsHeight == 480) || dvType)) {
        outputWidth_ = 720;
        outputHeight_ = 480;
        outputRowBytes_ = frameBufferRowBytes_;
        outputSize_ = 480 * outputRowBytes_;
        softwareCompression = dvType;
    } else if (ShouldSoftwareScaleIncomingVideo(refusedType_, boundsWidth, boundsHeight)) {
        outputWidth_ = boundsWidth;
        outputHeight_ = boundsHeight;
        outputRowBytes_ = 2 * outputWidth_;
        outputSize_ = outputHeight_ * outputRowBytes_;
        scaledOutput_ = true;
    } else if (dvcproHD_ && frameBufferWidth_ == 960 && frameBufferHeight_ == 720) {
        outputWidth_ = 1280;
        outputHeight_ = 720;
        outputRowBytes_ = 2560;
        outputSize_ = 1843200;
        softwareCompression = true;
    } else if (dvcproHD_ && (frameBufferWidth_ == 1280 || frameBufferWidth_ == 1440) && frameBufferHeight_ == 1080) {
        outputWidth_ = 1920;
        outputHeight_ = 1080;
        outputRowBytes_ = 3840;
        outputSize_ = 4147200;
        softwareCompression = true;
    } else if (compressionType_ == 'Qrez') {
        outputWidth_ = settings.GetIOWidth();
        outputHeight_ = settings.GetIOHeight();
        outputRowBytes_ = 2 * outputWidth_;
        outputSize_ = frameBufferHeight_ * frameBufferRowBytes_;
    } else {
        outputWidth_ = frameBufferWidth_;
        outputHeight_ = frameBufferHeight_;
        outputRowBytes_ = settings.GetRowBytes(true);
        outputSize_ = outputHeight_ * outputRowBytes_;
    }
    (*imageDescription_)->width = static_cast<int16_t>(outputWidth_);
    (*imageDescription_)->height = static_cast<int16_t>(outputHeight_);
    (*imageDescription_)->dataSize = outputSize_;

    // This applies only to 720x576 output after a PAL DV type was refused; the fix is only ever
    // enabled here, never turned off.
    if (DoPalDVFudge()) muxer.EnablePalDVFix(1);
    // The old compression sequence and buffers go before a new sequence is set up for the new
    // size.
    DropOutputResources();
    if (softwareCompression) {
        // A set-up failure throws with the new type and sizes already in place, unlike a refusal
        // at admission.
        if (SetupSoftwareCompression(compressionType_) != noErr) throw QYX::LWE::ParameterError();
        // The compressor rewrote the description.
        AddImageDescriptionExtensions(imageDescription_.get(), settings.standard);
    }
}

// Ends the compression sequence and clears the gworld map, the owned buffers and the free list.
void Digitizer::DropOutputResources() {
    EndCompressionSequence();
    gworldMap_.clear();
    // A buffer the client still holds is freed when it comes back.
    for (OwnedBuffer& buffer : ownBuffers_) {
        // A buffer whose pointer is still in handedOut_ moves to retiredBuffers_ instead of being
        // destroyed; the emptied slots are cleared with the rest.
        const bool held = std::any_of(handedOut_.begin(), handedOut_.end(),
                                      [&](const BufferInfo& b) { return b.buffer == buffer.get(); });
        if (held) retiredBuffers_.push_back(std::move(buffer));
    }
    ownBuffers_.clear();
    freeBuffers_.clear();
}

// True only for a format-1 frame buffer with a scaler present, after a 'jpeg' refusal, with bounds
// of 320x240 or 384x216.
bool Digitizer::ShouldSoftwareScaleIncomingVideo(OSType type, int width, int height) {
    return GetFrameBufferFormat(subtype_, compressionType_) == 1 && scaler_ && type == 'jpeg' &&
           ((width == 320 && height == 240) || (width == 384 && height == 216));
}

// True for 720x576 output combined with a refused PAL DV type.
bool Digitizer::DoPalDVFudge() {
    return outputWidth_ == 720 && outputHeight_ == 576 &&
           (refusedType_ == 'dv5p' || refusedType_ == 'dvcp' || refusedType_ == 'dvpp');
}

// Applies the settings to the card, and does nothing without a Muxer. Streaming is stopped,
// flushed and restarted around the change only when capture has started, a client exists, and
// either the input settings differ or the restart flag is set.
void Digitizer::ChangeMuxerSettings(QYX::Brisa::Settings& settings) {
    if (!muxer_) return;
    const QYX::Brisa::Settings current = CardSettings();
    const bool restart = started_ && client_.get() &&
                         (!current.VideoInputSettingsEqual(settings) || muxer_->restartFlag.load());
    if (restart) {
        muxer_->StopStreaming(client_.get());
        Flush();
    }
    muxer_->ApplySettings(client_.get(), QYX::Mux::Brisa::kMuxerInput, settings);
    if (!restart) return;
    // A result of 0 means streaming resumed, so the time scale and sync pattern are sent again.
    if (muxer_->StartStreaming(client_.get()) == 0) {
        muxer_->SetCaptureTimeScale(timeScale_);
        SendSyncPattern();
    } else {
        // The next capture start asks for streaming again.
        started_ = 0;
    }
}

void Digitizer::SendSyncPattern() {
    // Nothing is sent when no pattern is stored; the stored words are passed as floats.
    if (avSyncPattern_) muxer_->SetSyncPattern(avSyncCount_, reinterpret_cast<float*>(avSyncPattern_.get()));
}

// Sets frameRate_ and the pulldown mode. -1 and 0 both mean the card's own rate, and a rate inside
// a band first snaps to that band's rate. A VariCam input always gets VariCam pulldown. A
// film-band rate on Muxer rates 3 or 4 gets reverse 3:2 over five frames. After an 'icod' refusal
// on geometry 1, certain rates keep one frame of every two.
void Digitizer::SetFrameRate(Fixed rate) {
    if (rate == -1) rate = 0;
    for (const RateBand& band : kRateBands)
        if (rate >= band.low && rate <= band.high) rate = band.snapped;
    const QYX::Brisa::Settings card = CardSettings();
    const Fixed cardRate = card.GetFrameRateAsFixed();
    const Fixed chosen = rate == 0 ? cardRate : rate;
    frameRate_ = chosen;

    const VideoInputInfo& input = CurrentInput();
    // A rate equal to the card's gives no pulldown unless the input is VariCam.
    if (chosen == cardRate) {
        pulldownMode_ = input.variCam ? kPulldownVariCam : kPulldownNone;
    } else if (input.variCam) {
        pulldownMode_ = kPulldownVariCam;
    } else if (InFilmBand(chosen) && (input.muxFrameRate == 4 || input.muxFrameRate == 3)) {
        // The cadence restarts at phase 0 each time this mode is chosen.
        pulldownMode_ = kPulldownReverse32;
        cadencePhase_ = 0;
        cadenceLength_ = 5;
    } else if (refusedType_ == 'icod' && input.frameGeometry == 1) {
        // Muxer rate 1 at kRate30, or rate 2 at kRate29_97 or the listed value, gives a cadence of
        // 2. Any other rate falls back to no pulldown with a cadence of 1.
        const bool halfRate = (input.muxFrameRate == 1 && chosen == kRate30) ||
                              (input.muxFrameRate == 2 && (chosen == kRate29_97 || chosen == 0x001DF854));
        pulldownMode_ = halfRate ? kPulldownOneOfN : kPulldownNone;
        cadenceLength_ = halfRate ? 2 : 1;
        cadencePhase_ = 0;
    } else {
        pulldownMode_ = kPulldownNone;
    }
    // The time scale depends on the new mode and rate, so it is recomputed last.
    timeScale_ = QTTimeScale();
}

void Digitizer::SetTimeBase(TimeBase timeBase) {
    timeBase_ = timeBase;
    // The time base is forwarded to the Muxer when one exists; otherwise it is only stored.
    if (muxer_) muxer_->AttachTimeBase(timeBase);
}

// Stores a copy of the pattern for SendSyncPattern. The previous copy is dropped first, so a count
// of 0 or a null pattern clears it.
void Digitizer::SetAVSyncPattern(int32_t count, float* pattern) {
    RequireMuxer();
    avSyncPattern_.reset();
    avSyncCount_ = 0;
    if (count <= 0 || !pattern) return;
    // Sized in size_t: a count whose bytes do not fit a block is refused.
    const size_t bytes = static_cast<size_t>(count) * sizeof(uint32_t);
    Ptr copy = bytes <= static_cast<size_t>(std::numeric_limits<Size>::max()) ? NewPtr(static_cast<Size>(bytes))
                                                                              : nullptr;
    // Thrown both when the size exceeds Size and when NewPtr fails; by then the old pattern is
    // already gone.
    if (!copy) throw OSStatus(memFullErr);
    // The words travel as they are; the Muxer reads them.
    std::memcpy(copy, pattern, bytes);
    avSyncPattern_.reset(copy);
    // The count is set only once the copy is in place.
    avSyncCount_ = count;
}

// On: arms capture, resends the sync pattern and forgets any refused type. Off: clears the card's
// pattern, removes the frame callback if one was registered, and clears recording_; armed_ is left
// as it is.
void Digitizer::SetCompressionOnOff(bool on) {
    QYX::Mux::Brisa::Muxer& muxer = RequireMuxer();
    if (on) {
        armed_ = 1;
        SendSyncPattern();
        refusedType_ = 0;
        return;
    }
    if (avSyncPattern_) muxer.SetSyncPattern(0, nullptr);
    if (callbackRegistered_) {
        muxer.SetTransferMode(client_.get(), 0);
        muxer.ClearFrameCallback(client_.get());
        callbackRegistered_ = 0;
    }
    recording_ = 0;
}

void Digitizer::CaptureStateChanging(uint32_t flags) {
    QYX::Mux::Brisa::Muxer& muxer = RequireMuxer();
    // The transport time is read before anything changes; it anchors the record start below.
    const uint32_t t = muxer.GetTransportTime(nullptr, 0);
    captureFlags_ = flags;
    // Streaming starts once. If StartStreaming fails, started_ stays 0 and a later start tries
    // again.
    if ((flags & kCaptureStarting) && !started_ && muxer.StartStreaming(client_.get()) == 0) {
        SendSyncPattern();
        started_ = 1;
    }
    // The time scale is sent on every state change, whether or not streaming started.
    muxer.SetCaptureTimeScale(timeScale_);
    if ((flags & kCaptureStarting) && (flags & kCaptureForRecord)) {
        recordStart_ = t + 4000;
        muxer.PrepareSession(1);
        muxer.GetTransportTime(nullptr, 1);
        // Rounds t to the nearest 1000 and adds 4000. For example, t = 12600 gives 13000 + 4000 =
        // 17000, while recordStart_ is 16600.
        startCount_ = (t + 500) / 1000 * 1000 + 4000;
    }
}

}  // namespace QYX::VDO::Brisa
