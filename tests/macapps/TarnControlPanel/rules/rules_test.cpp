// The shared rules, each as a table of cases over a board's capability
// record and a snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TarnControlPanel/rules/controlpanelrules.h"
#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/rules/formatnames.h"
#include "TarnControlPanel/window/windowtitle.h"
#include "classes/mavkboardfeatures.h"
#include "classes/mavksimcards.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

// The record the board scan makes of a board.
OurBoardInfo Board(MAVKBoardID id) {
    // Builds a board's record from its ID alone: CMAVKBoardScan's FillVideoAttributes fills in the
    // capability fields the rules read, such as hasVideoProcessing and inputConverterCount, so
    // every case can be tested without a card present.
    OurBoardInfo info;
    info.boardID = id;
    CMAVKBoardScan scan(false);
    scan.FillVideoAttributes(info);
    return info;
}

// The record is taken by value, so the caller's copy keeps its converters. Zeroing
// inputConverterCount lets a case compare the same board with and without an input converter.
OurBoardInfo WithoutInputConverters(OurBoardInfo board) {
    board.inputConverterCount = 0;
    return board;
}

// 1080i29.97, with 525i29.97 (which an up-converter brings in) as the
// secondary format and on input 1; input 2 at the primary.
BoardState SDInputAt1080i() {
    // inputFormat is indexed from 0, so index 0 is input 1 and index 1 is input 2. Every other
    // field keeps BoardState's default.
    BoardState s;
    s.primaryFormat = 2;
    s.secondaryFormat = 32;
    s.inputFormat[0] = 32;
    s.inputFormat[1] = 2;
    return s;
}

// The colour expected for secondary-format labels. kDarkBlue and kDarkRed come from the included
// headers.
const appkit::Color kDarkGreen = appkit::Color::calibrated(0, 0.25f, 0, 1);

// Names come from bounded tables. Format 21 already has no video name, and 16 has no frame-buffer
// name, so the frame-buffer table is the shorter one. Negatives, values past the end, and values
// outside int32 range such as 0xFFFFFFFF and INT64_MIN must all give an empty string.
TEST(ControlPanelRules, FormatNamesAreBoundedLookUps) {
    struct Case {
        int64_t format;
        const char* video;
        const char* frameBuffer;
    };
    const Case cases[] = {
        {0, "No Video", "YUV-10b"}, {2, "1080i29.97", "ARGB"},   {7, "1080sf24", "RGB-10b"},
        {16, "2K1080sf24", ""},     {20, "1080p60", ""},          {21, "", ""},
        {33, "625i25", ""},         {67, "2K1556sf24", ""},       {68, "", ""},
        {-1, "", ""},               {0xFFFFFFFF, "", ""},         {INT64_MIN, "", ""},
    };
    // Streaming the format number names the failing row in gtest's output.
    for (const Case& c : cases) {
        EXPECT_EQ(VideoFormatName(c.format), c.video) << c.format;
        EXPECT_EQ(FrameBufferFormatName(c.format), c.frameBuffer) << c.format;
    }
    // Frame-buffer formats 4 and 7 share one name, "RGB-10b".
    EXPECT_EQ(FrameBufferFormatName(4), FrameBufferFormatName(7));
}

