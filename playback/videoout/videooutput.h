// The one object behind the card's video output component, shared by every
// open instance through the component's refcon: the display modes, the card's
// output settings, the clock, the echo port, the start timecode and the frame
// road that carries the playback codec's frames to the Muxer.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "classes/rp188.h"
#include "componentsupport/media/line21captioner.h"
#include "componentsupport/runtime/logproducer.h"
#include "componentsupport/runtime/muxerinterface.h"
#include "componentsupport/runtime/settings.h"
#include "componentsupport/runtime/synchronizable.h"
#include "componentsupport/translators/ycbcrscaler.h"
#include "formatconverter/formatconverter.h"
#include "quicktime/time/timebase.h"
#include "quicktime/time/timecode.h"
#include "videoout/videooutputbase.h"
#include "videoout/videooutputinfo.h"

namespace QYX::VO::Brisa {

constexpr OSType kVideoOutputSubType = 'TarX';
constexpr OSType kVideoOutputManufacturer = 'ZebV';
constexpr int32_t kVideoOutputVersion = 0x00010100;
// The pixel type of every mode: QuickTime hands each frame to the card's
// codec instead of drawing it.
constexpr OSType kModePixelType = 'TarX';

constexpr ComponentResult kKeyerUnavailable = -32766;
constexpr int16_t kFrameQueueFull = -8975;
constexpr int32_t kDecompressorMissing = -8961;
constexpr int kRecordPoolSize = 60;
constexpr Fixed kGamma22 = 0x00023333;

// The echo port and the pixel map behind it.
struct EchoPortInfo {
    CGrafPtr port;
    Rect portBounds;
    Ptr baseAddress;
    Rect pixMapBounds;
    int32_t rowBytes;
    OSType pixelFormat;
};

struct ComponentCloser {
    void operator()(ComponentInstanceRecord* instance) const { CloseComponent(instance); }
};
using OwnedInstance = std::unique_ptr<ComponentInstanceRecord, ComponentCloser>;

using RecordList = std::list<QYX::Brisa::DecompressRecord*>;

// A record queued for its movie time: an asynchronous one that is not
// untimed. The others go out as soon as the card takes them.
inline bool IsTimed(const QYX::Brisa::DecompressRecord* r) { return r->async && !r->untimed; }

class VideoOutput : public QYX::VO::VideoOutput {
public:
    explicit VideoOutput(ComponentInstance self);

    bool CanDo(int16_t selector) const override;
    int32_t Version() const override { return kVideoOutputVersion; }
    void GetDisplayModeList(QTAtomContainer* out) override;
    void Begin() override;
    void End() override;
    void SetDisplayMode(int32_t mode, bool fromInit) override;
    void GetDisplayMode(int32_t* mode) override;
    void GetGWorldParameters(Ptr* baseAddress, int32_t* rowBytes, CTabHandle* colorTable) override;
    void GetIndSoundOutput(int32_t index, Component* output) override;
    ComponentResult SetEchoPort(CGrafPtr port) override;
    void GetEchoPortParams(EchoPortParams* params) override;
    void GetCurrentFrameTime(uint32_t* frameTime, uint32_t* timeScale, uint32_t* microseconds,
                             uint32_t* immediate) override;
    OSType GetModeFourCC() override;
    bool Busy() override;
    void Flush() override;
    int32_t BandDecompress(QYX::Brisa::DecompressRecord* record) override;
    ~VideoOutput() override;

    virtual void GetClock(ComponentInstance* clock);
    virtual OSType GetVideoOutCodecFormat();
    virtual void SetTimeCode(TimeCodeDef* definition, TimeCodeRecord* record);
    virtual bool GetTimeCode(TimeCodeDef* definition, TimeCodeRecord* record);
    virtual void SetDownstreamKeyerMode(int first, int32_t second, int third);
    virtual void GetDownstreamKeyerMode(int* first, int32_t* second, int* third);
    virtual int32_t CompleteDrpSkippedFrames(QYX::Brisa::DecompressRecord* record, bool skipped);
    virtual int32_t SetTimeBase(TimeBase timeBase);
    virtual EchoPortInfo* GetEchoInfo();
    virtual QYX::Mux::Brisa::Muxer* Muxer();

