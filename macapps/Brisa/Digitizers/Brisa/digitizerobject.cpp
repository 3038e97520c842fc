// The digitizer object's life (construction connects to the Muxer and builds
// the tables; destruction gives everything back) and the selectors whose
// answers are fixed or read straight from the object.
#include <cstdio>
#include <cstring>

#include "Brisa/digitizer.h"
#include "Brisa/digitizerresources.h"
#include "Brisa/vdodispatch.h"
#include "classes/mavkhost.h"
#include "componentsupport/runtime/exceptions.h"
#include "quicktime/toolbox/fixmath.h"
#include "quicktime/toolbox/memory.h"

namespace QYX::VDO::Brisa {

namespace {

using QYX::LWE::OSStatus;

constexpr int32_t kLogCategory = 184;

constexpr uint32_t kInputCapabilityFlags = 0x1783;
constexpr int32_t kOutputFlags = 0x18000038;
constexpr int32_t kInputFlagsBase = static_cast<int32_t>(0x80000000u | 0x1000u);
constexpr int16_t kSerialDigitalInput = 7;

}  // namespace

// Only stores the Muxer and the client handle. No channel is held until AcquireInput succeeds, and
// Close undoes both.
void Digitizer::MuxerClientOwner::Open(QYX::Mux::Brisa::Muxer* muxer, QYX::Mux::Brisa::MuxerClient client) {
    muxer_ = muxer;
    client_ = client;
}

// The channel the Muxer grants on the stored client is kept in channel_ and returned as the
// result. A refused channel leaves channel_ false, so Close will not release a channel that was
// never granted.
bool Digitizer::MuxerClientOwner::AcquireInput() {
    channel_ = muxer_->AcquireChannel(client_, QYX::Mux::Brisa::kMuxerInput);
    return channel_;
}

// A zero client means Open never ran or Close already did, so a second Close does nothing.
// Otherwise the channel is released before its client is closed, and both fields are reset so that
// a later call is again a no-op.
void Digitizer::MuxerClientOwner::Close() {
    if (!client_) return;
    if (channel_) muxer_->ReleaseChannel(client_);
    muxer_->CloseClient(client_);
    client_ = 0;
    channel_ = false;
}

Digitizer::Digitizer(ComponentInstance self) : instance_(self) {
    ComponentDescription description;
    // The subtype is read first because it picks both the log name below and the string list used
    // by GetDeviceNameAndFlags.
    if (GetComponentInfo(self, &description, nullptr, nullptr, nullptr) != noErr) {
        std::printf("VDig error: couldn't get instance subtype\n");
        throw QYX::LWE::BadAllocation();
    }
    subtype_ = description.componentSubType;

    ComponentDescription looking;
    looking.componentType = QYX::Mux::Brisa::kMuxerComponentType;
    looking.componentSubType = QYX::Mux::Brisa::kMuxerComponentSubType;
    looking.componentManufacturer = QYX::Mux::Brisa::kMuxerComponentManufacturer;
    ComponentInstance muxerInstance = nullptr;
    // FindNextComponent with a null start gives the first component matching the Muxer's type,
    // subtype and manufacturer. Any error opening it ends construction.
    if (OpenAComponent(FindNextComponent(nullptr, &looking), &muxerInstance) != noErr)
        throw QYX::LWE::BadAllocation();
    // Held from here by muxerInstance_, which the destructor resets only after the client has been
    // closed.
    muxerInstance_.reset(muxerInstance);
    // The Muxer object is reached through the instance's refcon. A null refcon is treated like an
    // allocation failure.
    muxer_ = reinterpret_cast<QYX::Mux::Brisa::Muxer*>(GetComponentRefcon(muxerInstance));
    if (!muxer_) throw QYX::LWE::BadAllocation();

    logProducer_ = std::make_unique<CLogProducer>(subtype_ == 'v210' ? "vdig-v210" : "vdig-2vuy", kLogCategory);
    logProducer_->SetConsumer(muxer_);
    host_ = GetCurrentAppID();
    InitCompressorTables();
    // The scaler is optional. When no such image decompressor is found, scaler_ stays empty and
    // HandOut never takes its scaled path.
    if (const Component scaler = FindSpecifiedComponent('imdc', '2vuy', 'KeyG')) scaler_.reset(OpenComponent(scaler));

    // A zero client means the Muxer refused one. This failure throws its own code rather than
    // BadAllocation.
    const QYX::Mux::Brisa::MuxerClient client = muxer_->OpenClient();
    if (!client) throw QYX::LWE::IOReturn(kDigitizerNoMuxerClient);
    client_.Open(muxer_, client);
    if (!client_.AcquireInput()) throw QYX::LWE::BadAllocation();

    // The input tables must exist before the loop below, which searches inputList_ for the card's
    // present settings.
    InitInputFormatTables();
    const QYX::Brisa::Settings settings = CardSettings();
    // The first input whose frame rate, standard, geometry and VariCam flag all equal the card's
    // becomes current. With no match, currentInput_, frameRate_, pulldownMode_ and timeScale_ keep
    // their initial values, and CurrentInput serves its defaults.
    for (const auto& [number, input] : inputList_) {
        if (input.muxFrameRate == settings.frameRate && input.standard == settings.standard &&
            input.frameGeometry == settings.frameGeometry && input.variCam == settings.variCam) {
            currentInput_ = number;
            frameRate_ = settings.GetFrameRateAsFixed();
            // A VariCam input starts in VariCam pulldown, so FrameNotification filters its frames
            // through TestVaricamFrame. Any other matched input starts with no pulldown.
            pulldownMode_ = input.variCam ? kPulldownVariCam : kPulldownNone;
            timeScale_ = QTTimeScale();
            break;
        }
    }
    // Whether or not an input matched, the digitizer rectangle starts as the card's full IO frame,
    // the same rectangle GetMaxSourceRect reports.
    digitizerRect_.bottom = static_cast<int16_t>(settings.GetIOHeight());
    digitizerRect_.right = static_cast<int16_t>(settings.GetIOWidth());
}

Digitizer::~Digitizer() {
    // No callback may reach the object once it is going, and every frame it
    // still holds goes back to the Muxer.
    if (callbackRegistered_) muxer_->ClearFrameCallback(client_.get());
    // Streaming is stopped only if CompressOneFrameAsync started it.
    if (started_) muxer_->StopStreaming(client_.get());
    // Frames still queued and frames still out with the host both go back through muxer_, so this
    // must happen while the client is open.
    for (FrameIn* frame : frameQueue_) muxer_->ReleaseFrame(frame);
    frameQueue_.clear();
    for (const BufferInfo& held : handedOut_) muxer_->ReleaseFrame(held.frame);
    handedOut_.clear();
    captioner_.reset();
    // The client is closed before the Muxer instance is reset, because muxer_ came from that
    // instance's refcon.
    client_.Close();
    muxerInstance_.reset();
    fieldBuffer_.reset();
    avSyncPattern_.reset();
    scaler_.reset();
    imageDescription_.reset();
    EndCompressionSequence();
    gworldMap_.clear();
    ownBuffers_.clear();
    retiredBuffers_.clear();
    freeBuffers_.clear();
    logProducer_.reset();
}

// Selectors that need the card call this first. A null muxer_ becomes the kDigitizerNoMuxer
// status.
QYX::Mux::Brisa::Muxer& Digitizer::RequireMuxer() {
    if (!muxer_) throw OSStatus(kDigitizerNoMuxer);
    return *muxer_;
}

// With no Muxer, default-constructed settings are returned, so callers get default dimensions
// instead of an error.
QYX::Brisa::Settings Digitizer::CardSettings() {
    QYX::Brisa::Settings settings;
    if (muxer_) muxer_->GetSettings(settings);
    return settings;
}

const VideoInputInfo& Digitizer::CurrentInput() const {
    // With no input at all, capture runs on the defaults of 525i29.97.
    static const VideoInputInfo kNoInput = [] {
        VideoInputInfo none;
        none.frameRate = kRate29_97;
        none.frameDuration = 100;
        return none;
    }();
    // A currentInput_ that names no table entry, as after construction found no match, gets the
    // shared defaults.
    const auto it = inputList_.find(currentInput_);
    return it == inputList_.end() ? kNoInput : it->second;
}

// Each pair is an inclusive range of selectors. For example, 60 lies in {59, 64} and gives true,
// while 79 lies in no range and gives false.
bool Digitizer::CanDo(int16_t selector) {
    struct Range {
        int16_t first, last;
    };
    static constexpr Range kAnswered[] = {{-4, -1}, {1, 5},   {25, 26}, {59, 64},   {68, 72},  {74, 78},
                                          {81, 81}, {88, 88}, {92, 92}, {94, 97}, {563, 565}};
    for (const Range& r : kAnswered)
        if (selector >= r.first && selector <= r.last) return true;
    return false;
}

int32_t Digitizer::Version() { return 0x00010100; }

// These picture adjustments, the field preference and the sound input source all refuse with
// kDigitizerNotImplemented.
void Digitizer::SetBrightness(uint16_t*) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::GetBrightness(uint16_t*) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::SetHue(uint16_t*) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::GetHue(uint16_t*) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::SetSharpness(uint16_t*) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::GetSharpness(uint16_t*) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::SetSaturation(uint16_t*) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::GetSaturation(uint16_t*) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::SetBlackLevel(uint16_t*) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::GetBlackLevel(uint16_t*) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::SetFieldPreference(int16_t) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::GetFieldPreference(int16_t*) { throw OSStatus(kDigitizerNotImplemented); }
void Digitizer::GetSoundInputSource(int32_t, int32_t*) { throw OSStatus(kDigitizerNotImplemented); }

// RequireMuxer runs before the null check, so a digitizer without a Muxer throws even for a null
// info. The struct is zeroed so every field not set below reads as zero.
void Digitizer::GetDigitizerInfo(DigitizerInfo* info) {
    RequireMuxer();
    if (!info) return;
    *info = DigitizerInfo{};
    info->inputCapabilityFlags = kInputCapabilityFlags;
    info->outputCapabilityFlags = kOutputFlags;
    info->outputCurrentFlags = kOutputFlags;
    GetCurrentFlags(&info->inputCurrentFlags, nullptr);
    info->minDestHeight = 24;
    info->minDestWidth = 32;
    info->maxDestHeight = 4096;
    info->maxDestWidth = 4096;
}

// Starts from kInputFlagsBase, then adds 2 when the current input's rate is kRate50 or kRate25,
// and 1 when it is kRate59_94 or kRate29_97. Any other rate leaves the base unchanged. Each null
// pointer is skipped.
void Digitizer::GetCurrentFlags(int32_t* inputCurrentFlags, int32_t* outputCurrentFlags) {
    if (inputCurrentFlags) {
        const Fixed rate = CurrentInput().frameRate;
        int32_t flags = kInputFlagsBase;
        if (rate == kRate50 || rate == kRate25) flags |= 2;
        if (rate == kRate59_94 || rate == kRate29_97) flags |= 1;
        *inputCurrentFlags = flags;
    }
    if (outputCurrentFlags) *outputCurrentFlags = kOutputFlags;
}

void Digitizer::GetVideoDefaults(uint16_t* blackLevel, uint16_t* whiteLevel, uint16_t* brightness, uint16_t* hue,
                                 uint16_t* saturation, uint16_t* contrast, uint16_t* sharpness) {
    RequireMuxer();
    // Each null out pointer is skipped. Brightness, hue, saturation and contrast report 0x8000,
    // while black level, white level and sharpness report zero.
    const std::pair<uint16_t*, uint16_t> defaults[] = {{blackLevel, 0},      {whiteLevel, 0},  {brightness, 0x8000},
                                                       {hue, 0x8000},        {saturation, 0x8000},
                                                       {contrast, 0x8000},   {sharpness, 0}};
    for (const auto& [out, value] : defaults)
        if (out) *out = value;
}

// The input number is ignored. The rectangle runs from the origin to the card's IO height and
// width.
void Digitizer::GetMaxSourceRect(int16_t, Rect* rect) {
    if (!rect) return;
    const QYX::Brisa::Settings settings = CardSettings();
    *rect = Rect{0, 0, static_cast<int16_t>(settings.GetIOHeight()), static_cast<int16_t>(settings.GetIOWidth())};
}

void Digitizer::GetActiveSourceRect(int16_t input, Rect* rect) { GetMaxSourceRect(input, rect); }

// A rect is accepted only if it is its own intersection with the active rectangle. With active
// {0,0,486,720}, the rect {0,0,480,720} is stored. The rect {0,0,500,720} clips to bottom 486,
// differs from itself and throws. A degenerate rect becomes Rect{} and throws unless it was all
// zeros.
void Digitizer::SetDigitizerRect(Rect* rect) {
    if (!rect) throw OSStatus(kDigitizerBadArgument);
    Rect active;
    GetActiveSourceRect(0, &active);
    Rect common{std::max(rect->top, active.top), std::max(rect->left, active.left),
                std::min(rect->bottom, active.bottom), std::min(rect->right, active.right)};
    if (common.bottom <= common.top || common.right <= common.left) common = Rect{};
    if (!(common == *rect)) throw OSStatus(kDigitizerBadArgument);
    digitizerRect_ = *rect;
}

void Digitizer::GetDigitizerRect(Rect* rect) {
    if (rect) *rect = digitizerRect_;
}

// No vertical blanking area is reported; the rectangle is zeroed for every input.
void Digitizer::GetVerticalBlankingRect(int16_t, Rect* rect) {
    if (rect) *rect = Rect{};
}

void Digitizer::GetNumberOfInputs(int16_t* inputs) {
    // Reports one less than inputCount_, so 3 inputs give 2. The subtraction is done in 32 bits
    // before narrowing.
    if (inputs) *inputs = static_cast<int16_t>(static_cast<int32_t>(inputCount_) - 1);
}

void Digitizer::GetInputFormat(int16_t, int16_t* format) {
    if (format) *format = kSerialDigitalInput;
}

void Digitizer::GetInput(int16_t* input) {
    if (input) *input = static_cast<int16_t>(currentInput_.load());
}

// Any value below 2, negatives included, is accepted and nothing is stored. Values of 2 and above
// throw.
void Digitizer::SetInputStandard(int16_t standard) {
    if (standard >= 2) throw OSStatus(kDigitizerBadArgument);
}

void Digitizer::GetDeviceNameAndFlags(StringPtr name, uint32_t* flags) {
    if (name) {
        Str255 item;
        // Like the log name, the string list is chosen by subtype: 'v210' gets its own list and
        // every other subtype gets the 2vuy list.
        const OSErr err = GetComponentIndString(instance_, item, subtype_ == 'v210' ? kV210StringList : k2vuyStringList,
                                                kDeviceNameItem);
        if (err != noErr) throw QYX::LWE::OSErr(err);
        // The C terminator after the text must stay inside the 256 bytes.
        const uint8_t length = std::min<uint8_t>(item[0], 254);
        name[0] = length;
        std::memcpy(name + 1, item + 1, length);
        // For example, a 255-character item is cut to 254 characters, which puts the terminator at
        // name[255].
        name[length + 1] = 0;
    }
    if (flags) *flags = 1;  // show inputs as devices
}

void Digitizer::GetSoundInputDriver(StringPtr name) {
    if (!name) return;
    static constexpr char kDriver[] = "ZEB Tarn";
    // Written as a Pascal string with a length byte and no terminator. sizeof counts the C
    // terminator, hence the minus one.
    name[0] = sizeof kDriver - 1;
    std::memcpy(name + 1, kDriver, sizeof kDriver - 1);
}

void Digitizer::GetUniqueIDs(uint64_t* deviceID, uint64_t* inputID) {
    RequireMuxer();
    if (deviceID) *deviceID = 0;
    if (inputID) *inputID = 0;
}

// Only a nonzero device ID is accepted, and nothing is stored. The input ID is ignored.
void Digitizer::SelectUniqueIDs(const uint64_t* deviceID, const uint64_t*) {
    if (!deviceID || *deviceID == 0) throw OSStatus(kDigitizerUnknownUniqueID);
}

// Reports zero temporal quality and zero compress time; the other outputs are left untouched.
void Digitizer::GetCompressionTime(OSType, int16_t, Rect*, CodecQ*, CodecQ* temporalQuality, uint32_t* compressTime) {
    if (temporalQuality) *temporalQuality = 0;
    if (compressTime) *compressTime = 0;
}

void Digitizer::GetPreferredTimeScale(TimeScale* preferred) {
    RequireMuxer();
    if (preferred) *preferred = timeScale_;
}

void Digitizer::GetImageDescription(ImageDescriptionHandle description) {
    RequireMuxer();
    // Fails with paramErr until an image description has been made.
    if (!description || !imageDescription_) throw QYX::LWE::OSErr(paramErr);
    CopyImageDescription(imageDescription_.get(), description);
}

void Digitizer::GetDataRate(int32_t* milliSecPerFrame, Fixed* framesPerSecond, int32_t* bytesPerSecond) {
    RequireMuxer();
    // While a pulldown is active, the rate is frameRate_ rather than the input's nominal rate.
    // bytesPerSecond is size × rate through FixMul: a rate of 30.0 (0x1E0000) with a size of 1000
    // gives 30000.
    const Fixed rate = pulldownMode_ != kPulldownNone ? frameRate_.load() : CurrentInput().frameRate;
    if (milliSecPerFrame) *milliSecPerFrame = 0;
    if (framesPerSecond) *framesPerSecond = rate;
    if (bytesPerSecond) *bytesPerSecond = FixMul(DescribedSize(), rate);
}

// Accepted and ignored.
void Digitizer::SetCompressedFrameSize(int32_t, int32_t) {}

ComponentResult Digitizer::PrivateDispatch(ComponentParameters* params) {
    // Each private selector needs two 4-byte parameter words. A paramSize of 4 gives words 1 and
    // returns paramErr. Unknown selectors throw instead of returning.
    const auto words = params->paramSize / 4;
    switch (params->what) {
        case kVDSetAVSyncPatternSelect:
            if (words < 2) return paramErr;
            SetAVSyncPattern(ParamWord<int32_t>(params, 0), ParamWord<float*>(params, 1));
            return noErr;
        case kVDSetCompressedFrameSizeSelect:
            if (words < 2) return paramErr;
            SetCompressedFrameSize(ParamWord<int32_t>(params, 0), ParamWord<int32_t>(params, 1));
            return noErr;
        case kVDGetRP188Select:
            if (words < 2) return paramErr;
            GetRP188(ParamWord<uint32_t*>(params, 0), ParamWord<TimeRecord*>(params, 1));
            return noErr;
        default:
            throw OSStatus(kDigitizerNotImplemented);
    }
}

// Static trampoline for the Muxer's callback. The refcon is the Digitizer passed to
// SetFrameCallback, and the return value is 0 for every message.
int32_t Digitizer::FrameNotificationEntry(void* refcon, uint32_t message, void* frame) {
    static_cast<Digitizer*>(refcon)->FrameNotification(message, frame);
    return 0;
}

ComponentResult Entry(ComponentParameters* params, Digitizer* storage) {
    return QYX::VDO::Dispatch<Digitizer>(params, storage);
}

}  // namespace QYX::VDO::Brisa