// Formats 21, 34, 68 and -1 have no geometry and give 0 by 0. geometrySize must match
// widthOfFormat and heightOfFormat as floats.
TEST(ControlPanelRules, GeometryDualLinkAndPanFormats) {
    struct Size {
        int32_t format;
        int width;
        int height;
    };
    for (const Size& s : {Size{1, 1920, 1080}, Size{4, 1280, 720}, Size{13, 2048, 1080}, Size{17, 1280, 720},
                          Size{20, 1920, 1080}, Size{21, 0, 0}, Size{32, 720, 486}, Size{33, 720, 576},
                          Size{34, 0, 0}, Size{64, 2048, 1556}, Size{68, 0, 0}, Size{-1, 0, 0}}) {
        EXPECT_EQ(widthOfFormat(s.format), s.width) << s.format;
        EXPECT_EQ(heightOfFormat(s.format), s.height) << s.format;
        EXPECT_EQ(geometrySize(s.format), (appkit::Size{float(s.width), float(s.height)})) << s.format;
    }
    // The dual-link 372 pairing maps 19 to 2 and 1 to 18, and gives 0 for 4, which has no partner.
    // A format is not compatible with itself, even one that has a partner.
    EXPECT_EQ(getPairedFormatDualLink372(19), 2);
    EXPECT_EQ(getPairedFormatDualLink372(1), 18);
    EXPECT_EQ(getPairedFormatDualLink372(4), 0);
    EXPECT_TRUE(isFormatDualLink372(20));
    EXPECT_FALSE(isFormatDualLink372(3));
    EXPECT_TRUE(isCompatibleDualLink372(18, 1));
    EXPECT_FALSE(isCompatibleDualLink372(18, 18));

    // With twoK false, the format passes through unchanged. Mode 1 also passes through. Mode 3
    // maps 67, 16 and 66 to 6 but leaves 14 as it is, and mode 2 maps 67 to 16 and both 66 and 15
    // to 15.
    struct Pan {
        bool twoK;
        int32_t format;
        int32_t mode;
        int32_t out;
    };
    for (const Pan& p : {Pan{true, 67, 3, 6}, Pan{true, 16, 3, 6}, Pan{true, 66, 3, 6}, Pan{true, 67, 2, 16},
                         Pan{true, 66, 2, 15}, Pan{true, 15, 2, 15}, Pan{true, 67, 1, 67}, Pan{true, 14, 3, 14},
                         Pan{false, 67, 3, 67}}) {
        EXPECT_EQ(getPanModeFormat(p.twoK, p.format, p.mode), p.out) << p.format << " mode " << p.mode;
    }
}

// A pair's answer depends on the board. For example, secondary 3 with primary 5 is refused on
// TARN2 but allowed on VORN2. Two zero formats are allowed, and an unknown primary such as 99 is
// refused.
TEST(ControlPanelRules, SecondaryFormatsAndConvertibility) {
    struct Pair {
        uint32_t board;
        int32_t secondary;
        int32_t primary;
        bool allowed;
    };
    const Pair pairs[] = {
        {BOARD_ID_TARN2, 4, 32, true},   {BOARD_ID_TARN2, 2, 32, true},   {BOARD_ID_TARN2, 17, 32, false},
        {BOARD_ID_TARN2, 5, 5, true},    {BOARD_ID_TARN2, 3, 5, false},   {BOARD_ID_VORN2, 3, 5, true},
        {BOARD_ID_TARN2, 2, 4, false},   {BOARD_ID_VORN2, 2, 4, true},    {BOARD_ID_VORN2, 4, 2, true},
        {BOARD_ID_VORN2, 1, 17, true},   {BOARD_ID_VORN2, 17, 1, true},   {BOARD_ID_VORN2, 5, 3, true},
        {BOARD_ID_TARN2, 33, 1, true},   {BOARD_ID_TARN2, 32, 6, true},   {BOARD_ID_TARN2, 33, 6, false},
        {BOARD_ID_VORN2, 32, 7, false},  {BOARD_ID_TARN2, 0, 0, true},    {BOARD_ID_TARN2, 32, 99, false},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(testSecondaryFormat(p.board, p.secondary, p.primary), p.allowed)
            << std::hex << p.board << std::dec << " " << p.secondary << " with " << p.primary;
    }

    // canConvertFormat reads the whole scanned record, and direction matters: TARNNOX converts 2
    // to 32 but not 32 to 2. Converting a format to itself, 2 to 2, is allowed.
    struct Convert {
        MAVKBoardID board;
        int32_t from;
        int32_t to;
        bool can;
    };
    const Convert converts[] = {
        {BOARD_ID_TARN2, 32, 2, true},    {BOARD_ID_TARNNOX, 32, 2, false}, {BOARD_ID_TARNNOX, 2, 32, true},
        {BOARD_ID_TARN2, 2, 32, true},    {BOARD_ID_TARN2, 32, 17, false},  {BOARD_ID_TARN2, 2, 2, true},
        {BOARD_ID_VORN2, 4, 2, true},     {BOARD_ID_TARN2, 4, 2, false},
    };
    for (const Convert& c : converts) {
        EXPECT_EQ(canConvertFormat(Board(c.board), c.from, c.to), c.can)
            << std::hex << c.board << std::dec << " " << c.from << " to " << c.to;
    }
}

