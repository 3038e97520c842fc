// The FPGA bitfile switch decision: whether the running bitfile can carry a
// format, which stored bitfile the driver must load when it cannot, and
// whether the FPGA is programmed at all.
#include "classes/mavkcard.h"

#include "classes/mavkformatfamily.h"

#include <algorithm>
#include <iterator>

namespace {

using F = MAVKField;

// Register 10022: set by whoever must keep the loaded bitfile, whatever runs.
constexpr uint32_t kNeverSwitchBitfiles = 1u << 30;

// Register 17: the FPGA signals done.
constexpr uint32_t kFpgaProgrammed = 1u << 9;

struct FormatSizeClass {
    MAVKVideoFormat first;
    MAVKVideoFormat last;
    int lines;
};

constexpr FormatSizeClass kFormatSizes[] = {
    {MAVK_FORMAT_1080i_5000, MAVK_FORMAT_1080i_6000, 1080},
    {MAVK_FORMAT_720p_5994, MAVK_FORMAT_720p_6000, 720},
    {MAVK_FORMAT_1080psf_2398, MAVK_FORMAT_1080psf_2K_2400, 1080},
    {MAVK_FORMAT_720p_5000, MAVK_FORMAT_720p_5000, 720},
    {MAVK_FORMAT_1080p_5000, MAVK_FORMAT_1080p_6000, 1080},
    {MAVK_FORMAT_720p_2398, MAVK_FORMAT_720p_2398, 720},
    {MAVK_FORMAT_525_5994, MAVK_FORMAT_525_5994, 525},
    {MAVK_FORMAT_625_5000, MAVK_FORMAT_625_5000, 625},
    {MAVK_FORMAT_525_2398, MAVK_FORMAT_525_2400, 525},
    {MAVK_FORMAT_2K_1498, MAVK_FORMAT_2K_2400, 1556},
};

// The boards whose FPGA carries either SD or HD: the bitfile to load when
// the card moves from one to the other.
struct SDHDBitfiles {
    MAVKBoardID boardID;
    MAVKBitfileType toHD;
    MAVKBitfileType toHDQuarterRes;  // channel 1 in the quarter-resolution format
    MAVKBitfileType toSD;
};

constexpr SDHDBitfiles kSDHDBoards[] = {
    {BOARD_ID_VORNLARK, MAVK_BITFILE_LARK_HD, MAVK_BITFILE_LARK_HD, MAVK_BITFILE_LARK_SD},
    {BOARD_ID_VORNLARK2, MAVK_BITFILE_LARK2_HD, MAVK_BITFILE_LARK2_HD, MAVK_BITFILE_LARK2_SD},
    {BOARD_ID_TARNNOX, MAVK_BITFILE_NOX_HD, MAVK_BITFILE_NOX_QREZ_HD, MAVK_BITFILE_NOX_SD},
};

// The boards whose FPGA carries a primary and a secondary format with a
// converter between them: the bitfile by which side has more lines.
struct ConverterBitfiles {
    MAVKBoardID boardID;
    MAVKBitfileType down;      // the primary has more lines
    MAVKBitfileType up;        // the primary has fewer lines
    MAVKBitfileType downHD;    // the same between two HD formats
    MAVKBitfileType upHD;
};

constexpr ConverterBitfiles kConverterBoards[] = {
    {BOARD_ID_TARN2, MAVK_BITFILE_TARN2_DOWNCONVERT, MAVK_BITFILE_TARN2_UPCONVERT,
     MAVK_BITFILE_TARN2_DOWNCONVERT, MAVK_BITFILE_TARN2_UPCONVERT},
    {BOARD_ID_VORN2, MAVK_BITFILE_TARN3_DOWNCONVERT, MAVK_BITFILE_TARN3_UPCONVERT,
     MAVK_BITFILE_TARN3_1080_TO_720, MAVK_BITFILE_TARN3_720_TO_1080},
};

template <typename Row, size_t N>
const Row* BoardRow(const Row (&rows)[N], MAVKBoardID boardID) {
    const auto* found = std::find_if(std::begin(rows), std::end(rows),
                                     [boardID](const Row& r) { return r.boardID == boardID; });
    return found == std::end(rows) ? nullptr : found;
}

}  // namespace

bool CMAVKCard::CheckBitfile(MAVKVideoFormat format) {
    const MAVKBoardID boardID = GetBoardID();
    const MAVKBitfileType type = BitfileSwitchNeeded(boardID, format);
    if (type == MAVK_BITFILE_NONE) return false;
    SwitchBitfile(boardID, type);
    return true;
}

