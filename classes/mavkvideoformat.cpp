// The video format of the output path: register 0's standard, geometry, rate
// and dual-link fields set and read as one format, the 2K frame-buffer
// resizing, the raster with or without its ancillary lines, the active
// raster size, the reference source and the channel mode.
#include "classes/mavkcard.h"

#include "classes/mavkboardfeatures.h"
#include "classes/mavkenumnames.h"

#include <iterator>

namespace {

using F = MAVKField;

// The four fields of register 0 that make up a format.
struct FormatFields {
    MAVKStandard standard;
    MAVKFrameGeometry geometry;
    MAVKFrameRate rate;
    uint32_t dualLink;
};

struct FormatFieldsOverride {
    MAVKVideoFormat format;
    FormatFields fields;
};

// The per-format tables give 525 at 23.98 and 24 no raster; they are written
// as GetVideoFormat reads them back.
constexpr FormatFieldsOverride kFormatFieldsOverrides[] = {
    {MAVK_FORMAT_525_2398, {MAVK_STANDARD_525, MAVK_FG_720x486, MAVK_FRAMERATE_2398, 0}},
    {MAVK_FORMAT_525_2400, {MAVK_STANDARD_525, MAVK_FG_720x486, MAVK_FRAMERATE_2400, 0}},
};

FormatFields FieldsOf(MAVKVideoFormat format) {
    for (const auto& o : kFormatFieldsOverrides) {
        if (o.format == format) return o.fields;
    }
    return {MAVKVideoFormatStandard(format), MAVKVideoFormatFrameGeometry(format),
            MAVKVideoFormatFrameRate(format), MAVKVideoFormatIsSmpte372(format) ? 1u : 0u};
}

// How register 0 reads back as a format: the standard and the rate pick the
// row; at the rates with a dual-link variant the dual-link flag picks it,
// at the others the 2048-wide raster picks its variant and the flag plays
// no part.
struct FormatDecode {
    MAVKStandard standard;
    MAVKFrameRate rate;
    bool anyRate;
    MAVKVideoFormat format;
    MAVKVideoFormat dualLink;  // with the dual-link flag set; format when none
    MAVKVideoFormat wide2K;    // in the 2048 x 1080 raster; format when none
};

constexpr FormatDecode Plain(MAVKStandard s, MAVKFrameRate r, MAVKVideoFormat f) {
    return {s, r, false, f, f, f};
}

constexpr FormatDecode kFormatDecode[] = {
    {MAVK_STANDARD_1080, MAVK_FRAMERATE_3000, false, MAVK_FORMAT_1080i_6000, MAVK_FORMAT_1080p_6000,
     MAVK_FORMAT_1080i_6000},
    {MAVK_STANDARD_1080, MAVK_FRAMERATE_2997, false, MAVK_FORMAT_1080i_5994, MAVK_FORMAT_1080p_5994,
     MAVK_FORMAT_1080i_5994},
    {MAVK_STANDARD_1080, MAVK_FRAMERATE_2500, false, MAVK_FORMAT_1080i_5000, MAVK_FORMAT_1080p_5000,
     MAVK_FORMAT_1080i_5000},
    {MAVK_STANDARD_1080, MAVK_FRAMERATE_2400, false, MAVK_FORMAT_1080psf_2400,
     MAVK_FORMAT_1080psf_2400, MAVK_FORMAT_1080psf_2K_2400},
    {MAVK_STANDARD_1080, MAVK_FRAMERATE_2398, false, MAVK_FORMAT_1080psf_2398,
     MAVK_FORMAT_1080psf_2398, MAVK_FORMAT_1080psf_2K_2398},
    Plain(MAVK_STANDARD_720, MAVK_FRAMERATE_6000, MAVK_FORMAT_720p_6000),
    Plain(MAVK_STANDARD_720, MAVK_FRAMERATE_5994, MAVK_FORMAT_720p_5994),
    Plain(MAVK_STANDARD_720, MAVK_FRAMERATE_2398, MAVK_FORMAT_720p_2398),
    Plain(MAVK_STANDARD_720, MAVK_FRAMERATE_5000, MAVK_FORMAT_720p_5000),
    Plain(MAVK_STANDARD_525, MAVK_FRAMERATE_2997, MAVK_FORMAT_525_5994),
    Plain(MAVK_STANDARD_525, MAVK_FRAMERATE_2400, MAVK_FORMAT_525_2400),
    Plain(MAVK_STANDARD_525, MAVK_FRAMERATE_2398, MAVK_FORMAT_525_2398),
    {MAVK_STANDARD_625, MAVK_FRAMERATE_UNKNOWN, true, MAVK_FORMAT_625_5000, MAVK_FORMAT_625_5000,
     MAVK_FORMAT_625_5000},
    Plain(MAVK_STANDARD_1080p, MAVK_FRAMERATE_3000, MAVK_FORMAT_1080p_3000),
    Plain(MAVK_STANDARD_1080p, MAVK_FRAMERATE_2997, MAVK_FORMAT_1080p_2997),
    Plain(MAVK_STANDARD_1080p, MAVK_FRAMERATE_2500, MAVK_FORMAT_1080p_2500),
    {MAVK_STANDARD_1080p, MAVK_FRAMERATE_2400, false, MAVK_FORMAT_1080p_2400, MAVK_FORMAT_1080p_2400,
     MAVK_FORMAT_1080p_2K_2400},
    {MAVK_STANDARD_1080p, MAVK_FRAMERATE_2398, false, MAVK_FORMAT_1080p_2398, MAVK_FORMAT_1080p_2398,
     MAVK_FORMAT_1080p_2K_2398},
    Plain(MAVK_STANDARD_2K, MAVK_FRAMERATE_2400, MAVK_FORMAT_2K_2400),
    Plain(MAVK_STANDARD_2K, MAVK_FRAMERATE_2398, MAVK_FORMAT_2K_2398),
    Plain(MAVK_STANDARD_2K, MAVK_FRAMERATE_1500, MAVK_FORMAT_2K_1500),
    Plain(MAVK_STANDARD_2K, MAVK_FRAMERATE_1498, MAVK_FORMAT_2K_1498),
};

constexpr const char* kUnsupportedStandard = "Unsupported video standard requested.";

// What GetVideoFormat reports for a rate its standard does not run at.
constexpr const char* kUnsupportedRate[] = {
    "Unsupported standard 1080 frame rate requested.",
    "Unsupported 720 frame rate requested.",
    "Unsupported 525 frame rate requested.",
    nullptr,  // 625 runs at any rate
    "Unsupported 1080p frame rate requested.",
    "Unsupported 2K frame rate requested.",
};

// The rasters of each standard, indexed by MAVKStandard (0 to 5).
struct StandardRaster {
    uint32_t activeLines;
    SIZE activeSize;
    MAVKFrameGeometry plain;
    MAVKFrameGeometry vanc;  // with the vertical ancillary lines
};

constexpr StandardRaster kStandardRasters[] = {
    {1080, {1920, 1080}, MAVK_FG_1920x1080, MAVK_FG_1920x1112},
    {720, {1280, 720}, MAVK_FG_1280x720, MAVK_FG_1280x740},
    {486, {720, 486}, MAVK_FG_720x486, MAVK_FG_720x508},
    {576, {720, 576}, MAVK_FG_720x576, MAVK_FG_720x598},
    {1080, {1920, 1080}, MAVK_FG_1920x1080, MAVK_FG_1920x1112},
    {1556, {2048, 1588}, MAVK_FG_2048x1556, MAVK_FG_2048x1556_VANC},
};

constexpr SIZE kWide1080Size = {2048, 1080};

const StandardRaster* RasterOf(MAVKStandard standard) {
    return standard < std::size(kStandardRasters) ? &kStandardRasters[standard] : nullptr;
}

// The running standard's rasters; nullptr when the standard cannot be read,
// or is none the card runs (then reported).
const StandardRaster* RunningRaster(CMAVKCard& card, MAVKStandard* standard) {
    if (!card.GetStandard(standard)) return nullptr;
    const StandardRaster* raster = RasterOf(*standard);
    if (raster == nullptr) card.DisplayMAVKError(kUnsupportedStandard);
    return raster;
}

bool Is2KGeometry(MAVKFrameGeometry geometry) {
    return geometry == MAVK_FG_2048x1080 || geometry == MAVK_FG_2048x1556 ||
           geometry == MAVK_FG_2048x1556_VANC;
}

// 2K frame buffers: 16 of 16 MB.
constexpr uint32_t k2KFrameBufferSize = 0x1000000;
constexpr uint32_t k2KFrameBuffers = 16;

// The Mira and Nox report their analog input as input 1; their reference
// from input 2 is then the same signal.
bool ReferenceFollowsInputSelect(MAVKBoardID boardID) {
    return boardID == BOARD_ID_TARNMIRA || boardID == BOARD_ID_TARNNOX;
}

}  // namespace