// With input 1 at 525i29.97 and input 2 at the primary, index 0 is captioned as secondary and
// index 1 as primary. Index 2 (dual link) and the out-of-range indices 7 and -1 all caption input
// 1. Without input converters, a secondary match becomes a mismatch.
TEST(ControlPanelRules, InputAndReferenceCaptions) {
    const OurBoardInfo tarn2 = Board(BOARD_ID_TARN2);
    const OurBoardInfo noInputConverters = WithoutInputConverters(tarn2);
    BoardState s = SDInputAt1080i();
    s.referenceFormat = 17;
    struct Case {
        const OurBoardInfo* board;
        int32_t index;
        FormatCaption caption;
    };
    const Case cases[] = {
        {&tarn2, 0, {"525i29.97", kFormatTypeSecondary}},
        {&tarn2, 1, {"1080i29.97", kFormatTypePrimary}},
        {&tarn2, 2, {"525i29.97", kFormatTypeSecondary}},  // dual link, on input 1
        {&tarn2, 7, {"525i29.97", kFormatTypeSecondary}},
        {&tarn2, -1, {"525i29.97", kFormatTypeSecondary}},
        {&noInputConverters, 0, {"525i29.97", kFormatTypeMismatch}},
    };
    for (const Case& c : cases) EXPECT_EQ(getInputVideoFormatString(*c.board, s, c.index), c.caption) << c.index;

    // With secondary and input 1 both 0, the two formats are equal but the caption is still "No
    // Video" as a mismatch, because 0 never counts as a secondary. Format 4000 lies beyond the
    // name table, so it gives an empty name and a mismatch.
    BoardState noSecondary = s;
    noSecondary.secondaryFormat = 0;
    noSecondary.inputFormat[0] = 0;
    EXPECT_EQ(getInputVideoFormatString(tarn2, noSecondary, 0), (FormatCaption{"No Video", kFormatTypeMismatch}));
    BoardState outOfTable = s;
    outOfTable.inputFormat[0] = 4000;
    EXPECT_EQ(getInputVideoFormatString(tarn2, outOfTable, 0), (FormatCaption{"", kFormatTypeMismatch}));

    // The reference caption is primary when referenceFormat equals the primary. It is secondary
    // when it equals the secondary, but only on a board with input converters. Anything else, such
    // as 17 ("720p50") or 0, is a mismatch.
    struct Reference {
        int32_t format;
        const OurBoardInfo* board;
        FormatCaption caption;
    };
    const Reference references[] = {
        {2, &tarn2, {"1080i29.97", kFormatTypePrimary}},
        {32, &tarn2, {"525i29.97", kFormatTypeSecondary}},
        {32, &noInputConverters, {"525i29.97", kFormatTypeMismatch}},
        {17, &tarn2, {"720p50", kFormatTypeMismatch}},
        {0, &tarn2, {"No Video", kFormatTypeMismatch}},
    };
    for (const Reference& r : references) {
        BoardState withReference = s;
        withReference.referenceFormat = r.format;
        EXPECT_EQ(getGenlockFormatString(*r.board, withReference), r.caption) << r.format;
    }
    // A secondary of 0 never makes "No Video" a converted reference.
    EXPECT_EQ(getGenlockFormatString(tarn2, noSecondary).type, kFormatTypeMismatch);

    // A mismatch caption is drawn in the 10-point system font in kDarkRed. Primary and pan-mode
    // labels are dark blue, secondary labels are dark green, and an unknown type such as 7 falls
    // back to dark red.
    EXPECT_EQ(AttributedCaption({"720p50", kFormatTypeMismatch}).attributesAt(0),
              appkit::TextAttributes::systemFont(10, kDarkRed));
    EXPECT_EQ(FormatLabelAttributes(kFormatTypePrimary).foregroundColor, kDarkBlue);
    EXPECT_EQ(FormatLabelAttributes(kFormatTypeSecondary).foregroundColor, kDarkGreen);
    EXPECT_EQ(FormatLabelAttributes(kFormatTypePanMode).foregroundColor, kDarkBlue);
    EXPECT_EQ(FormatLabelAttributes(7).foregroundColor, kDarkRed);
}

