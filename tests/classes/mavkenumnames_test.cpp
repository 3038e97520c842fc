/*
 * Checks the enum-to-text functions and the video format table against expected tables kept in the
 * test. Each small enumeration is probed with every value below 300 plus four values at the top of
 * the 32-bit range, and each probe must give either the listed text or that function's fallback.
 * Board IDs add their own large values as probes, and board display names are checked by whether
 * the output string gets overwritten. Video formats are checked for their enumerator text and for
 * the display string, standard, geometry, frame rate and dual-link flag each format carries.
 */
#include "classes/mavkenumnames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

// One expected pair: an enumerator's numeric value and the exact text its naming function must
// return for it.
struct Listed {
    uint32_t value;
    const char* text;
};

// A board ID with the text MAVKBoardIDString must give and the display name GetMAVKBoardString
// must write; the display names keep their trailing space.
struct BoardName {
    uint32_t id;
    const char* enumText;
    const char* displayName;
};

// Every fact the format table holds for one video format. standard, geometry and rate are raw
// values of the matching enumerations: format 1 has standard 0, geometry 0 and rate 5, which
// kStandardTexts, kGeometryTexts and kFrameRateTexts list as 1080, 1920x1080 and 2500. dualLink is
// nonzero only where MAVKVideoFormatIsSmpte372 must be true.
struct FormatFacts {
    uint32_t value;
    const char* enumText;  // nullptr: a member without enumerator text
    const char* displayText;
    // Must equal strlen of displayText, trailing spaces included, so the 1080i 50.00 entry with
    // its three trailing spaces has 18.
    size_t length;
    uint32_t standard;
    uint32_t geometry;
    uint32_t rate;
    uint32_t dualLink;
};