bool CMAVKCard::SetVideoFormat(MAVKVideoFormat format) {
    // A stored preference may hold anything; only the table's formats are written.
    if (format >= kMAVKVideoFormatTableSize) return false;

    // The offsets are relative to the running format's nominal timing and
    // are kept across the change.
    int hOffset = 0;
    int vOffset = 0;
    GetVideoHOffset(&hOffset);
    GetVideoVOffset(&vOffset);

    CheckBitfile(format);

    const FormatFields fields = FieldsOf(format);
    bool written = SetStandard(fields.standard);
    written = SetFrameGeometry(fields.geometry) && written;
    written = SetFrameRate(fields.rate) && written;
    written = SetSmpte372(fields.dualLink) && written;

    SetVideoHOffset(hOffset);
    SetVideoVOffset(vOffset);
    UpdateT2ColorSpaceMatrixSelect(format);
    UpdateT2LUTSelect(format);
    return written;
}

bool CMAVKCard::GetVideoFormat(MAVKVideoFormat* format) {
    MAVKStandard standard = MAVK_STANDARD_UNKNOWN;
    MAVKFrameGeometry geometry = MAVK_FG_1920x1080;
    MAVKFrameRate rate = MAVK_FRAMERATE_UNKNOWN;
    uint32_t dualLink = 0;
    GetStandard(&standard);
    GetFrameGeometry(&geometry);
    GetFrameRate(&rate);
    GetSmpte372(&dualLink);

    for (const FormatDecode& d : kFormatDecode) {
        if (d.standard != standard || (!d.anyRate && d.rate != rate)) continue;
        if (dualLink != 0 && d.dualLink != d.format) {
            *format = d.dualLink;
        } else {
            *format = geometry == MAVK_FG_2048x1080 ? d.wide2K : d.format;
        }
        return true;
    }
    DisplayMAVKError(standard < std::size(kUnsupportedRate) ? kUnsupportedRate[standard]
                                                            : kUnsupportedStandard);
    return false;
}

