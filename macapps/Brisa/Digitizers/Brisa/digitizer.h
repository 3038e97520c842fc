// The card's capture digitizer: one object per open component instance. It
// reaches the card only through the Muxer, which delivers captured frames on
// its own thread (FrameNotification); the host's thread sets capture up and
// polls CompressDone, which hands out the oldest due frame in place, scaled,
// or compressed to DV on the host. The queue lock is the only
// synchronisation between the two threads; what the Muxer's thread reads
// outside it is atomic or changes only while no callback is registered.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "Brisa/digitizerownership.h"
#include "Brisa/digitizertypes.h"
#include "Brisa/vdodigitizer.h"
#include "classes/rp188.h"
#include "componentsupport/media/line21captioner.h"
#include "componentsupport/runtime/logproducer.h"
#include "componentsupport/runtime/muxerinterface.h"
#include "componentsupport/runtime/settings.h"
#include "componentsupport/runtime/synchronizable.h"

namespace QYX::VDO::Brisa {

using QYX::Mux::Brisa::FrameIn;

class Digitizer : public QYX::VDO::Digitizer {
public:
    explicit Digitizer(ComponentInstance self);
    ~Digitizer() override;
    Digitizer(const Digitizer&) = delete;
    Digitizer& operator=(const Digitizer&) = delete;

    bool CanDo(int16_t selector) override;
    int32_t Version() override;
    void SetDigitizerRect(Rect* rect) override;
    void SetInput(int16_t input) override;
    void SetInputStandard(int16_t standard) override;
    void SelectUniqueIDs(const uint64_t* deviceID, const uint64_t* inputID) override;
    void CaptureStateChanging(uint32_t flags) override;
    void SetCompression(OSType type, int16_t depth, Rect* bounds, CodecQ spatialQuality, CodecQ temporalQuality,
                        int32_t keyFrameRate) override;
    void SetCompressionOnOff(bool on) override;
    void CompressOneFrameAsync() override;
    void CompressDone(uint8_t* queuedFrameCount, Ptr* data, int32_t* dataSize, uint8_t* similarity,
                      TimeRecord* time) override;
    void ReleaseCompressBuffer(Ptr data) override;
    void SetBrightness(uint16_t* brightness) override;
    void SetHue(uint16_t* hue) override;
    void SetSharpness(uint16_t* sharpness) override;
    void SetSaturation(uint16_t* saturation) override;
    void SetBlackLevel(uint16_t* blackLevel) override;
    void SetFieldPreference(int16_t fieldFlag) override;
    void SetTimeBase(TimeBase timeBase) override;
    void SetFrameRate(Fixed rate) override;
    void GetMaxSourceRect(int16_t input, Rect* rect) override;
    void GetActiveSourceRect(int16_t input, Rect* rect) override;
    void GetVerticalBlankingRect(int16_t input, Rect* rect) override;
    void GetDigitizerRect(Rect* rect) override;
    void GetDeviceNameAndFlags(StringPtr name, uint32_t* flags) override;
    void GetDigitizerInfo(DigitizerInfo* info) override;
    void GetCurrentFlags(int32_t* inputCurrentFlags, int32_t* outputCurrentFlags) override;
    void GetNumberOfInputs(int16_t* inputs) override;
    void GetInput(int16_t* input) override;
    void GetInputFormat(int16_t input, int16_t* format) override;
    void GetInputName(int32_t input, StringPtr name) override;
    void GetUniqueIDs(uint64_t* deviceID, uint64_t* inputID) override;
    void GetImageDescription(ImageDescriptionHandle description) override;
    void GetCompressionTypes(VDCompressionListHandle list) override;
    void GetCompressionTime(OSType type, int16_t depth, Rect* sourceRect, CodecQ* spatialQuality,
                            CodecQ* temporalQuality, uint32_t* compressTime) override;
    void GetBrightness(uint16_t* brightness) override;
    void GetHue(uint16_t* hue) override;
    void GetSharpness(uint16_t* sharpness) override;
    void GetSaturation(uint16_t* saturation) override;
    void GetBlackLevel(uint16_t* blackLevel) override;
    void GetVideoDefaults(uint16_t* blackLevel, uint16_t* whiteLevel, uint16_t* brightness, uint16_t* hue,
                          uint16_t* saturation, uint16_t* contrast, uint16_t* sharpness) override;
    void GetFieldPreference(int16_t* fieldFlag) override;
    void GetDataRate(int32_t* milliSecPerFrame, Fixed* framesPerSecond, int32_t* bytesPerSecond) override;
    void GetPreferredTimeScale(TimeScale* preferred) override;
    void GetTimeCode(TimeRecord* atTime, TimeCodeDef* definition, TimeCodeRecord* record) override;
    void GetSoundInputDriver(StringPtr name) override;
    void GetSoundInputSource(int32_t videoInput, int32_t* soundInput) override;
    ComponentResult PrivateDispatch(ComponentParameters* params) override;