// The published tables, as written.
constexpr BoardName kBoardNames[] = {
    {0x00000000, "BOARD_ID_PAVON", "OEM PAVON "},
    {0x10111900, "BOARD_ID_TARN_SD", "TarnSD "},
    {0x10113800, "BOARD_ID_VORN_HD_JX", "OEM HD JX "},
    {0x10113801, "BOARD_ID_TARNQ_JX", "OEM HD JX -Q "},
    {0x10114400, "BOARD_ID_VORN_SD_JX", "OEM SD JX "},
    {0x10120900, "BOARD_ID_TARN_HD", "TarnHD "},
    {0x10120901, "BOARD_ID_TARN_HD2", "TarnHD2 "},
    {0x10128600, "BOARD_ID_VORN_SD22_JX", "OEM SD22 JX "},
    {0x10133700, "BOARD_ID_VORN_SD", "OEM SD "},
    {0x10133900, "BOARD_ID_VORN_HD", "OEM HD "},
    {0x10133901, "BOARD_ID_TARNQ", "OEM HD -Q "},
    {0x10148300, "BOARD_ID_VORN_HD22", "OEM HD22 "},
    {0x10152100, "BOARD_ID_VORN_SD22", "OEM SD22 "},
    {0x10156100, "BOARD_ID_PAVON2", "OEM PAVON2 "},
    {0x10160100, "BOARD_ID_VORN_HD22_JX", "OEM HD22 JX "},
    {0x10160200, "BOARD_ID_PAVON2_JX", "OEM PAVON2 JX "},
    {0x10174700, "BOARD_ID_TARN2", "TARN2 "},
    {0x10182800, "BOARD_ID_VORNLARK", "OEM Lark "},
    {0x10182801, "BOARD_ID_VORNLARK2", "OEM Lark2 "},
    {0x10183400, "BOARD_ID_TARNMIRA", "TARN Mira "},
    {0x10184500, "BOARD_ID_TARNNOX", "TARN Nox "},
    {0x10196500, "BOARD_ID_VORN2", "TARN 3 "},
    {0x10203000, "BOARD_ID_TARNX", "TARNX "},
    {0x10212300, "BOARD_ID_VORNX", "VORNX "},
};
// The values are single bits from 1 to 32, so any other value, including a combination such as 3,
// must get the fallback.
constexpr Listed kBoardTypeTexts[] = {
    {1, "BOARDTYPE_PAVON"},
    {2, "BOARDTYPE_TSD"},
    {4, "BOARDTYPE_THD"},
    {8, "BOARDTYPE_ZEBTARN"},
    {16, "BOARDTYPE_TARN2"},
    {32, "BOARDTYPE_TARNX"},
};
constexpr Listed kStandardTexts[] = {
    {0, "MAVK_STANDARD_1080"},
    {1, "MAVK_STANDARD_720"},
    {2, "MAVK_STANDARD_525"},
    {3, "MAVK_STANDARD_625"},
    {4, "MAVK_STANDARD_1080p"},
    {5, "MAVK_STANDARD_2K"},
};
// There is no entry for 4 or 5, so both must get the fallback, as UnnamedMembersGetTheFallback
// also checks directly.
constexpr Listed kGeometryTexts[] = {
    {0, "MAVK_FG_1920x1080"},
    {1, "MAVK_FG_1280x720"},
    {2, "MAVK_FG_720x486"},
    {3, "MAVK_FG_720x576"},
    {6, "MAVK_FG_720x508"},
    {7, "MAVK_FG_720x598"},
    {8, "MAVK_FG_1920x1112"},
    {9, "MAVK_FG_1280x740"},
    {10, "MAVK_FG_2048x1080"},
    {11, "MAVK_FG_2048x1556"},
};
constexpr Listed kFrameRateTexts[] = {
    {1, "MAVK_FRAMERATE_6000"},
    {2, "MAVK_FRAMERATE_5994"},
    {3, "MAVK_FRAMERATE_3000"},
    {4, "MAVK_FRAMERATE_2997"},
    {5, "MAVK_FRAMERATE_2500"},
    {6, "MAVK_FRAMERATE_2400"},
    {7, "MAVK_FRAMERATE_2398"},
    {13, "MAVK_FRAMERATE_1500"},
    {14, "MAVK_FRAMERATE_1498"},
};
constexpr Listed kFrameBufferFormatTexts[] = {
    {0, "MAVK_FBF_10BIT_YCBCR"},
    {1, "MAVK_FBF_8BIT_YCBCR"},
    {2, "MAVK_FBF_ARGB"},
    {3, "MAVK_FBF_RGBA"},
    {4, "MAVK_FBF_10BIT_RGB"},
    {5, "MAVK_FBF_8BIT_YCBCR_YUY2"},
    {6, "MAVK_FBF_ABGR"},
    {7, "MAVK_FBF_10BIT_DPX"},
    {8, "MAVK_FBF_10BIT_YCBCR_DPX"},
    {9, "MAVK_FBF_8BIT_DVCPRO"},
    {10, "MAVK_FBF_8BIT_QREZ"},
    {11, "MAVK_FBF_8BIT_HDV"},
    {12, "MAVK_FBF_24BIT_RGB"},
    {13, "MAVK_FBF_24BIT_BGR"},
    {14, "MAVK_FBF_10BIT_YCBCRA"},
    {15, "MAVK_FBF_10BIT_DPX_LITTLEENDIAN"},
};
// Values run 1–21, 32–35 and 64–67. Any value not listed must behave like the empty entry built in
// EverySlotCarriesItsFactsAndEmptySlotsCarryNone, and entry 35 has exactly those facts.
constexpr FormatFacts kFormats[] = {
    {1, "MAVK_FORMAT_1080i_5000", "1080i 50.00 Hz.   ", 18, 0, 0, 5, 0},
    {2, "MAVK_FORMAT_1080i_5994", "1080i 59.94 Hz.   ", 18, 0, 0, 4, 0},
    {3, "MAVK_FORMAT_1080i_6000", "1080i 60.00 Hz.   ", 18, 0, 0, 3, 0},
    {4, "MAVK_FORMAT_720p_5994", "720p 59.94 Hz.    ", 18, 1, 1, 2, 0},
    {5, "MAVK_FORMAT_720p_6000", "720p 60.00 Hz.    ", 18, 1, 1, 1, 0},
    {6, "MAVK_FORMAT_1080psf_2398", "1080p sf 23.98 Hz.", 18, 0, 0, 7, 0},
    {7, "MAVK_FORMAT_1080psf_2400", "1080p sf 24.00 Hz.", 18, 0, 0, 6, 0},
    {8, "MAVK_FORMAT_1080p_2997", "1080p 29.97 Hz.   ", 18, 4, 0, 4, 0},
    {9, "MAVK_FORMAT_1080p_3000", "1080p 30.00 Hz.   ", 18, 4, 0, 3, 0},
    {10, "MAVK_FORMAT_1080p_2500", "1080p 25.00 Hz.   ", 18, 4, 0, 5, 0},
    {11, "MAVK_FORMAT_1080p_2398", "1080p 23.98 Hz.   ", 18, 4, 0, 7, 0},
    {12, "MAVK_FORMAT_1080p_2400", "1080p 24.00 Hz.   ", 18, 4, 0, 6, 0},
    {13, "MAVK_FORMAT_1080p_2K_2398", "1080p 2K 23.98 Hz.   ", 21, 4, 10, 7, 0},
    {14, "MAVK_FORMAT_1080p_2K_2400", "1080p 2K 24.00 Hz.   ", 21, 4, 10, 6, 0},
    {15, "MAVK_FORMAT_1080psf_2K_2398", "1080psf 2K 23.98 Hz.   ", 23, 0, 10, 7, 0},
    {16, "MAVK_FORMAT_1080psf_2K_2400", "1080psf 2K 24.00 Hz.   ", 23, 0, 10, 6, 0},
    {17, nullptr, "720p 50 Hz.", 11, 1, 1, 8, 0},
    {18, nullptr, "1080p 50.00 Hz.", 15, 0, 0, 5, 1},
    {19, nullptr, "1080p 59.94 Hz.", 15, 0, 0, 4, 1},
    {20, nullptr, "1080p 60.00 Hz.", 15, 0, 0, 3, 1},
    {21, "MAVK_FORMAT_720p_2398", "720p 23.98 Hz.", 14, 1, 1, 7, 0},
    {32, "MAVK_FORMAT_525_5994", "525 59.94Hz", 11, 2, 2, 4, 0},
    {33, "MAVK_FORMAT_625_5000", "625 50.00Hz", 11, 3, 3, 5, 0},
    {34, "MAVK_FORMAT_525_2398", "525 23.98Hz", 11, 6, 0, 0, 0},
    {35, "MAVK_FORMAT_525_2400", "", 0, 6, 0, 0, 0},
    {64, "MAVK_FORMAT_2K_1498", "1556psf 2K 14.98Hz", 18, 5, 11, 14, 0},
    {65, "MAVK_FORMAT_2K_1500", "1556psf 2K 15.00Hz", 18, 5, 11, 13, 0},
    {66, "MAVK_FORMAT_2K_2398", "1556psf 2K 23.98Hz", 18, 5, 11, 7, 0},
    {67, "MAVK_FORMAT_2K_2400", "1556psf 2K 24.00Hz", 18, 5, 11, 6, 0},
};