    static int32_t FrameNotificationEntry(void* refcon, uint32_t message, void* frame);

    // The open instances sharing the object; changed only under the
    // dispatcher's open and close lock.
    int32_t instanceCount = 0;

    const DisplayModeTable& ModeTable() const { return modeTable; }

private:
    void InitOutputInfoList();
    int32_t AddDisplayMode(QTAtomContainer container, int32_t mode, int32_t width, int32_t height, Fixed hRes,
                           Fixed vRes, Fixed refresh, OSType pixelType, const char* name, OSType pixelFormat);
    int32_t addDecompressorToDisplayMode(QTAtomContainer container, QTAtom parentAtom, int position, OSType subtype);
    // The table entry that stands for mode: its own, or the lowest-numbered
    // one when the table has no such mode; none when the table is empty.
    const VideoOutputInfo* EntryFor(int32_t mode) const;
    // Completes, as skipped, every record still queued and every held
    // copy, once each.
    void CompleteOutstanding();

    int32_t FrameNotification(uint32_t message, void* frame);
    void FrameNew(QYX::Mux::Brisa::FrameOut* frame);
    void FrameComplete(QYX::Mux::Brisa::FrameOut* frame);
    QYX::Brisa::DecompressRecord* GetNextDrp(QYX::Mux::Brisa::FrameOut* frame);
    bool ScheduledFrameIsTooEarly();
    uint32_t GetFrameRepeatCount(const QYX::Brisa::DecompressRecord* record) const;
    int32_t QueueTimed(QYX::Brisa::DecompressRecord* record, uint32_t frameNumber, MAVKFrameRate movieRate);
    int32_t QueueImmediate(QYX::Brisa::DecompressRecord* record, uint32_t frameNumber);

    // Preparing an output frame: the Muxer's thread, except where said.
    void CopyDrpToFrame(QYX::Brisa::DecompressRecord* record, QYX::Mux::Brisa::FrameOut* frame);
    // Both threads.
    bool VideoOutNeedsPreprocessing(const QYX::Brisa::DecompressRecord* record);
    // Grows *buffer to at least needed bytes; null when it cannot. The
    // caller holds workBufferLock_.
    static char* GetFrameBuffer(char** buffer, uint32_t* size, uint32_t needed);
    // The client's thread.
    void SetRP188TimeCode(QYX::Brisa::DecompressRecord* record, uint32_t frameNumber, bool timed, bool last);
    // Converts the source into the conversion buffer; the first error of
    // the converter or the scaler, when any.
    int32_t ConvertIntoCard(QYX::Brisa::DecompressRecord* record);
    // One picture (or one field of it) into the card's frame, with the
    // converter set up for the record: scaled to fill the frame where the
    // converter would cut it to the smaller size.
    int32_t ConvertPicture(const QYX::Brisa::DecompressRecord* r, char* src, uint32_t srcWidth, uint32_t srcHeight,
                           uint32_t srcRowBytes, char* dst, uint32_t dstWidth, uint32_t dstHeight,
                           uint32_t dstRowBytes);
    int32_t ScalePicture(const QYX::Brisa::DecompressRecord* r, char* src, uint32_t srcWidth, uint32_t srcHeight,
                         uint32_t srcRowBytes, char* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes);
    // A picture that could not be converted leaves the card's frame black;
    // said once each time what cannot be converted changes.
    void ShowUnconverted(QYX::Brisa::DecompressRecord* record, int32_t err);
    int32_t Do3_2Pulldown(QYX::Brisa::DecompressRecord* record);
    void AddClosedCaptioning(QYX::Brisa::DecompressRecord* record);
    void AddTimeCodeBurn(QYX::Brisa::DecompressRecord* record);