    virtual void Flush();
    virtual void ChangeMuxerSettings(QYX::Brisa::Settings& settings);
    virtual int32_t GetFrameBufferFormat(OSType subtype, OSType type);
    virtual void SetAVSyncPattern(int32_t count, float* pattern);
    virtual void SetCompressedFrameSize(int32_t first, int32_t second);
    virtual void GetRP188(uint32_t* words, TimeRecord* time);
    virtual void FrameNotification(uint32_t message, void* frame);
    virtual OSErr SetupSoftwareCompression(OSType type);
    virtual bool TestVaricamFrame(FrameIn* frame);
    virtual int32_t Get720pFrameID(CRP188& tc);
    virtual bool TestRevPulldownFrame(FrameIn* frame);
    virtual bool Test1ofNDropFrame(FrameIn* frame);
    virtual OSErr AddImageDescriptionExtensions(ImageDescriptionHandle description, int32_t standard);
    virtual TimeScale QTTimeScale();
    virtual void InitInputFormatTables();
    virtual void InitCompressorTables();
    virtual OSErr ProcessDVCProHDVariCamBits(FrameIn* frame, Ptr data, uint32_t size);
    virtual OSErr SetDVCProHDBinaryGroupSSYB(Ptr syncBlock, CRP188& tc, int flags);
    virtual OSErr SetDVCProHDTimeCodeSSYB(Ptr syncBlock, CRP188& tc);
    virtual uint32_t WaitForMuxerTime(uint32_t n);
    virtual OSErr QTCompressNTSCDVFrame(FrameIn* frame, Ptr* data, int32_t* size, uint8_t* similarity);
    // Writes into at most size / 12000 sequences of the compressed frame.
    virtual OSErr AddCaptionDataToDVStream(Ptr data, int32_t size, OSType type, uint8_t c1, uint8_t c2, uint8_t c3,
                                           uint8_t c4);
    virtual OSErr QTCompressDVCProHDFrame(FrameIn* frame, Ptr* data, int32_t* size, uint8_t* similarity);
    virtual OSErr QTCompressPalDVFrame(FrameIn* frame, Ptr* data, int32_t* size, uint8_t* similarity);
    virtual bool DoPalDVFudge();
    virtual bool ShouldSoftwareScaleIncomingVideo(OSType type, int width, int height);
    virtual OSErr ConvertRP188ToQuickTime(CRP188& tc, TimeCodeDef* definition, TimeCodeRecord* record);

    // The Muxer's frame callback; refcon is the digitizer.
    static int32_t FrameNotificationEntry(void* refcon, uint32_t message, void* frame);

    // The (re)built capture format.
    void MakeImageDescription();

private:
    // The Muxer client with its input channel, given back however the
    // object is left.
    class MuxerClientOwner {
    public:
        MuxerClientOwner() = default;
        ~MuxerClientOwner() { Close(); }
        MuxerClientOwner(const MuxerClientOwner&) = delete;
        MuxerClientOwner& operator=(const MuxerClientOwner&) = delete;
        void Open(QYX::Mux::Brisa::Muxer* muxer, QYX::Mux::Brisa::MuxerClient client);
        bool AcquireInput();
        void Close();
        QYX::Mux::Brisa::MuxerClient get() const { return client_; }

    private:
        QYX::Mux::Brisa::Muxer* muxer_ = nullptr;
        QYX::Mux::Brisa::MuxerClient client_ = 0;
        bool channel_ = false;
    };

    QYX::Mux::Brisa::Muxer& RequireMuxer();
    QYX::Brisa::Settings CardSettings();
    // Default settings with the current input's video fields and the frame
    // buffer format of the current capture type.
    QYX::Brisa::Settings InputSettings(const VideoInputInfo& input);
    const VideoInputInfo& CurrentInput() const;
    void SendSyncPattern();
    void DropOutputResources();
    void EndCompressionSequence();
    // Hands the handed-out record of a buffer back: the buffer to the free
    // list when it is ours, the frame to the Muxer.
    bool ReturnHandedOut(Ptr data);
    char* TakeOutputBuffer(size_t size);
    void RemoveHandedOut(char* buffer);
    // The offscreen world over a frame's buffer, built once per frame object.
    OSErr WorldForFrame(FrameIn* frame, OSType format, int32_t width, int32_t height, int32_t rowBytes,
                        int32_t firstLine, GWorldPtr* world);
    OSErr CompressIntoOwnBuffer(FrameIn* frame, GWorldPtr world, const Rect& rect, Ptr* data, int32_t* size);
    bool FrameIsDue(FrameIn* frame, uint64_t now) const;
    // The described frame size; 0 before any SetCompression.
    int32_t DescribedSize() const { return imageDescription_ ? (*imageDescription_)->dataSize : 0; }
    void StampFrame(FrameIn* head, bool restarted, TimeRecord* time, int32_t* duration);
    OSErr HandOut(FrameIn* head, Ptr* data, int32_t* size, uint8_t* similarity);
    void KeepTimecode(FrameIn* head, const TimeRecord& time, int32_t duration);
    // DIF sequences of a compressed frame of the type, channel after channel.
    int32_t DIFSequenceCount(OSType type);