// Every small value, every listed value and a few from the far end of the range.
std::vector<uint32_t> Probes(std::span<const uint32_t> extra = {}) {
    // 0–299 covers every listed value of the small enumerations and formats. The four top values
    // check that large values and values with the sign bit set also fall back.
    std::vector<uint32_t> probes;
    for (uint32_t v = 0; v < 300; ++v) probes.push_back(v);
    probes.insert(probes.end(), {0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF});
    probes.insert(probes.end(), extra.begin(), extra.end());
    return probes;
}

// Linear search: the first entry with the value wins, and a value missing from the list expects
// the fallback.
const char* Expected(std::span<const Listed> listed, uint32_t value, const char* fallback) {
    for (const auto& l : listed)
        if (l.value == value) return l.text;
    return fallback;
}

// Takes the naming function by pointer so that one loop serves every enumeration; each probe is
// cast to Enum, which also feeds in values outside the declared members.
template <typename Enum>
void ExpectTexts(const char* (*name)(Enum), std::span<const Listed> listed, const char* fallback,
                 std::span<const uint32_t> extra = {}) {
    for (uint32_t v : Probes(extra))
        EXPECT_STREQ(name(static_cast<Enum>(v)), Expected(listed, v, fallback)) << "value " << v;
}

TEST(EnumNames, SmallEnumerationsNameListedValuesAndFallBackForTheRest) {
    ExpectTexts(MAVKBoardTypeString, kBoardTypeTexts, "Unknown Board");
    ExpectTexts(MAVKStandardString, kStandardTexts, "Unknown Standard");
    ExpectTexts(MAVKFrameGeometryString, kGeometryTexts, "Unknown Geometry");
    ExpectTexts(MAVKFrameRateString, kFrameRateTexts, "Unknown Frame Rate");
    ExpectTexts(MAVKFrameBufferFormatString, kFrameBufferFormatTexts, "Unknown Frame Buffer Fmt");
}

// Declared members that the functions have no text for must still get the fallback, just like
// values outside the enumeration.
TEST(EnumNames, UnnamedMembersGetTheFallback) {
    EXPECT_STREQ(MAVKFrameRateString(MAVK_FRAMERATE_5000), "Unknown Frame Rate");
    EXPECT_STREQ(MAVKFrameRateString(MAVK_FRAMERATE_UNKNOWN), "Unknown Frame Rate");
    EXPECT_STREQ(MAVKStandardString(MAVK_STANDARD_UNKNOWN), "Unknown Standard");
    EXPECT_STREQ(MAVKFrameGeometryString(static_cast<MAVKFrameGeometry>(4)), "Unknown Geometry");
    EXPECT_STREQ(MAVKFrameGeometryString(static_cast<MAVKFrameGeometry>(5)), "Unknown Geometry");
    EXPECT_STREQ(MAVKFrameGeometryString(MAVK_FG_2048x1556_VANC), "Unknown Geometry");
    for (auto f : {MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_720p_5000, MAVK_FORMAT_1080p_5000,
                   MAVK_FORMAT_1080p_5994, MAVK_FORMAT_1080p_6000})
        EXPECT_STREQ(MAVKVideoFormatString(f), "Unknown Video Format") << "format " << f;
}