bool CMAVKCard::SetFrameGeometry(MAVKFrameGeometry geometry) {
    MAVKFrameGeometry current = MAVK_FG_1920x1080;
    if (!GetFrameGeometry(&current)) return false;
    const MAVKBoardID boardID = static_cast<MAVKBoardID>(_boardID);
    if (!MAVKBoardCanDo2KVideo(boardID) || Is2KGeometry(geometry) == Is2KGeometry(current)) {
        return WriteField(F::FrameGeometry, geometry);
    }

    // Crossing into or out of 2K changes the frame-buffer size, and audio
    // lives in the last frame buffer: it stops while the buffers move.
    SuspendAudio();
    const bool written = WriteField(F::FrameGeometry, geometry);
    if (Is2KGeometry(geometry)) {
        _ulFrameBufferSize = k2KFrameBufferSize;
        _ulNumFrameBuffers = k2KFrameBuffers;
    } else {
        _ulFrameBufferSize = MAVKBoardGetFrameBufferSize(boardID);
        _ulNumFrameBuffers = MAVKBoardGetNumberFrameBuffers(boardID);
    }
    ResumeAudio(_ulFrameBufferSize);
    return written;
}

bool CMAVKCard::SetFrameRate(MAVKFrameRate rate) {
    const bool low = WriteField(F::FrameRate, rate & 7);
    const bool high = WriteField(F::FrameRateHigh, (rate >> 3) & 1);
    return low && high;
}

bool CMAVKCard::GetFrameRate(MAVKFrameRate* rate) {
    uint32_t low = 0;
    uint32_t high = 0;
    const bool readLow = ReadField(F::FrameRate, &low);
    const bool readHigh = ReadField(F::FrameRateHigh, &high);
    *rate = static_cast<MAVKFrameRate>(low | high << 3);
    return readLow && readHigh;
}