    ComponentInstance instance_ = nullptr;
    TimeBase timeBase_ = nullptr;
    Rect digitizerRect_;
    OwnedImageDescription imageDescription_;
    int32_t armed_ = 0;
    int32_t framesRequested_ = 0;  // under the queue lock
    int32_t framesDelivered_ = 0;  // under the queue lock
    uint32_t captureFlags_ = 0;
    std::atomic<Fixed> frameRate_{kRate29_97};
    std::map<OSType, Component> compressorMap_;
    std::map<OSType, int32_t> sizeMap_;
    QYX::PTA::Synchronizable queueLock_;
    std::deque<FrameIn*> frameQueue_;
    std::vector<BufferInfo> handedOut_;
    std::vector<char*> freeBuffers_;
    std::vector<OwnedBuffer> ownBuffers_;
    // Own buffers the client still held when a set-up dropped the rest;
    // freed as they come back, never reused at a size they were not made for.
    std::vector<OwnedBuffer> retiredBuffers_;
    std::map<FrameIn*, OwnedGWorld> gworldMap_;
    ImageSequence sequence_ = 0;
    int32_t frameBufferHeight_ = 0;
    int32_t frameBufferWidth_ = 0;
    int32_t frameBufferRowBytes_ = 0;
    int32_t outputHeight_ = 0;
    int32_t outputWidth_ = 0;
    int32_t outputRowBytes_ = 0;
    int32_t outputSize_ = 0;
    // The output is scaled on the host: decided by SetCompression, since
    // arming forgets the refused type the decision was made from.
    bool scaledOutput_ = false;
    TimeScale timeScale_ = 2997;
    int32_t restartTiming_ = 0;  // under the queue lock
    TimeRecord firstFrameTime_;
    uint32_t firstFrameNumber_ = 0;
    uint32_t nextFrameNumber_ = 0;
    std::atomic<uint32_t> currentInput_{0};
    uint32_t inputCount_ = 0;
    std::map<uint32_t, VideoInputInfo> inputList_;
    OwnedComponentInstance muxerInstance_;
    QYX::Mux::Brisa::Muxer* muxer_ = nullptr;
    MuxerClientOwner client_;
    OwnedComponentInstance scaler_;
    std::unique_ptr<CLogProducer> logProducer_;
    int32_t started_ = 0;
    int32_t callbackRegistered_ = 0;
    OwnedPtr avSyncPattern_;
    int32_t avSyncCount_ = 0;
    OSType subtype_ = 0;
    OSType compressionType_ = 0;
    CodecQ spatialQuality_ = 0x3FF;
    uint64_t discardThreshold_ = 0;  // under the queue lock
    std::atomic<int32_t> recording_{0};
    int32_t dvcproHD_ = 0;
    std::atomic<int32_t> pulldownMode_{kPulldownNone};
    std::atomic<int32_t> cadencePhase_{0};
    std::atomic<int32_t> cadenceLength_{1};
    std::atomic<uint32_t> startCount_{0};
    OwnedPtr fieldBuffer_;
    int32_t fieldBufferSize_ = 0;
    uint32_t variCamCounter_ = 0;
    uint32_t recordStart_ = 0;
    OSType refusedType_ = 0;
    OSType host_ = 0;
    std::unique_ptr<CMAVKLine21Captioner> captioner_;
    uint32_t skipCount_ = 0;   // under the queue lock
    uint32_t queueDepth_ = 0;  // under the queue lock
    int32_t timecodeValid_ = 0;
    TimeRecord timecodeTime_;
    TimeCodeDef timecodeDefinition_;
    TimeCodeRecord timecodeRecord_;
    uint32_t rp188Words_[3] = {};
};

// The copy GetImageDescription gives: the destination handle is resized to
// the source's size (extensions included).
void CopyImageDescription(ImageDescriptionHandle from, ImageDescriptionHandle to);

// The component's entry point.
ComponentResult Entry(ComponentParameters* params, Digitizer* storage);

}  // namespace QYX::VDO::Brisa