// The card's one converter works on the selected input only while it
// captures that input at the secondary format; otherwise on the outputs.
TEST(ControlPanelRules, TheConverterWorksOnTheInputOnlyWhileCapturingItAtTheSecondary) {
    // In capture mode the unchanged base case is expected to convert, so the default inputSelect
    // picks input 1, which is at the secondary. Each other case breaks exactly one condition.
    const OurBoardInfo tarn2 = Board(BOARD_ID_TARN2);
    const OurBoardInfo noInputConverters = WithoutInputConverters(tarn2);
    BoardState base = SDInputAt1080i();
    base.boardMode = MAVK_MODE_CAPTURE;
    struct Case {
        const char* what;
        const OurBoardInfo* board;
        void (*change)(BoardState&);
        bool converts;
    };
    const Case cases[] = {
        {"capturing input 1 at the secondary", &tarn2, [](BoardState&) {}, true},
        {"playing out", &tarn2, [](BoardState& s) { s.boardMode = MAVK_MODE_DISPLAY; }, false},
        {"capturing input 2 at the primary", &tarn2, [](BoardState& s) { s.inputSelect = 1; }, false},
        {"capturing dual link", &tarn2, [](BoardState& s) { s.inputSelect = MAVK_INPUT_SELECT_DUAL_LINK; }, false},
        {"an input select out of range", &tarn2, [](BoardState& s) { s.inputSelect = -1; }, false},
        {"no secondary format", &tarn2, [](BoardState& s) { s.secondaryFormat = 0; }, false},
        {"a board without input converters", &noInputConverters, [](BoardState&) {}, false},
    };
    // Each case copies the base before its lambda changes it, so no change leaks into the next
    // case. The lambdas capture nothing, so they convert to the function-pointer field.
    for (const Case& c : cases) {
        BoardState s = base;
        c.change(s);
        EXPECT_EQ(convertsSelectedInput(*c.board, s), c.converts) << c.what;
    }
}