bool CMAVKCard::IsProgressiveStandard(bool* progressive) {
    MAVKStandard standard = MAVK_STANDARD_UNKNOWN;
    uint32_t dualLink = 0;
    if (!GetStandard(&standard) || !GetSmpte372(&dualLink)) return false;
    *progressive =
        standard == MAVK_STANDARD_720 || standard == MAVK_STANDARD_1080p || dualLink != 0;
    return true;
}

bool CMAVKCard::IsSDStandard(bool* isSD) {
    MAVKStandard standard = MAVK_STANDARD_UNKNOWN;
    if (!GetStandard(&standard)) return false;
    *isSD = standard == MAVK_STANDARD_525 || standard == MAVK_STANDARD_625;
    return true;
}

bool CMAVKCard::GetNumberActiveLines(uint32_t* lines) {
    MAVKStandard standard = MAVK_STANDARD_UNKNOWN;
    const StandardRaster* raster = RunningRaster(*this, &standard);
    if (raster == nullptr) return false;
    *lines = raster->activeLines;
    return true;
}

bool CMAVKCard::GetActiveFramebufferSize(SIZE* size) {
    // Without a design in the FPGA the registers describe no raster.
    if (!IsXilinxProgrammed() && GetBoardID() != BOARD_ID_VORNX) {
        *size = SIZE{0, 0};
        return false;
    }
    MAVKStandard standard = MAVK_STANDARD_UNKNOWN;
    const StandardRaster* raster = RunningRaster(*this, &standard);
    if (raster == nullptr) return false;
    *size = raster->activeSize;
    if (standard == MAVK_STANDARD_1080 || standard == MAVK_STANDARD_1080p) {
        MAVKFrameGeometry geometry = MAVK_FG_1920x1080;
        GetFrameGeometry(&geometry);
        if (geometry == MAVK_FG_2048x1080) *size = kWide1080Size;
    }
    return true;
}

bool CMAVKCard::SetReferenceSource(MAVKReferenceSource source) {
    if (source == MAVK_REFERENCE_INPUT2 && ReferenceFollowsInputSelect(GetBoardID())) {
        MAVKT2InputVideoSelect select{};
        GetT2InputVideoSelect(&select);
        if (select == 1) source = MAVK_REFERENCE_INPUT1;
    }
    return WriteField(F::ReferenceSource, source);
}

bool CMAVKCard::GetReferenceSource(MAVKReferenceSource* source) {
    const bool read = ReadField(F::ReferenceSource, source);
    if (*source == MAVK_REFERENCE_INPUT1 && ReferenceFollowsInputSelect(GetBoardID())) {
        MAVKT2InputVideoSelect select{};
        GetT2InputVideoSelect(&select);
        if (select == 1) *source = MAVK_REFERENCE_INPUT2;
    }
    return read;
}

bool CMAVKCard::SetMode(MAVKChannel channel, MAVKMode mode) {
    const bool written = WriteField(F::Mode, mode, channel);
    // Capturing may make the secondary format the converter's source.
    CheckBitfile(MAVK_FORMAT_UNKNOWN);
    return written;
}

bool CMAVKCard::SetEnableVANCData(bool enable) {
    MAVKStandard standard = MAVK_STANDARD_UNKNOWN;
    GetStandard(&standard);
    const StandardRaster* raster = RasterOf(standard);
    if (raster == nullptr) {
        DisplayMAVKError("CMAVKCard::SetEnableVANCData(): Unsupported MAVKStandard requested.");
        return false;
    }
    const bool written = SetFrameGeometry(enable ? raster->vanc : raster->plain);
    if (GetBoardID() != BOARD_ID_VORN2) {
        SetVideoLimiting(static_cast<MAVKVideoLimiting>(enable ? 1 : 0));
    }
    return written;
}

bool CMAVKCard::GetEnableVANCData(bool* enabled) {
    *enabled = false;
    MAVKStandard standard = MAVK_STANDARD_UNKNOWN;
    MAVKFrameGeometry geometry = MAVK_FG_1920x1080;
    GetStandard(&standard);
    GetFrameGeometry(&geometry);
    const StandardRaster* raster = RasterOf(standard);
    if (raster == nullptr) {
        DisplayMAVKError("CMAVKCard::GetEnableVANCData(): Unsupported MAVKStandard requested.");
        return false;
    }
    *enabled = geometry == raster->vanc;
    return true;
}