// The expected list is kBoardNames without the TARNX and VORNX ids, which must get the fallback,
// plus 0x20, which must be named exactly as spelt here. The listed ids, and two ids one above
// listed ones, are passed as extra probes because they lie far beyond 0–299.
TEST(EnumNames, BoardIDTextsSkipTheNewestBoardsAndNameTheStrayValue) {
    std::vector<Listed> listed;
    std::vector<uint32_t> ids;
    for (const auto& b : kBoardNames) {
        ids.push_back(b.id);
        if (b.id != BOARD_ID_TARNX && b.id != BOARD_ID_VORNX) listed.push_back({b.id, b.enumText});
    }
    listed.push_back({0x20, "BBOARD_ID_TARNX"});
    ids.insert(ids.end(), {0x10174701, 0x10203001});
    ExpectTexts(MAVKBoardIDString, listed, "Unknown Board ID", ids);
    EXPECT_STREQ(MAVKBoardIDString(BOARD_ID_TARNX), "Unknown Board ID");
}

// GetMAVKBoardString writes only for ids it knows. Every listed id and BOARD_ID_NOT_FOUND replace
// the string. 0x1, 0x20 (which MAVKBoardIDString does name), an id one above a listed one and
// 0xFFFFFFFE must leave it unchanged.
TEST(EnumNames, BoardDisplayNamesOverwriteOnlyForKnownValues) {
    for (const auto& b : kBoardNames) {
        std::string name = "untouched";
        GetMAVKBoardString(static_cast<MAVKBoardID>(b.id), name);
        EXPECT_EQ(name, b.displayName) << std::hex << b.id;
    }
    std::string name = "untouched";
    GetMAVKBoardString(BOARD_ID_NOT_FOUND, name);
    EXPECT_EQ(name, "BOARD NOT FOUND ");
    for (uint32_t id : {0x1u, 0x20u, 0x10174701u, 0xFFFFFFFEu}) {
        std::string kept = "untouched";
        GetMAVKBoardString(static_cast<MAVKBoardID>(id), kept);
        EXPECT_EQ(kept, "untouched") << std::hex << id;
    }
}

// Returns a pointer into kFormats, or nullptr for an unlisted value, so that callers can
// substitute their own default.
const FormatFacts* Listing(uint32_t value) {
    for (const auto& f : kFormats)
        if (f.value == value) return &f;
    return nullptr;
}

TEST(EnumNames, VideoFormatTextsFollowTheFormatTable) {
    for (uint32_t v : Probes()) {
        const FormatFacts* f = Listing(v);
        // Listed formats 17–20 have no enumerator text, so they expect the same fallback as
        // unlisted values.
        const char* expected = f && f->enumText ? f->enumText : "Unknown Video Format";
        EXPECT_STREQ(MAVKVideoFormatString(static_cast<MAVKVideoFormat>(v)), expected) << v;
    }
}

TEST(VideoFormatTable, EverySlotCarriesItsFactsAndEmptySlotsCarryNone) {
    for (uint32_t v : Probes()) {
        const auto format = static_cast<MAVKVideoFormat>(v);
        // The facts an unlisted value must have: empty display text of length 0, standard 6,
        // geometry 0, rate 0 and no dual link.
        const FormatFacts empty{v, nullptr, "", 0, 6, 0, 0, 0};
        const FormatFacts& f = Listing(v) ? *Listing(v) : empty;
        EXPECT_STREQ(MAVKVideoFormatDisplayString(format), f.displayText) << v;
        EXPECT_EQ(std::strlen(MAVKVideoFormatDisplayString(format)), f.length) << v;
        EXPECT_EQ(MAVKVideoFormatStandard(format), f.standard) << v;
        EXPECT_EQ(MAVKVideoFormatFrameGeometry(format), f.geometry) << v;
        EXPECT_EQ(MAVKVideoFormatFrameRate(format), f.rate) << v;
        // Only formats 18, 19 and 20 set dualLink, so the flag must be false for every other
        // probe.
        EXPECT_EQ(MAVKVideoFormatIsSmpte372(format), f.dualLink != 0) << v;
    }
}

}  // namespace