// outputFormatSelect[2] picks the caption's type: 0 gives primary, and 1 or 2 give secondary.
// Composite is named NTSC or PAL only when the followed format is 32 or 33. Select 2, or an HD
// format, gives plain "Composite". analogOutType 1 to 4 name the component kinds, and 5 or -1 give
// an empty name.
TEST(ControlPanelRules, AnalogOutputCaption) {
    struct Case {
        int32_t select;
        int32_t type;
        int32_t primary;
        int32_t secondary;
        FormatCaption caption;
    };
    const Case cases[] = {
        {0, 0, 32, 2, {"NTSC Composite", kFormatTypePrimary}},
        {0, 0, 33, 1, {"PAL Composite", kFormatTypePrimary}},
        {1, 0, 2, 32, {"NTSC Composite", kFormatTypeSecondary}},
        {2, 0, 32, 1, {"Composite", kFormatTypeSecondary}},
        {0, 0, 2, 32, {"Composite", kFormatTypePrimary}},
        {0, 1, 2, 0, {"Comp SMPTE/EBU", kFormatTypePrimary}},
        {0, 2, 2, 0, {"Comp Betacam", kFormatTypePrimary}},
        {0, 3, 2, 0, {"Comp RGB", kFormatTypePrimary}},
        {1, 4, 2, 0, {"Comp RGB-HV", kFormatTypeSecondary}},
        {0, 5, 2, 0, {"", kFormatTypePrimary}},
        {0, -1, 2, 0, {"", kFormatTypePrimary}},
    };
    for (const Case& c : cases) {
        BoardState s;
        s.outputFormatSelect[2] = c.select;
        s.analogOutType = c.type;
        s.primaryFormat = c.primary;
        s.secondaryFormat = c.secondary;
        EXPECT_EQ(getAnalogOutStatusString(s), c.caption) << c.select << " " << c.type;
    }
}

// Locking is not symmetric. For example, primary 17 locks to 33 but 33 does not lock to 17, and 5
// locks to 9 but 9 does not lock to 5. Equal formats such as 19, 64, 21 and 0 are refused. With
// the first argument false, even the pair 2, 2 is refused.
TEST(ControlPanelRules, GenlockLocksAndCaptions) {
    struct Lock {
        int32_t primary;
        int32_t format;
        bool locks;
    };
    const Lock locks[] = {
        {17, 33, true}, {17, 10, true}, {17, 32, false}, {33, 1, true},  {33, 17, false}, {4, 8, true},
        {32, 2, true},  {32, 4, false}, {5, 9, true},    {1, 33, true},  {10, 1, true},   {2, 32, true},
        {8, 2, true},   {3, 9, true},   {9, 5, false},   {6, 13, true},  {66, 11, true},  {15, 7, false},
        {7, 14, true},  {67, 12, true}, {16, 6, false},  {18, 1, true},  {19, 2, true},   {19, 19, false},
        {20, 3, true},  {0, 0, false},  {64, 64, false}, {21, 21, false},
    };
    for (const Lock& l : locks) {
        EXPECT_EQ(isGenlockInputOK(true, l.primary, l.format), l.locks) << l.primary << " " << l.format;
    }
    EXPECT_FALSE(isGenlockInputOK(false, 2, 2));

    // The reference equals the primary and input 1 is at 32, and both lock to primary 2, so
    // sources 0 and 1 are captioned primary. Input 2 at 4 does not lock, so it is a mismatch.
    // Source names depend on the board, sources 4 and -1 get an empty mismatch, and the no-card
    // state shows "Freerun" as a mismatch.
    BoardState s;
    s.primaryFormat = 2;
    s.referenceFormat = 2;
    s.inputFormat[0] = 32;
    s.inputFormat[1] = 4;
    struct Caption {
        uint32_t board;
        int32_t source;
        FormatCaption caption;
    };
    const Caption captions[] = {
        {BOARD_ID_TARN2, 0, {"Ref In", kFormatTypePrimary}},
        {BOARD_ID_TARN2, 1, {"SDI In 1", kFormatTypePrimary}},
        {BOARD_ID_TARN2, 2, {"SDI In 2", kFormatTypeMismatch}},
        {BOARD_ID_TARN2, 3, {"Freerun", kFormatTypePrimary}},
        {BOARD_ID_TARNMIRA, 1, {"Video In", kFormatTypePrimary}},
        {BOARD_ID_TARNNOX, 2, {"Video In", kFormatTypeMismatch}},
        {BOARD_ID_VORN2, 2, {"SDI In 2", kFormatTypeMismatch}},
        {BOARD_ID_TARN2, 4, {"", kFormatTypeMismatch}},
        {BOARD_ID_TARN2, -1, {"", kFormatTypeMismatch}},
    };
    for (const Caption& c : captions) {
        EXPECT_EQ(getGenlockStatusString(c.board, true, s, c.source), c.caption) << c.source;
    }
    EXPECT_EQ(getGenlockStatusString(BOARD_ID_NOT_FOUND, false, NoCardBoardState(), 3),
              (FormatCaption{"Freerun", kFormatTypeMismatch}));
}

