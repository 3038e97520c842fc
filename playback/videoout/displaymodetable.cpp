// The catalogue of display modes, as data, and the walk that admits its rows.
#include <iterator>

#include "componentsupport/runtime/muxerinterface.h"
#include "videoout/videooutputinfo.h"

namespace QYX::VO::Brisa {

namespace {

// What a row needs besides its group's answer.
enum Needs : uint8_t {
    kYCbCr = 1,      // the Muxer outputs Y'CbCr
    kRGB = 2,        // the Muxer outputs RGB
    kMotionHost = 4, // the host is 'motn' or 'FXTC'
    kKeyGHost = 8,   // the host is 'KeyG'
};

// The arguments of one group's IsFormatSupported question.
struct Group {
    // The group's fields are cast to the MAVK frame rate, geometry, buffer format and standard
    // enums, in that order, for the Muxer.
    int32_t frameRate;
    int32_t frameGeometry;
    int32_t frameBufferFormat;
    int32_t standard;
    // When set, the Muxer is asked about this group only for a 'KeyG' host; for any other host the
    // group's answer stays false.
    bool keyGOnly;
};

// CatalogueRow::group indexes this array, so moving or removing a group changes which rows it
// gates. Groups 4 and 5 ask the same question, but only group 5 is KeyG-only.
constexpr Group kGroups[] = {
    {4, 2, 1, 2, false},  {5, 3, 1, 3, false},  {8, 1, 1, 1, false},  {2, 1, 1, 1, false},
    {1, 1, 1, 1, false},  {1, 1, 1, 1, true},   {5, 0, 1, 0, false},  {4, 0, 1, 0, false},
    {3, 0, 1, 0, false},  {7, 0, 1, 0, false},  {6, 0, 1, 0, false},  {8, 0, 1, 4, false},
    {2, 0, 1, 4, false},  {1, 0, 1, 4, false},  {7, 10, 7, 0, false}, {7, 10, 7, 4, false},
    {14, 11, 7, 5, false},
};

// A row is admitted when its group's answer is true and every bit in needs holds for this Muxer
// and host.
struct CatalogueRow {
    // Must be below std::size(kGroups), 17, because it indexes groupAnswer without a check.
    int group;  // index into kGroups
    // An OR of Needs bits. A row with none of them depends on its group alone.
    uint8_t needs;
    // Copied into the table unchanged as the mode's info.
    VideoOutputInfo info;
};

// Frame rates in 16.16 fixed point. k25 = 0x00190000 is exactly 25.0. k2997 = 0x001DF851 is 29 +
// 0xF851/65536, about 29.97. k1498 = 0x000EFC29 is about 14.98.
constexpr Fixed k2997 = 0x001DF851, k25 = 0x00190000, k50 = 0x00320000, k5994 = 0x003BF0A3, k60 = 0x003C0000,
                k30 = 0x001E0000, k2398 = 0x0017F9DB, k24 = 0x00180000, k1498 = 0x000EFC29, k15 = 0x000F0000;

// Mode numbers follow this order: admitted rows get 1, 2, 3, … as listed, so inserting a row
// renumbers every later admitted mode. The 525 DV rows hold 480 in their ninth field and need a
// motion host. The 625 DV rows differ from the plain 625 rows only by the 1 in their tenth field.
constexpr CatalogueRow kCatalogue[] = {
    {0, kYCbCr, {32, 4, 2, 0, 2, 720, 486, 720, 486, 0, k2997, 'v210', "525i29.97 10 Bit"}},
    {0, kYCbCr, {32, 4, 2, 1, 2, 720, 486, 720, 486, 0, k2997, '2vuy', "525i29.97   8 Bit"}},
    {0, kRGB, {32, 4, 2, 3, 2, 720, 486, 720, 486, 0, k2997, 'raw ', "525i29.97  RGBA"}},
    {0, kYCbCr | kMotionHost, {32, 4, 2, 0, 2, 720, 486, 720, 480, 0, k2997, 'v210', "525i29.97-DV 10 Bit"}},
    {0, kYCbCr | kMotionHost, {32, 4, 2, 1, 2, 720, 486, 720, 480, 0, k2997, '2vuy', "525i29.97-DV   8 Bit"}},
    {0, kRGB | kMotionHost, {32, 4, 2, 3, 2, 720, 486, 720, 480, 0, k2997, 'raw ', "525i29.97-DV  RGBA"}},
    {1, kYCbCr, {33, 5, 3, 0, 3, 720, 576, 720, 576, 0, k25, 'v210', "625i25 10 Bit"}},
    {1, kYCbCr, {33, 5, 3, 1, 3, 720, 576, 720, 576, 0, k25, '2vuy', "625i25   8 Bit"}},
    {1, kRGB, {33, 5, 3, 3, 3, 720, 576, 720, 576, 0, k25, 'raw ', "625i25  RGBA"}},
    {1, kYCbCr, {33, 5, 3, 0, 3, 720, 576, 720, 576, 1, k25, 'v210', "625i25-DV 10 Bit"}},
    {1, kYCbCr, {33, 5, 3, 1, 3, 720, 576, 720, 576, 1, k25, '2vuy', "625i25-DV   8 Bit"}},
    {1, kRGB, {33, 5, 3, 3, 3, 720, 576, 720, 576, 1, k25, 'raw ', "625i25-DV  RGBA"}},
    {2, kYCbCr, {17, 8, 1, 0, 1, 1280, 720, 1280, 720, 0, k50, 'v210', "720p50 10 Bit"}},
    {2, kYCbCr, {17, 8, 1, 1, 1, 1280, 720, 1280, 720, 0, k50, '2vuy', "720p50   8 Bit"}},
    {2, kRGB, {17, 8, 1, 3, 1, 1280, 720, 1280, 720, 0, k50, 'raw ', "720p50  RGBA"}},
    {3, kYCbCr, {4, 2, 1, 0, 1, 1280, 720, 1280, 720, 0, k5994, 'v210', "720p59.94 10 Bit"}},
    {3, kYCbCr, {4, 2, 1, 1, 1, 1280, 720, 1280, 720, 0, k5994, '2vuy', "720p59.94   8 Bit"}},
    {3, kRGB, {4, 2, 1, 3, 1, 1280, 720, 1280, 720, 0, k5994, 'raw ', "720p59.94  RGBA"}},
    {4, kYCbCr, {5, 1, 1, 0, 1, 1280, 720, 1280, 720, 0, k60, 'v210', "720p60 10 Bit"}},
    {4, kYCbCr, {5, 1, 1, 1, 1, 1280, 720, 1280, 720, 0, k60, '2vuy', "720p60   8 Bit"}},
    {4, kRGB, {5, 1, 1, 3, 1, 1280, 720, 1280, 720, 0, k60, 'raw ', "720p60  RGBA"}},
    {5, kKeyGHost, {5, 1, 1, 1, 1, 1280, 720, 1280, 720, 0, k25, '2vuy', "720p25   8 Bit DVCProHD"}},
    {6, kYCbCr, {1, 5, 0, 0, 0, 1920, 1080, 1920, 1080, 0, k25, 'v210', "1080i25 10 Bit"}},
    {6, kYCbCr, {1, 5, 0, 1, 0, 1920, 1080, 1920, 1080, 0, k25, '2vuy', "1080i25   8 Bit"}},
    {6, kRGB, {1, 5, 0, 3, 0, 1920, 1080, 1920, 1080, 0, k25, 'raw ', "1080i25  RGBA"}},
    {7, kYCbCr, {2, 4, 0, 0, 0, 1920, 1080, 1920, 1080, 0, k2997, 'v210', "1080i29.97 10 Bit"}},
    {7, kYCbCr, {2, 4, 0, 1, 0, 1920, 1080, 1920, 1080, 0, k2997, '2vuy', "1080i29.97   8 Bit"}},
    {7, kRGB, {2, 4, 0, 3, 0, 1920, 1080, 1920, 1080, 0, k2997, 'raw ', "1080i29.97  RGBA"}},
    {8, kYCbCr, {3, 3, 0, 0, 0, 1920, 1080, 1920, 1080, 0, k30, 'v210', "1080i30 10 Bit"}},
    {8, kYCbCr, {3, 3, 0, 1, 0, 1920, 1080, 1920, 1080, 0, k30, '2vuy', "1080i30   8 Bit"}},
    {8, kRGB, {3, 3, 0, 3, 0, 1920, 1080, 1920, 1080, 0, k30, 'raw ', "1080i30  RGBA"}},
    {9, kYCbCr, {6, 7, 0, 0, 0, 1920, 1080, 1920, 1080, 0, k2398, 'v210', "1080psf23.98 10 Bit"}},
    {9, kYCbCr, {6, 7, 0, 1, 0, 1920, 1080, 1920, 1080, 0, k2398, '2vuy', "1080psf23.98   8 Bit"}},
    {9, kRGB, {6, 7, 0, 3, 0, 1920, 1080, 1920, 1080, 0, k2398, 'raw ', "1080psf23.98  RGBA"}},
    {10, kYCbCr, {7, 6, 0, 0, 0, 1920, 1080, 1920, 1080, 0, k24, 'v210', "1080psf24 10 Bit"}},
    {10, kYCbCr, {7, 6, 0, 1, 0, 1920, 1080, 1920, 1080, 0, k24, '2vuy', "1080psf24   8 Bit"}},
    {10, kRGB, {7, 6, 0, 3, 0, 1920, 1080, 1920, 1080, 0, k24, 'raw ', "1080psf24  RGBA"}},
    {11, kYCbCr, {18, 8, 0, 0, 4, 1920, 1080, 1920, 1080, 0, k50, 'v210', "1080p50 10 Bit"}},
    {11, kYCbCr, {18, 8, 0, 1, 4, 1920, 1080, 1920, 1080, 0, k50, '2vuy', "1080p50  8 Bit"}},
    {12, kYCbCr, {19, 2, 0, 0, 4, 1920, 1080, 1920, 1080, 0, k5994, 'v210', "1080p59.94 10 Bit"}},
    {12, kYCbCr, {19, 2, 0, 1, 4, 1920, 1080, 1920, 1080, 0, k5994, '2vuy', "1080p59.94  8 Bit"}},
    {13, kYCbCr, {20, 1, 0, 0, 4, 1920, 1080, 1920, 1080, 0, k60, 'v210', "1080p60 10 Bit"}},
    {13, kYCbCr, {20, 1, 0, 1, 4, 1920, 1080, 1920, 1080, 0, k60, '2vuy', "1080p60  8 Bit"}},
    {14, kYCbCr, {15, 7, 10, 0, 0, 2048, 1080, 2048, 1080, 0, k2398, 'v210', "1080x2Kpsf23.98 10 Bit"}},
    {14, kYCbCr, {15, 7, 10, 1, 0, 2048, 1080, 2048, 1080, 0, k2398, '2vuy', "1080x2Kpsf23.98  8 Bit"}},
    {14, kYCbCr, {16, 6, 10, 0, 0, 2048, 1080, 2048, 1080, 0, k24, 'v210', "1080x2Kpsf24 10 Bit"}},
    {14, kYCbCr, {16, 6, 10, 1, 0, 2048, 1080, 2048, 1080, 0, k24, '2vuy', "1080x2Kpsf24  8 Bit"}},
    {14, kRGB, {15, 7, 10, 7, 0, 2048, 1080, 2048, 1080, 0, k2398, 'R10k', "1080x2Kpsf23.98 10 Bit RGB"}},
    {14, kRGB, {15, 7, 10, 3, 0, 2048, 1080, 2048, 1080, 0, k2398, 'raw ', "1080x2Kpsf23.98 RGBA"}},
    {14, kRGB, {16, 6, 10, 7, 0, 2048, 1080, 2048, 1080, 0, k24, 'R10k', "1080x2Kpsf24 10 Bit RGB"}},
    {14, kRGB, {16, 6, 10, 3, 0, 2048, 1080, 2048, 1080, 0, k24, 'raw ', "1080x2Kpsf24 RGBA"}},
    {15, kYCbCr, {13, 7, 10, 0, 4, 2048, 1080, 2048, 1080, 0, k2398, 'v210', "1080x2Kp23.98 10 Bit"}},
    {15, kYCbCr, {13, 7, 10, 1, 4, 2048, 1080, 2048, 1080, 0, k2398, '2vuy', "1080x2Kp23.98  8 Bit"}},
    {15, kYCbCr, {14, 6, 10, 0, 4, 2048, 1080, 2048, 1080, 0, k24, 'v210', "1080x2Kp24 10 Bit"}},
    {15, kYCbCr, {14, 6, 10, 1, 4, 2048, 1080, 2048, 1080, 0, k24, '2vuy', "1080x2Kp24  8 Bit"}},
    {15, kRGB, {13, 7, 10, 7, 4, 2048, 1080, 2048, 1080, 0, k2398, 'R10k', "1080x2Kp23.98 10 Bit RGB"}},
    {15, kRGB, {13, 7, 10, 3, 4, 2048, 1080, 2048, 1080, 0, k2398, 'raw ', "1080x2Kp23.98 RGBA"}},
    {15, kRGB, {14, 6, 10, 7, 4, 2048, 1080, 2048, 1080, 0, k24, 'R10k', "1080x2Kp24 10 Bit RGB"}},
    {15, kRGB, {14, 6, 10, 3, 4, 2048, 1080, 2048, 1080, 0, k24, 'raw ', "1080x2Kp24 RGBA"}},
    {16, kRGB, {64, 14, 11, 7, 5, 2048, 1556, 2048, 1556, 0, k1498, 'R10k', "1556x2Kpsf14.98 10 Bit RGB"}},
    {16, kRGB, {65, 13, 11, 7, 5, 2048, 1556, 2048, 1556, 0, k15, 'R10k', "1556x2Kpsf15 10 Bit RGB"}},
    {16, kRGB, {66, 7, 11, 7, 5, 2048, 1556, 2048, 1556, 0, k2398, 'R10k', "1556x2Kpsf23.98 10 Bit RGB"}},
    {16, kRGB, {67, 6, 11, 7, 5, 2048, 1556, 2048, 1556, 0, k24, 'R10k', "1556x2Kpsf24 10 Bit RGB"}},
};
// Guards the row count, so a row added or dropped by mistake fails to build.
static_assert(std::size(kCatalogue) == 63);

}  // namespace

// Asks the Muxer about RGB and Y'CbCr output once each and about each group once, then filters the
// catalogue against those answers.
DisplayModeTable BuildDisplayModeTable(QYX::Mux::Brisa::Muxer& muxer, OSType host) {
    const bool rgb = muxer.SupportsRGBOutput(0);
    const bool ycbcr = muxer.SupportsYCbCrOutput(0);
    const bool keyG = host == 'KeyG';
    const bool motion = host == 'motn' || host == 'FXTC';

    // Zero-initialized so a skipped KeyG-only group reads as unsupported.
    bool groupAnswer[std::size(kGroups)] = {};
    for (size_t g = 0; g < std::size(kGroups); ++g) {
        const Group& group = kGroups[g];
        if (group.keyGOnly && !keyG) continue;
        // The final argument is always false for every group.
        groupAnswer[g] = muxer.IsFormatSupported(
            static_cast<MAVKFrameRate>(group.frameRate), static_cast<MAVKFrameGeometry>(group.frameGeometry),
            static_cast<MAVKFrameBufferFormat>(group.frameBufferFormat), static_cast<MAVKStandard>(group.standard),
            false);
    }

    DisplayModeTable table;
    // Counts admitted rows only, so the numbers have no gaps. For example, with Y'CbCr-only
    // output, a host that is not a motion host, and groups 0 and 1 supported, the 525i 10- and
    // 8-bit rows become modes 1 and 2. The 525i RGBA and DV rows are skipped, and "625i25 10 Bit"
    // becomes mode 3.
    int next = 1;
    for (const CatalogueRow& row : kCatalogue) {
        if (!groupAnswer[row.group]) continue;
        if ((row.needs & kYCbCr) && !ycbcr) continue;
        if ((row.needs & kRGB) && !rgb) continue;
        if ((row.needs & kMotionHost) && !motion) continue;
        // The 720p25 row needs only kKeyGHost, so for a 'KeyG' host it is admitted even without
        // Y'CbCr output. Its group 5 is asked only for that host as well.
        if ((row.needs & kKeyGHost) && !keyG) continue;
        // Each key is new, so emplace never meets an existing mode.
        table.emplace(next++, row.info);
    }
    // An empty table results when the Muxer supports no group, or no output kind that any admitted
    // row needs.
    return table;
}

}  // namespace QYX::VO::Brisa
