// What the digitizer learns once at construction (the inputs the card can
// capture in this subtype, the compressors the host offers) and what it
// answers from them: input names, the compression type list, the card's
// frame-buffer format per capture type, the image description and the time
// scale.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Brisa/digitizer.h"
#include "Brisa/digitizerresources.h"
#include "classes/mavkhost.h"
#include "componentsupport/media/imagedescriptionextensions.h"
#include "componentsupport/runtime/exceptions.h"
#include "quicktime/toolbox/fixmath.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pascalstring.h"

namespace QYX::VDO::Brisa {

namespace {

// One capturable input: the card's video format, the nominal rate, the frame duration used for the
// time scale, the Muxer's rate, geometry and standard codes, the name and size text, and whether
// it is VariCam.
struct InputFormatRow {
    int32_t videoFormat;
    Fixed rate;
    int32_t frameDuration;
    int32_t muxFrameRate;
    int32_t frameGeometry;
    int32_t standard;
    const char* name;
    const char* sizeText;
    int32_t variCam;
};

// Names keep their blanks: they are part of the text the client shows. The
// VariCam 720p50 row runs the card at 60 Hz (format 5, rate 1).
constexpr InputFormatRow kInputFormats[] = {
    {32, kRate29_97, 100, 4, 2, 2, "525i29.97  ", "720x486", 0},
    {33, kRate25, 100, 5, 3, 3, "625i25     ", "720x576", 0},
    {17, kRate50, 100, 8, 1, 1, "720p50      ", "1280x720", 0},
    {5, kRate50, 100, 1, 1, 1, "720p50      ", "1280x720", 1},
    {4, kRate59_94, 100, 2, 1, 1, "720p59.94 ", "1280x720", 0},
    {4, kRate59_94, 100, 2, 1, 1, "720p59.94 ", "1280x720", 1},
    {5, kRate60, 100, 1, 1, 1, "720p60      ", "1280x720", 0},
    {5, kRate60, 100, 1, 1, 1, "720p60      ", "1280x720", 1},
    {1, kRate25, 100, 5, 0, 0, "1080i25     ", "1920x1080", 0},
    {2, kRate29_97, 100, 4, 0, 0, "1080i29.97", "1920x1080", 0},
    {3, kRate30, 100, 3, 0, 0, "1080i30     ", "1920x1080", 0},
    {6, kRate23_976, 125, 7, 0, 4, "1080psf23.98", "1920x1080", 0},
    {7, kRate24, 125, 6, 0, 4, "1080psf24     ", "1920x1080", 0},
    {18, kRate50, 100, 8, 0, 0, "1080p50     ", "1920x1080", 0},
    {19, kRate59_94, 100, 2, 0, 0, "1080p59.94  ", "1920x1080", 0},
    {20, kRate60, 100, 1, 0, 0, "1080p60     ", "1920x1080", 0},
    {15, kRate23_976, 125, 7, 10, 4, "1080x2Kpsf23.98", "2048x1080", 0},
    {16, kRate24, 125, 6, 10, 4, "1080x2Kpsf24   ", "2048x1080", 0},
    {13, kRate23_976, 125, 7, 10, 4, "1080x2Kp23.98", "2048x1080", 0},
    {14, kRate24, 125, 6, 10, 4, "1080x2Kp24   ", "2048x1080", 0},
    {64, 0x000EFC29, 200, 14, 11, 5, "1556x2Kpsf14.98", "2048x1556", 0},
    {65, kRate15, 200, 13, 11, 5, "1556x2Kpsf15   ", "2048x1556", 0},
    {0, 0, 0, 0, 0, 0, "", "", 0},
};

// The card capability that a compressor or compression type needs; kNone needs none.
enum class Capability { kNone, kQrez, kDVCProHD, kRGB10 };

struct CompressorRow {
    OSType type;
    OSType manufacturer;
    Capability gate;
};

// Compressors looked up at construction by type and manufacturer; rows whose capability the card
// lacks are skipped.
constexpr CompressorRow kCompressors[] = {
    {'v210', 'KeyG', Capability::kNone},     {'2vuy', 'KeyG', Capability::kNone},
    {'2Vuy', 'Zebv', Capability::kNone},     {'Qrez', 'Zebv', Capability::kQrez},
    {'dvh5', 'appl', Capability::kDVCProHD}, {'dvh6', 'appl', Capability::kDVCProHD},
    {'dvhp', 'appl', Capability::kDVCProHD}, {'R10k', 'Zebv', Capability::kRGB10},
    {'R10g', 'Zebv', Capability::kRGB10},    {'dvc ', 'appl', Capability::kNone},
    {'dv5n', 'appl', Capability::kNone},
};

struct CompressionTypeRow {
    OSType subtype;
    OSType type;
    Capability gate;
    const char* name;
};

// Types offered per subtype; GetCompressionTypes writes them in this order.
constexpr CompressionTypeRow kCompressionTypes[] = {
    {'2vuy', '2vuy', Capability::kNone, "Uncompressed 8-bit 4:2:2"},
    {'2vuy', '2Vuy', Capability::kNone, "ZEB Tarn 2Vuy"},
    {'2vuy', 'Qrez', Capability::kQrez, "Qrez"},
    {'2vuy', 'dvh5', Capability::kDVCProHD, "DVCProHD 1080i50"},
    {'2vuy', 'dvh6', Capability::kDVCProHD, "DVCProHD 1080i60"},
    {'2vuy', 'dvhp', Capability::kDVCProHD, "DVCProHD 720p"},
    {'2vuy', 'dvc ', Capability::kNone, "DV/DVCPRO - NTSC"},
    {'2vuy', 'dv5n', Capability::kNone, "DVCPRO50 - NTSC"},
    {'v210', 'v210', Capability::kNone, "Uncompressed 10-bit 4:2:2"},
    {'v210', 'R10k', Capability::kRGB10, "ZEB Tarn 10-bit RGB"},
    {'v210', 'R10g', Capability::kRGB10, "ZEB Tarn Log 10-bit RGB"},
};

// kNone falls through to true, so ungated rows are always allowed.
bool Has(QYX::Mux::Brisa::Muxer& muxer, Capability gate) {
    switch (gate) {
        case Capability::kQrez:
            return muxer.SupportsQrez();
        case Capability::kDVCProHD:
            return muxer.SupportsDVCProHD();
        case Capability::kRGB10:
            return muxer.SupportsRGB10();
        case Capability::kNone:
            break;
    }
    return true;
}

// Writes a Pascal string: one length byte, then at most capacity - 1 bytes with no terminator. A
// 32-byte field holds at most 31 characters. capacity must be at least 1.
void CopyPascal(unsigned char* to, size_t capacity, const char* text) {
    const size_t length = std::min(std::strlen(text), capacity - 1);
    to[0] = static_cast<unsigned char>(length);
    std::memcpy(to + 1, text, length);
}

// 'colr' of kind 'nclc' per standard: primaries, transfer function, matrix.
struct ColorTags {
    int32_t standard;
    uint16_t primaries, transferFunction, matrix;
    bool gamma22;
};
// Lookup by standard takes the first match. Standards 2 and 3 also get a gamma extension, and a
// standard not listed gets no colour extension.
constexpr ColorTags kColorTags[] = {
    {0, 1, 1, 1, false}, {1, 1, 1, 1, false}, {2, 6, 2, 6, true},
    {3, 5, 2, 6, true},  {4, 1, 1, 1, false}, {5, 1, 1, 1, false},
};

}  // namespace

// Resizes to to the size of from and copies the bytes. It throws if the resize reports an error or
// leaves a different size; to then keeps whatever size the resize left.
void CopyImageDescription(ImageDescriptionHandle from, ImageDescriptionHandle to) {
    const Size size = GetHandleSize(reinterpret_cast<Handle>(from));
    SetHandleSize(reinterpret_cast<Handle>(to), size);
    if (const OSErr err = MemError(); err != noErr) throw QYX::LWE::OSErr(err);
    if (GetHandleSize(reinterpret_cast<Handle>(to)) != size) throw QYX::LWE::OSErr(memWZErr);
    std::memcpy(*to, *from, static_cast<size_t>(size));
}

// Rebuilds the input list from kInputFormats, keeping only rows the Muxer supports for this
// subtype's buffer format (0 for v210, 1 otherwise). The selected input resets to 0.
void Digitizer::InitInputFormatTables() {
    inputCount_ = 0;
    currentInput_ = 0;
    inputList_.clear();
    const char* bits = subtype_ == '2vuy' ? "8" : "10";
    const auto bufferFormat = static_cast<MAVKFrameBufferFormat>(subtype_ == 'v210' ? 0 : 1);
    // The walk stops at the all-zero row, which is detected by its rate of 0.
    for (const InputFormatRow* row = kInputFormats; row->rate != 0; ++row) {
        if (!muxer_->IsFormatSupported(static_cast<MAVKFrameRate>(row->muxFrameRate),
                                       static_cast<MAVKFrameGeometry>(row->frameGeometry), bufferFormat,
                                       static_cast<MAVKStandard>(row->standard), row->variCam != 0))
            continue;
        VideoInputInfo input;
        const char* variCam = row->variCam ? "VariCam" : "";
        // The name format depends on the host: 'KeyG' gets the name and size, 'ZbDw' adds the bit
        // depth, and any other host also gets a prefix. snprintf truncates to the name field.
        if (host_ == 'KeyG')
            std::snprintf(input.name, sizeof input.name, "%s  (%s) %s", row->name, row->sizeText, variCam);
        else if (host_ == 'ZbDw')
            std::snprintf(input.name, sizeof input.name, "%s %s Bit  (%s) %s", row->name, bits, row->sizeText,
                          variCam);
        else
            std::snprintf(input.name, sizeof input.name, "%s %s %s Bit  (%s) %s", "ZEB Tarn", row->name, bits,
                          row->sizeText, variCam);
        input.videoFormat = row->videoFormat;
        input.frameRate = row->rate;
        input.frameDuration = row->frameDuration;
        input.muxFrameRate = row->muxFrameRate;
        input.frameGeometry = row->frameGeometry;
        input.standard = row->standard;
        input.variCam = row->variCam;
        // Indexed by the running count, so entries 0 to inputCount_ - 1 follow table order.
        inputList_[inputCount_++] = input;
    }
}

// Stores whatever FindSpecifiedComponent returns, null included, for each compressor whose
// capability the card has.
void Digitizer::InitCompressorTables() {
    for (const CompressorRow& row : kCompressors) {
        if (Has(*muxer_, row.gate)) compressorMap_[row.type] = FindSpecifiedComponent('imco', row.type, row.manufacturer);
    }
}

// The frame-buffer format depends on compressionType_ and refusedType_, so these settings change
// whenever those do.
QYX::Brisa::Settings Digitizer::InputSettings(const VideoInputInfo& input) {
    QYX::Brisa::Settings settings;
    settings.frameRate = input.muxFrameRate;
    settings.frameGeometry = input.frameGeometry;
    settings.standard = input.standard;
    settings.videoFormat = input.videoFormat;
    settings.variCam = input.variCam;
    settings.videoInFormat = settings.videoOutFormat = GetFrameBufferFormat(subtype_, compressionType_);
    return settings;
}

void Digitizer::SetInput(int16_t input) {
    // An out-of-range index, negative included, throws before any state changes.
    if (input < 0 || static_cast<uint32_t>(input) >= inputCount_) throw QYX::LWE::ParameterError();
    currentInput_ = static_cast<uint32_t>(input);
    const VideoInputInfo& chosen = CurrentInput();
    QYX::Brisa::Settings settings = InputSettings(chosen);
    ChangeMuxerSettings(settings);
    // Selecting an input resets the pulldown to VariCam or none.
    pulldownMode_ = chosen.variCam ? kPulldownVariCam : kPulldownNone;
    timeScale_ = QTTimeScale();
    // A VariCam input keeps the rate SetFrameRate chose.
    if (pulldownMode_ == kPulldownNone) frameRate_ = settings.GetFrameRateAsFixed();
}

void Digitizer::GetInputName(int32_t input, StringPtr name) {
    if (input < 0 || static_cast<uint32_t>(input) >= inputCount_) throw QYX::LWE::ParameterError();
    // A null name only validates the index.
    if (name) c2pstrcpy(name, inputList_.at(static_cast<uint32_t>(input)).name);
}

// Fills the handle with the types this subtype offers. The handle is first sized for the expected
// count, then shrunk to the entries actually written. Types with no compressor found are skipped,
// except 'v210'.
void Digitizer::GetCompressionTypes(VDCompressionListHandle list) {
    QYX::Mux::Brisa::Muxer& muxer = RequireMuxer();
    int32_t count = 0;
    // Example: 2vuy has 8 rows, minus 1 without Qrez and minus 3 without DVCProHD, so a card with
    // neither expects 4. v210 has 3 rows, or 1 without RGB10.
    if (subtype_ == '2vuy')
        count = 6 - (muxer.SupportsQrez() ? 0 : 1) - (muxer.SupportsDVCProHD() ? 0 : 3) + 2;
    else if (subtype_ == 'v210')
        count = muxer.SupportsRGB10() ? 3 : 1;
    const auto handle = reinterpret_cast<Handle>(list);
    SetHandleSize(handle, count * static_cast<Size>(sizeof(VDCompressionList)));
    if (const OSErr err = MemError(); err != noErr) throw QYX::LWE::OSErr(err);
    if (GetHandleSize(handle) != count * static_cast<Size>(sizeof(VDCompressionList)))
        throw QYX::LWE::OSErr(memWZErr);

    int32_t written = 0;
    for (const CompressionTypeRow& row : kCompressionTypes) {
        // The written == count check keeps writes within the space reserved.
        if (row.subtype != subtype_ || written == count || !Has(muxer, row.gate)) continue;
        const auto found = compressorMap_.find(row.type);
        const Component codec = found == compressorMap_.end() ? nullptr : found->second;
        // 'v210' is listed even when no compressor was found; its codec is then null.
        if (!codec && row.type != 'v210') continue;
        VDCompressionList& entry = (*list)[written++];
        entry = VDCompressionList{};
        entry.codec = codec;
        entry.cType = row.type;
        CopyPascal(entry.typeName, sizeof entry.typeName, row.name);
        CopyPascal(entry.name, sizeof entry.name, row.name);
        // Every entry gets the same fixed flag values.
        entry.formatFlags = 64;
        entry.compressFlags = 32;
    }
    // Shrinks to the written entries, which stay as written.
    SetHandleSize(handle, written * static_cast<Size>(sizeof(VDCompressionList)));
}

// Maps a capture type to the card's frame-buffer format code. For the 2vuy subtype, '2vuy' takes
// the same code as 'dvh5' after an 'icod' refusal on a geometry-0 input.
int32_t Digitizer::GetFrameBufferFormat(OSType subtype, OSType type) {
    if (subtype == '2vuy') {
        switch (type) {
            case 'dvh5':
                return 11;
            case 'dvh6':
            case 'dvhp':
                return 9;
            case 'Qrez':
                return 10;
            case '2vuy':
                return refusedType_ == 'icod' && CurrentInput().frameGeometry == 0 ? 11 : 1;
            default:
                return 1;
        }
    }
    if (subtype == 'v210') return type == 'R10k' || type == 'R10g' ? 7 : 0;
    return 1;
}

// Replaces the description with a fresh zeroed one, sized from the card's IO size and
// compressionType_. It is then named from the type's string list and given its extensions. The old
// handle is released before the new one is allocated, so on an allocation failure
// imageDescription_ is left empty.
void Digitizer::MakeImageDescription() {
    const QYX::Brisa::Settings settings = CardSettings();
    imageDescription_.reset();
    auto* made = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    if (!made) throw QYX::LWE::BadAllocation();
    imageDescription_.reset(made);

    const CaptureTypeEntry* entry = FindCaptureType(compressionType_);
    ImageDescription& d = **made;
    d.idSize = sizeof(ImageDescription);
    d.cType = compressionType_;
    d.version = 1;
    d.revisionLevel = 1;
    d.vendor = compressionType_ == 'dvhp' ? 'appl' : 'ZebV';
    // The table's quality wins unless it is 0 or the type is absent. For example, 'v210' states
    // 1024, while the DV types use spatialQuality_.
    d.spatialQuality = entry && entry->spatialQuality ? entry->spatialQuality : spatialQuality_;
    d.width = static_cast<int16_t>(settings.GetIOWidth());
    d.height = static_cast<int16_t>(settings.GetIOHeight());
    d.hRes = d.vRes = 0x00480000;
    d.frameCount = 1;
    d.depth = 24;
    d.clutID = -1;

    // The list item may be longer than the description's 31-character name.
    Str255 name;
    // A type outside the table asks for list 0.
    const OSErr err = GetComponentIndString(instance_, name, entry ? entry->stringList : 0, kCodecNameItem);
    if (err != noErr) throw QYX::LWE::OSErr(err);
    // Clamped to the field size minus one so that the length byte and the text fit.
    const uint8_t length = std::min<uint8_t>(name[0], sizeof d.name - 1);
    (*made)->name[0] = length;
    std::memcpy((*made)->name + 1, name + 1, length);
    AddImageDescriptionExtensions(made, settings.standard);
}

// Adds an 'nclc' colour extension for listed standards and a gamma extension where the row asks
// for one. For 'R10k' it also adds a range extension, taken from the card, or 1 without a Muxer.
// Each value is endian-swapped before it is added.
OSErr Digitizer::AddImageDescriptionExtensions(ImageDescriptionHandle description, int32_t standard) {
    const auto tags = std::find_if(std::begin(kColorTags), std::end(kColorTags),
                                   [standard](const ColorTags& t) { return t.standard == standard; });
    if (tags != std::end(kColorTags)) {
        NCLCColorInfoImageDescriptionExtension colr{kNCLCColorParamType, tags->primaries, tags->transferFunction,
                                                    tags->matrix};
        EndianSwapNCLC(&colr);
        AddImageDescExtension(description, kColorInfoImageDescriptionExtension, sizeof colr, &colr);
        if (tags->gamma22) {
            GammaImageDescriptionExtension gama{kDefaultGamma};
            EndianSwapGAMA(&gama);
            AddImageDescExtension(description, kGammaImageDescriptionExtension, sizeof gama, &gama);
        }
    }
    if (compressionType_ == 'R10k') {
        RangeImageDescriptionExtension range{static_cast<uint32_t>(muxer_ ? muxer_->GetRGBRange() : 1)};
        EndianSwapRNGE(&range);
        AddImageDescExtension(description, kRangeImageDescriptionExtension, sizeof range, &range);
    }
    return noErr;
}

TimeScale Digitizer::QTTimeScale() {
    if (pulldownMode_ != kPulldownNone) {
        const Fixed rate = frameRate_;
        const int32_t duration = InFifteenBand(rate) ? 200 : InFilmBand(rate) ? 125 : 100;
        return FixMul(rate, duration);
    }
    const VideoInputInfo& input = CurrentInput();
    return FixMul(input.frameRate, input.frameDuration);
}

}  // namespace QYX::VDO::Brisa