// These asserts stop the test if the scanned records lack the capability the cases below depend
// on. They stop rather than report every case as wrong.
TEST(ControlPanelRules, KeyerWarningsInTheirOrder) {
    const OurBoardInfo vorn2 = Board(BOARD_ID_VORN2);
    const OurBoardInfo nox = Board(BOARD_ID_TARNNOX);
    const OurBoardInfo tarn2 = Board(BOARD_ID_TARN2);
    ASSERT_TRUE(vorn2.hasVideoProcessing);
    ASSERT_TRUE(nox.hasVideoProcessing);
    ASSERT_FALSE(tarn2.hasVideoProcessing);

    // A set-up that keys: mode 1 over a matte, ARGB foreground, test-pattern output.
    BoardState keying;
    keying.primaryFormat = 2;
    keying.inputFormat[0] = 2;
    const DSKWarningInputs working{1, MAVK_FBF_ARGB, MAVK_FBF_8BIT_YCBCR, 4};

    // Cases run in order of precedence, so the first failing condition supplies the message. For
    // example, dual-link primary 19 in board mode 1 reports dual link, not capture mode, and
    // capture mode is reported before desktop mode.
    struct Case {
        const char* what;
        const OurBoardInfo* board;
        DSKWarningInputs inputs;
        void (*change)(BoardState&);
        const char* message;
        DSKState state;
    };
    const auto same = [](BoardState&) {};
    // Background modes 2 and 4 read the selected input and warn when it is not at the primary.
    // Dual-link select reads input 1, and an input at the secondary also counts. Mode 3 ignores a
    // dead input. Mode 5 warns only for an RGB background frame buffer. A Nox warns for an HD
    // primary but not for 33.
    const Case cases[] = {
        {"working", &vorn2, working, same, "", kDSKWorking},
        {"keyer off", &vorn2, {0, MAVK_FBF_ARGB, 1, 4}, same, "", kDSKNotKeying},
        {"no keyer", &tarn2, working, same, "", kDSKNotKeying},
        {"dual link first", &vorn2, {1, 1, 1, 0}, [](BoardState& s) { s.primaryFormat = 19, s.boardMode = 1; },
         "Keyer does not support this dual-link format", kDSKWarning},
        {"capture before desktop", &vorn2, {1, 1, 1, 0}, [](BoardState& s) { s.boardMode = 1; },
         "Board is in capture mode", kDSKNotKeying},
        {"desktop", &vorn2, {1, 1, 1, 0}, same, "Board is in Macintosh Desktop mode", kDSKWarning},
        {"desktop taken by an application", &vorn2, {1, 1, 1, 0}, [](BoardState& s) { s.qtApp = 'TVTV'; },
         "Foreground video does not have alpha channel", kDSKWarning},
        {"10-bit RGB has no alpha", &vorn2, {1, MAVK_FBF_10BIT_RGB, 1, 4}, same,
         "Foreground video does not have alpha channel", kDSKWarning},
        {"background input without signal", &vorn2, {2, MAVK_FBF_RGBA, 1, 4},
         [](BoardState& s) { s.inputFormat[0] = 0; }, "Background video input is bad", kDSKWarning},
        {"background input 2", &vorn2, {4, MAVK_FBF_ABGR, 1, 4},
         [](BoardState& s) { s.inputSelect = 1, s.inputFormat[1] = 4; }, "Background video input is bad",
         kDSKWarning},
        {"background dual link reads input 1", &vorn2, {4, MAVK_FBF_ABGR, 1, 4},
         [](BoardState& s) { s.inputSelect = 2, s.inputFormat[1] = 4; }, "", kDSKWorking},
        {"background through the input converter", &vorn2, {2, MAVK_FBF_ARGB, 1, 4},
         [](BoardState& s) { s.secondaryFormat = 32, s.inputFormat[0] = 32; }, "", kDSKWorking},
        {"an input is no background over a matte", &vorn2, {3, MAVK_FBF_ARGB, 1, 4},
         [](BoardState& s) { s.inputFormat[0] = 0; }, "", kDSKWorking},
        {"RGB over RGB", &vorn2, {5, MAVK_FBF_ARGB, MAVK_FBF_RGBA, 4}, same, "Background frame buffer format is RGB",
         kDSKWarning},
        {"RGB over YUV", &vorn2, {5, MAVK_FBF_ARGB, MAVK_FBF_10BIT_YCBCR, 4}, same, "", kDSKWorking},
        {"HD on a Nox", &nox, working, same, "Foreground video is HD", kDSKWarning},
        {"SD on a Nox", &nox, working, [](BoardState& s) { s.primaryFormat = 33, s.inputFormat[0] = 33; }, "",
         kDSKWorking},
    };
    // Both message and state are checked, because capture mode gives a message while the state is
    // still kDSKNotKeying.
    for (const Case& c : cases) {
        BoardState s = keying;
        c.change(s);
        const DSKWarning warning = getDSKWarningMessage(*c.board, c.inputs, s);
        EXPECT_EQ(warning.message, c.message) << c.what;
        EXPECT_EQ(warning.state, c.state) << c.what;
    }
}

