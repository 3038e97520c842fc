// The video output object: construction and destruction, Begin and End, the
// display mode, the echo port, the start timecode, the keyer and the times.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "classes/mavkhost.h"
#include "componentsupport/runtime/exceptions.h"
#include "quicktime/toolbox/atomic.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/play/videooutput.h"
#include "videoout/soundlookup.h"
#include "videoout/videooutput.h"

namespace QYX::VO {

VideoOutput::VideoOutput(ComponentInstance self) : selfInstance(self) {
    // The base output is targeted at self, so the selectors it forwards come back to this
    // component.
    if (OpenADefaultComponent(QTVideoOutputComponentType, QTVideoOutputComponentBaseSubType, &baseInstance) != noErr)
        throw QYX::LWE::BadInitialization();
    if (ComponentSetTarget(baseInstance, self) != noErr) {
        // Closed here because the destructor does not run when the constructor throws.
        CloseComponent(baseInstance);
        throw QYX::LWE::BadInitialization();
    }
}

VideoOutput::~VideoOutput() { CloseComponent(baseInstance); }

}  // namespace QYX::VO

namespace QYX::VO::Brisa {

namespace {

constexpr int32_t kLogCategory = 0;

// QuickTime learns the card's formats as 20 bits a pixel, so that it sizes
// their rows; the codec does the real work.
void RegisterPixelFormats() {
    ICMPixelFormatInfo info;
    info.size = 100;
    info.bitsPerPixel[0] = 20;
    info.defaultGammaLevel = kGamma22;
    ICMSetPixelFormatInfo('v210', &info);
    ICMSetPixelFormatInfo(kModePixelType, &info);
}

}  // namespace

VideoOutput::VideoOutput(ComponentInstance self) : QYX::VO::VideoOutput(self), ownInstance(self) {
    // The refcon is the component's: the instance that built the object may
    // be closed long before the last close destroys it.
    ComponentDescription own;
    // The refcon goes on the first registered component that matches this instance's description,
    // not on the instance itself.
    if (GetComponentInfo(self, &own, nullptr, nullptr, nullptr) == noErr)
        ownComponent_ = FindNextComponent(nullptr, &own);
    logProducer.reset(AllocCLogProducer("vout", kLogCategory));
    if (!logProducer) {
        std::puts("Eek! Couldn't allocate CLogProducer!");
        throw QYX::LWE::BadAllocation();
    }
    hostSignature = GetCurrentAppID();
    RegisterPixelFormats();
    // The result is not checked; when nothing is found soundOutput stays null and
    // GetIndSoundOutput hands back null.
    QYX::QTA::GetAssociatedAudioDeviceByNameAndManufacturer("ZEB Tarn", "ZEB Video", kSoundOutputDeviceType,
                                                            &soundOutput, &audioDevice);
    if (const Component found = FindSpecifiedComponent('imdc', '2vuy', 'KeyG')) scaler.reset(OpenComponent(found));

    if (const Component found = FindSpecifiedComponent(QYX::Mux::Brisa::kMuxerComponentType,
                                                       QYX::Mux::Brisa::kMuxerComponentSubType,
                                                       QYX::Mux::Brisa::kMuxerComponentManufacturer)) {
        muxerInstance.reset(OpenComponent(found));
    }
    // The Muxer object is taken from its component instance's refcon.
    if (muxerInstance) muxer = reinterpret_cast<QYX::Mux::Brisa::Muxer*>(GetComponentRefcon(muxerInstance.get()));
    if (!muxer) {
        std::puts(" VideoOut couldn't find Muxer instance!");
        throw QYX::LWE::BadAllocation();
    }

    logProducer->SetConsumer(muxer);
    muxerClient = muxer->OpenClient();
    if (!muxerClient) throw QYX::LWE::BadAllocation();
    if (!muxer->AcquireChannel(muxerClient, QYX::Mux::Brisa::kMuxerOutput)) {
        // The client is closed before throwing, because a constructor that throws runs no
        // destructor to close it.
        muxer->CloseClient(muxerClient);
        muxerClient = 0;
        throw QYX::LWE::BadAllocation();
    }
    channelAcquired_ = true;

    // From here on, a failure clears the refcon and gives back the channel and the client, while
    // the unique_ptr members release themselves.
    try {
        ComponentDescription looking;
        looking.componentType = 'clok';
        looking.componentSubType = 'TarX';
        looking.componentManufacturer = 'ZebV';
        if (const Component clock = FindNextComponent(nullptr, &looking)) clockInstance.reset(OpenComponent(clock));

        SetComponentRefcon(ownComponent_, reinterpret_cast<intptr_t>(this));
        InitOutputInfoList();

        QYX::Brisa::Settings card;
        muxer->GetSettings(card);
        // The starting mode is the first table entry whose rate, geometry, buffer format and
        // standard equal the card's current settings. Otherwise it is the lowest-numbered entry,
        // and with an empty table it stays 1.
        const auto match = std::find_if(modeTable.begin(), modeTable.end(), [&](const auto& entry) {
            const VideoOutputInfo& info = entry.second;
            return info.frameRate == card.frameRate && info.frameGeometry == card.frameGeometry &&
                   info.frameBufferFormat == card.videoOutFormat && info.standard == card.standard;
        });
        if (match != modeTable.end()) {
            displayMode = match->first;
        } else if (!modeTable.empty()) {
            displayMode = modeTable.begin()->first;
        }
        // fromInit keeps the base output from being told, but the mode's settings are still
        // applied to the Muxer.
        SetDisplayMode(displayMode, true);
    } catch (...) {
        SetComponentRefcon(ownComponent_, 0);
        muxer->ReleaseChannel(muxerClient);
        muxer->CloseClient(muxerClient);
        throw;
    }
}

VideoOutput::~VideoOutput() {
    // No frame callback may reach the object once it is going.
    if (begun) {
        try {
            // End runs first, so the frame callback is cleared before any member it uses is freed;
            // its exceptions are swallowed because a destructor must not throw.
            End();
        } catch (...) {
        }
    }
    SetComponentRefcon(ownComponent_, 0);
    clockInstance.reset();
    if (muxer) {
        if (channelAcquired_) muxer->ReleaseChannel(muxerClient);
        muxer->CloseClient(muxerClient);
    }
    captioner.reset();
    logProducer.reset();
    muxer = nullptr;
    muxerInstance.reset();
    // Each work buffer is disposed and nulled, and its size is zeroed on the next line.
    for (char** buffer : {&convertBuffer, &pulldownBufferA, &pulldownBufferB, &scaleSource_, &scaleFrame_}) {
        DisposePtr(*buffer);
        *buffer = nullptr;
    }
    convertBufferSize = pulldownBufferASize = pulldownBufferBSize = scaleSourceSize_ = scaleFrameSize_ = 0;
    scaler.reset();
    QTDisposeAtomContainer(modeListCache);
}

bool VideoOutput::CanDo(int16_t selector) const {
    // The accepted selectors are -4 to -1, 1 to 8, 10 to 18, 0x100 to 0x103, and 0x219; any other,
    // such as 9 or 0x104, is refused.
    return (selector >= -4 && selector <= -1) || (selector >= 1 && selector <= 8) ||
           (selector >= 10 && selector <= 18) || (selector >= kVideoOutGetEchoPortParamsSelect &&
                                                  selector <= kVideoOutGetDownstreamKeyerModeSelect) ||
           selector == kVideoOutGetCurrentFrameTimeSelect;
}

void VideoOutput::Begin() {
    // The counters reset before the base begins, so each stream numbers its output from 1.
    syncPending = 0;
    flushing = 0;
    cadenceCount = 0;
    timecodeFrame = 0;
    streaming = false;
    outputSequence = 1;

    if (const ComponentResult result = QTVideoOutputBegin(baseInstance)) {
        // The base is ended only when an earlier Begin left the object begun.
        if (begun) QTVideoOutputEnd(baseInstance);
        throw QYX::LWE::OSStatus(result);
    }
    begun = 1;
    {
        QYX::PTA::SynchronizableLock lock(recordLock);
        // The pool holds 60 records: allRecords owns them, and freeRecords holds plain pointers to
        // the same ones.
        for (int i = 0; i < kRecordPoolSize; ++i) {
            allRecords.push_back(std::make_unique<QYX::Brisa::DecompressRecord>());
            freeRecords.push_back(allRecords.back().get());
        }
    }

    // The callback is in place before streaming starts, so the first frame notification already
    // finds the object.
    muxer->SetFrameCallback(muxerClient, FrameNotificationEntry, this);
    callbackRegistered_ = true;
    if (const int32_t result = muxer->StartStreaming(muxerClient)) {
        // A Muxer that did not start must not call into an object that may
        // be gone before the output ends.
        muxer->ClearFrameCallback(muxerClient);
        callbackRegistered_ = false;
        QTVideoOutputEnd(baseInstance);
        throw QYX::LWE::OSStatus(result);
    }
    streaming = true;
}

void VideoOutput::End() {
    // End without a running Begin throws paramErr.
    if (!begun) throw QYX::LWE::OSStatus(paramErr);
    if (streaming) {
        muxer->StopStreaming(muxerClient);
        streaming = false;
    }
    if (callbackRegistered_) {
        muxer->ClearFrameCallback(muxerClient);
        callbackRegistered_ = false;
    }
    // Streaming has stopped and the callback is cleared, so no new frame can take a record while
    // the outstanding ones are completed.
    CompleteOutstanding();
    {
        QYX::PTA::SynchronizableLock lock(recordLock);
        // The plain pointers are cleared before their owners, so freeRecords never holds a freed
        // record.
        freeRecords.clear();
        allRecords.clear();
    }
    QTVideoOutputEnd(baseInstance);
    startTimecodeValid = 0;
    begun = 0;
}

const VideoOutputInfo* VideoOutput::EntryFor(int32_t mode) const {
    if (modeTable.empty()) return nullptr;
    const auto it = modeTable.find(mode);
    // For example, with modes 1 to 3 in the table, asking for mode 7 gives the entry for mode 1.
    return &(it != modeTable.end() ? it : modeTable.begin())->second;
}

void VideoOutput::SetDisplayMode(int32_t mode, bool fromInit) {
    muxer->GetSettings(settings);
    if (!fromInit) QTVideoOutputSetDisplayMode(baseInstance, mode);
    // The mode is stored even when the table lacks it, but the settings then come from the
    // fallback entry.
    displayMode = mode;
    const VideoOutputInfo* entry = EntryFor(mode);
    if (!entry) return;
    settings.frameRate = entry->frameRate;
    settings.frameGeometry = entry->frameGeometry;
    settings.videoOutFormat = entry->frameBufferFormat;
    settings.standard = entry->standard;
    settings.videoFormat = entry->videoFormat;
    // logRGB is set only for entries whose pixel format is 'R10g'.
    settings.logRGB = entry->pixelFormat == 'R10g' ? 1 : 0;
    modeIsDV = entry->dv;
    muxer->ApplySettings(muxerClient, QYX::Mux::Brisa::kMuxerOutput, settings);
}

void VideoOutput::GetDisplayMode(int32_t* mode) { *mode = displayMode; }

void VideoOutput::GetGWorldParameters(Ptr* baseAddress, int32_t* rowBytes, CTabHandle* colorTable) {
    *baseAddress = reinterpret_cast<Ptr>(this);
    *rowBytes = 256;
    *colorTable = nullptr;
}

void VideoOutput::GetIndSoundOutput(int32_t index, Component* output) {
    *output = index == 1 ? soundOutput : nullptr;
}

void VideoOutput::GetClock(ComponentInstance* clock) { *clock = clockInstance.get(); }

ComponentResult VideoOutput::SetEchoPort(CGrafPtr port) {
    echoInfo.port = port;
    // A null port clears the format, base address and row bytes, but the stored bounds keep their
    // last values.
    if (port) {
        GetPortBounds(port, &echoInfo.portBounds);
        PixMap* pixMap = *GetPortPixMap(port);
        echoInfo.pixMapBounds = pixMap->bounds;
        echoInfo.rowBytes = QTGetPixMapPtrRowBytes(pixMap);
        echoInfo.pixelFormat = pixMap->pixelFormat;
        echoInfo.baseAddress = pixMap->baseAddr;
    } else {
        echoInfo.pixelFormat = 0;
        echoInfo.baseAddress = nullptr;
        echoInfo.rowBytes = 0;
    }
    return QTVideoOutputBaseSetEchoPort(ownInstance, port);
}

EchoPortInfo* VideoOutput::GetEchoInfo() { return &echoInfo; }

void VideoOutput::GetEchoPortParams(EchoPortParams* params) {
    params->port = echoInfo.port;
    params->baseAddress = echoInfo.baseAddress;
    params->pixelFormat = echoInfo.pixelFormat;
}

void VideoOutput::GetCurrentFrameTime(uint32_t* frameTime, uint32_t* timeScale, uint32_t* microseconds,
                                      uint32_t* immediate) {
    // Every output pointer may be null; the shown time and scale are the values last stored by the
    // frame path.
    if (frameTime) *frameTime = lastShownTime;
    if (timeScale) *timeScale = static_cast<uint32_t>(lastShownScale.load());
    if (microseconds) {
        // The transport counter modulo 1000 gives the fraction of the frame that has passed. For
        // example, a counter of 2500 gives 0.5, and at 29.97 frames a second the period is about
        // 33367 µs, so the result is 16683. A rate of 0 gives 0.
        const uint32_t counter = muxer ? muxer->GetTransportTime(nullptr, 0) : 0;
        const float intoFrame = static_cast<float>(counter % 1000) / 1000.0f;
        const float rate = settings.GetFrameRateAsFloat();
        const float period = rate > 0 ? static_cast<float>(1000000.0 / rate) : 0.0f;
        *microseconds = static_cast<uint32_t>(period * intoFrame);
    }
    if (immediate) *immediate = lastShownImmediate ? 1 : 0;
}

void VideoOutput::SetTimeCode(TimeCodeDef* definition, TimeCodeRecord* record) {
    // A null definition or record clears the start timecode instead of setting it.
    if (!definition || !record) {
        startTimecodeValid = 0;
        return;
    }
    startTimecodeDefinition = *definition;
    startTimecodeRecord = *record;
    startTimecodeValid = 1;
}

bool VideoOutput::GetTimeCode(TimeCodeDef* definition, TimeCodeRecord* record) {
    // The outputs are written only when a start timecode is set; the return value says whether one
    // was.
    if (startTimecodeValid) {
        if (definition) *definition = startTimecodeDefinition;
        if (record) *record = startTimecodeRecord;
    }
    return startTimecodeValid != 0;
}

void VideoOutput::SetDownstreamKeyerMode(int first, int32_t second, int third) {
    // Without a Muxer the call throws kKeyerUnavailable; otherwise any nonzero Muxer result is
    // thrown as an OSErr.
    if (!muxer) throw QYX::LWE::OSErr(static_cast<::OSErr>(kKeyerUnavailable));
    if (const int32_t result = muxer->SetKeyerMode(first, second, third))
        throw QYX::LWE::OSErr(static_cast<::OSErr>(result));
}

void VideoOutput::GetDownstreamKeyerMode(int* first, int32_t* second, int* third) {
    if (!muxer) throw QYX::LWE::OSErr(static_cast<::OSErr>(kKeyerUnavailable));
    if (const int32_t result = muxer->GetKeyerMode(first, second, third))
        throw QYX::LWE::OSErr(static_cast<::OSErr>(result));
}

int32_t VideoOutput::SetTimeBase(TimeBase base) {
    // The time base is kept even when there is no Muxer to attach it to.
    timeBase = base;
    if (muxer) muxer->AttachTimeBase(base);
    return noErr;
}

OSType VideoOutput::GetVideoOutCodecFormat() {
    const auto it = modeTable.find(displayMode);
    // Unlike EntryFor, an unknown mode gives 0 here rather than the lowest-numbered entry's
    // format.
    return it == modeTable.end() ? 0 : it->second.pixelFormat;
}

OSType VideoOutput::GetModeFourCC() { return GetVideoOutCodecFormat(); }

QYX::Mux::Brisa::Muxer* VideoOutput::Muxer() { return muxer; }

int32_t VideoOutput::FrameNotificationEntry(void* refcon, uint32_t message, void* frame) {
    // The refcon is the object passed to SetFrameCallback in Begin.
    return static_cast<VideoOutput*>(refcon)->FrameNotification(message, frame);
}

// The value is loaded and the new value computed, and the loop retries when another thread changed
// it before the swap. For example, with floorAtZero, 3 plus -5 gives 0 and 3 plus -2 gives 1.
int32_t AtomicIncrement(int32_t* value, int32_t delta, bool floorAtZero) {
    int32_t old = 0;
    int32_t next = 0;
    do {
        old = std::atomic_ref<int32_t>(*value).load();
        next = floorAtZero && delta < 0 && old <= -delta ? 0 : old + delta;
    } while (!CompareAndSwap(old, next, value));
    return next;
}

}  // namespace QYX::VO::Brisa