MAVKBitfileType CMAVKCard::BitfileSwitchNeeded(MAVKBoardID boardID, MAVKVideoFormat format) {
    uint32_t flags = 0;
    ReadField(F::BitfileFlags, &flags);
    if ((flags & kNeverSwitchBitfiles) != 0) return MAVK_BITFILE_NONE;

    MAVKBitfileType candidate = MAVK_BITFILE_NONE;
    if (const SDHDBitfiles* board = BoardRow(kSDHDBoards, boardID)) {
        if (format == MAVK_FORMAT_UNKNOWN) return MAVK_BITFILE_NONE;
        // Only the Nox has a quarter-resolution HD bitfile; it looks at the
        // frame-buffer format first.
        MAVKFrameBufferFormat fbFormat = MAVK_FBF_10BIT_YCBCR;
        if (board->toHDQuarterRes != board->toHD) {
            GetFrameBufferFormat(MAVK_CHANNEL1, &fbFormat);
        }
        MAVKVideoFormat running = MAVK_FORMAT_UNKNOWN;
        if (!GetVideoFormat(&running)) return MAVK_BITFILE_NONE;
        if (MAVKIsSDVideoFormat(running) && MAVKIsHDVideoFormat(format)) {
            candidate = fbFormat == MAVK_FBF_8BIT_QREZ ? board->toHDQuarterRes : board->toHD;
        } else if (MAVKIsHDVideoFormat(running) && MAVKIsSDVideoFormat(format)) {
            candidate = board->toSD;
        }
    } else if (const ConverterBitfiles* board = BoardRow(kConverterBoards, boardID)) {
        MAVKVideoFormat primary = format;
        if (primary == MAVK_FORMAT_UNKNOWN) GetVideoFormat(&primary);
        // Without a primary format there is nothing to decide: a failed read
        // must not reload the FPGA.
        if (primary == MAVK_FORMAT_UNKNOWN) return MAVK_BITFILE_NONE;
        MAVKVideoFormat secondary = MAVK_FORMAT_UNKNOWN;
        GetT2SecondaryVideoFormat(&secondary);
        if (primary == secondary) return MAVK_BITFILE_NONE;

        // Capturing from the input that carries the secondary format makes
        // the secondary the source of the conversion.
        int comparison = FormatCompare(primary, secondary);
        MAVKMode mode = MAVK_MODE_DISPLAY;
        GetMode(MAVK_CHANNEL1, &mode);
        if (mode == MAVK_MODE_CAPTURE) {
            MAVKT2InputVideoSelect select{};
            GetT2InputVideoSelect(&select);
            const MAVKVideoFormat detected =
                select == 1 ? GetInput2VideoFormat() : GetInput1VideoFormat();
            if (detected == secondary) comparison = FormatCompare(secondary, primary);
        }
        const bool bothHD = MAVKIsHDVideoFormat(primary) && MAVKIsHDVideoFormat(secondary);
        if (comparison > 0) candidate = bothHD ? board->downHD : board->down;
        if (comparison < 0) candidate = bothHD ? board->upHD : board->up;
    } else {
        return MAVK_BITFILE_NONE;
    }

    if (candidate == MAVK_BITFILE_NONE || candidate == RunningBitfileType()) {
        return MAVK_BITFILE_NONE;
    }
    return candidate;
}

int CMAVKCard::FormatCompare(MAVKVideoFormat first, MAVKVideoFormat second) {
    const int firstSize = FormatSize(first);
    const int secondSize = FormatSize(second);
    if (firstSize < secondSize) return -1;
    return firstSize > secondSize ? 1 : 0;
}

int CMAVKCard::FormatSize(MAVKVideoFormat format) {
    for (const FormatSizeClass& c : kFormatSizes) {
        if (format >= c.first && format <= c.last) return c.lines;
    }
    return 0;
}

bool CMAVKCard::IsXilinxProgrammed() {
    if (GetBoardID() == BOARD_ID_PAVON) return true;
    uint32_t control = 0;
    if (!ReadFlashProgramControl(&control)) return false;
    return (control & kFpgaProgrammed) != 0;
}

MAVKBitfileType CMAVKCard::RunningBitfileType() {
    BITFILE_INFO_STRUCT info{};
    if (!DriverGetBitFileInformation(info, MAVK_T2_BITFILE_VIDEO)) return MAVK_BITFILE_NONE;
    return static_cast<MAVKBitfileType>(info.bitFileType);
}