// Across -1 to 17, only ARGB, RGBA and ABGR count as RGB or as having alpha, so 10-bit RGB is not
// RGB under this rule.
TEST(ControlPanelRules, AlphaAndRGBFrameBufferFormats) {
    for (int32_t format = -1; format <= 17; ++format) {
        const bool rgbWithAlpha = format == MAVK_FBF_ARGB || format == MAVK_FBF_RGBA || format == MAVK_FBF_ABGR;
        EXPECT_EQ(frameBufferFormatIsRGB(format), rgbWithAlpha) << format;
        EXPECT_EQ(frameBufferFormatHasAlpha(format), rgbWithAlpha) << format;
    }
}

// From 0 to 69, only formats 15, 16, 66 and 67 are valid for pan mode. Mode 2's window is 2048 by
// 1080, mode 3's is 1920 by 1080, and any other mode has none. ValidPanMode turns every mode
// except 2 and 3 into 0.
TEST(ControlPanelRules, PanValidityGeometryAndConstraint) {
    for (int32_t format = 0; format < 70; ++format) {
        EXPECT_EQ(isValidPanModeFormat(format), format == 15 || format == 16 || format == 66 || format == 67)
            << format;
    }
    EXPECT_EQ(panGeometrySize(2), (appkit::Size{2048, 1080}));
    EXPECT_EQ(panGeometrySize(3), (appkit::Size{1920, 1080}));
    EXPECT_EQ(panGeometrySize(1), (appkit::Size{0, 0}));
    for (int32_t mode : {-1, 0, 1, 2, 3, 4}) EXPECT_EQ(ValidPanMode(mode), mode == 2 || mode == 3 ? mode : 0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        appkit::Point offset;
        int32_t format;
        int32_t mode;
        appkit::Point constrained;
    };
    // Format 67 is 2048 by 1556. In mode 3 the offset is clamped to x between 0 and 128 and y
    // between 0 and 476, so 500,500 becomes 128,476. Mode 2's full-width window forces x to 0, and
    // format 16 leaves no vertical room. NaN becomes 0,0, and format 0 gives 0,0. Mode 0 allows
    // the whole frame, so 3000,3000 becomes 2048,1556.
    const Case cases[] = {
        {{64, 238}, 67, 3, {64, 238}},     {{-5, -1}, 67, 3, {0, 0}},         {{500, 500}, 67, 3, {128, 476}},
        {{64, 238}, 67, 2, {0, 238}},      {{64, 238}, 16, 3, {64, 0}},       {{128, 0}, 16, 3, {128, 0}},
        {{nan, nan}, 67, 3, {0, 0}},       {{1e30f, -1e30f}, 67, 3, {128, 0}}, {{10, 10}, 0, 3, {0, 0}},
        {{10, 10}, 67, 0, {10, 10}},       {{3000, 3000}, 67, 0, {2048, 1556}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(constrainPanModeOffset(c.offset, c.format, c.mode), c.constrained)
            << c.offset.x << "," << c.offset.y << " in " << c.format << " mode " << c.mode;
    }
    // The centre of a 2K1556 frame in mode 3 is the stored default.
    const appkit::Size frame = geometrySize(67);
    const appkit::Size window = panGeometrySize(3);
    EXPECT_EQ(constrainPanModeOffset({(frame.width - window.width) * 0.5f, (frame.height - window.height) * 0.5f},
                                     67, 3),
              (appkit::Point{64, 238}));
}

// The second argument changes the name only for Mira, Nox and VORN2. An unknown ID such as
// 0xFFFFFFFF falls back to "TARN".
TEST(ControlPanelRules, WindowTitleNames) {
    struct Case {
        uint32_t board;
        const char* name;
        const char* pcieName;
    };
    const Case cases[] = {
        {BOARD_ID_PAVON, "PAVON", "PAVON"},
        {BOARD_ID_TARN_SD, "TARN SD", "TARN SD"},
        {BOARD_ID_VORN_HD_JX, "THD11", "THD11"},
        {BOARD_ID_TARNQ_JX, "TARN Q JX", "TARN Q JX"},
        {BOARD_ID_VORN_SD_JX, "TSD11", "TSD11"},
        {BOARD_ID_TARN_HD, "TARN HD", "TARN HD"},
        {BOARD_ID_TARN_HD2, "TARN HD2", "TARN HD2"},
        {BOARD_ID_VORN_SD22_JX, "TSD22", "TSD22"},
        {BOARD_ID_VORN_SD, "VORN SD", "VORN SD"},
        {BOARD_ID_VORN_HD, "VORN HD", "VORN HD"},
        {BOARD_ID_TARNQ, "TARN Q", "TARN Q"},
        {BOARD_ID_VORN_HD22, "VORN HD22", "VORN HD22"},
        {BOARD_ID_VORN_SD22, "VORN SD22", "VORN SD22"},
        {BOARD_ID_PAVON2, "PAVON2", "PAVON2"},
        {BOARD_ID_VORN_HD22_JX, "VORN THD22JX", "VORN THD22JX"},
        {BOARD_ID_PAVON2_JX, "PAVON2 JX", "PAVON2 JX"},
        {BOARD_ID_TARN2, "TARN 2", "TARN 2"},
        {BOARD_ID_VORNLARK, "TARN", "TARN"},
        {BOARD_ID_VORNLARK2, "TARN", "TARN"},
        {BOARD_ID_TARNMIRA, "TARN Mira", "TARN Mirel"},
        {BOARD_ID_TARNNOX, "TARN Nox", "TARN Noxel"},
        {BOARD_ID_VORN2, "TARN 3 (PCI-X)", "TARN 3"},
        {BOARD_ID_TARNX, "TARN", "TARN"},
        {BOARD_ID_VORNX, "TARN", "TARN"},
        {0xFFFFFFFF, "TARN", "TARN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowTitleName(c.board, false), c.name) << std::hex << c.board;
        EXPECT_EQ(WindowTitleName(c.board, true), c.pcieName) << std::hex << c.board;
    }
    // Every board of the suite is in the table above.
    EXPECT_EQ(MAVKSimBoardIDs().size() + 1, std::size(cases));
}

}  // namespace