    OwnedInstance muxerInstance;
    QYX::Mux::Brisa::Muxer* muxer = nullptr;
    QYX::Mux::Brisa::MuxerClient muxerClient = 0;
    bool channelAcquired_ = false;
    OwnedInstance scaler;
    TimeBase timeBase = nullptr;
    QTAtomContainer modeListCache = nullptr;
    std::mutex modeListLock_;  // the cache is built once, by whichever caller comes first
    OSType modeFourCC = 0;
    int16_t begun = 0;
    int32_t displayMode = 1;
    DisplayModeTable modeTable;
    QYX::Brisa::Settings settings;
    uint32_t outputSequence = 0;
    ComponentInstance ownInstance = nullptr;
    Component ownComponent_ = nullptr;
    uint32_t cadenceCount = 0;
    uint32_t timecodeFrame = 0;
    int32_t varicamFirstActive = 0;
    int32_t varicamLastActive = 0;
    int32_t pulldownActive = 0;
    OSType hostSignature = 0;
    std::unique_ptr<CMAVKLine21Captioner> captioner;
    CRP188 burnInTimecode;
    uint32_t audioDevice = 0;
    Component soundOutput = nullptr;

    QYX::PTA::Synchronizable recordLock;
    std::list<std::unique_ptr<QYX::Brisa::DecompressRecord>> allRecords;
    RecordList scheduledQueue;
    RecordList immediateQueue;
    RecordList takenRecords;
    RecordList freeRecords;
    RecordList heldCopies;
    std::atomic<int32_t> flushing{0};
    bool streaming = false;
    bool callbackRegistered_ = false;
    std::atomic<int32_t> syncPending{0};
    OwnedInstance clockInstance;
    int32_t framesInFlight = 0;
    EchoPortInfo echoInfo{};
    // The client's thread grows the conversion buffer while the Muxer's
    // thread may be converting into it.
    std::mutex workBufferLock_;
    char* convertBuffer = nullptr;
    uint32_t convertBufferSize = 0;
    char* pulldownBufferA = nullptr;
    uint32_t pulldownBufferASize = 0;
    char* pulldownBufferB = nullptr;
    uint32_t pulldownBufferBSize = 0;
    // The Muxer's thread scales a picture of a size no card frame takes
    // through 4:2:2: the picture made 4:2:2 first, the frame drawn in 4:2:2
    // before it is made the card's format, where either is another format.
    YCbCrScaler pictureScaler_;
    CFormatConverter toScaled_, fromScaled_;
    char* scaleSource_ = nullptr;
    uint32_t scaleSourceSize_ = 0;
    char* scaleFrame_ = nullptr;
    uint32_t scaleFrameSize_ = 0;
    std::string scaled_;       // what was said last of a picture scaled
    std::string unconverted_;  // what was said last of a picture not converted
    std::unique_ptr<CLogProducer> logProducer;
    int32_t modeIsDV = 0;
    std::atomic<int32_t> lastTimeScale{0};
    CFormatConverter formatConverter;
    std::atomic<uint32_t> lastShownTime{0};
    std::atomic<int32_t> lastShownScale{2997};
    std::atomic<int32_t> lastShownImmediate{1};
    std::atomic<int32_t> lastTakenTimed{0};
    int32_t startTimecodeValid = 0;
    TimeCodeDef startTimecodeDefinition{};
    TimeCodeRecord startTimecodeRecord{};
};

// Adds delta to *value atomically; with floorAtZero a decrease stops at 0.
// The new value.
int32_t AtomicIncrement(int32_t* value, int32_t delta, bool floorAtZero);

// The exported entry point.
ComponentResult Entry(ComponentParameters* params, VideoOutput* storage);

// Registers the video output; 0 when the component manager refuses it.
Component RegisterVideoOutput();

}  // namespace QYX::VO::Brisa
