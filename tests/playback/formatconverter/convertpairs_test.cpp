// Every (source, destination) pair the converter knows, at one size, against
// the translator or converter the pair stands for called directly on the
// same frames with the settings a fresh converter holds after LoadTables:
// the Rec. 601 matrix, the linear table, the chroma filter and vector unit
// on, interlaced, 10-bit RGB words as stored and each type's own levels.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "componentsupport/media/framemove.h"
#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/translators/frameconverters.h"
#include "componentsupport/translators/halfsizefilters.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translators8bit.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "converterframes.h"
#include "formatconverter/formatconverter.h"
#include "base/fourcc.h"

using convertertest::FrameOf;
using convertertest::RowBytesOf;
using convertertest::SourceOf;

namespace {

// 96 pixels is exactly two 48-pixel 'v210' groups, so 'v210' rows are 256 bytes with no padding.
constexpr int kWidth = 96, kHeight = 8;
// The value passed to every on/off argument of the reference calls.
constexpr unsigned char kOn = 1;

// The arguments the reference is called with.
struct Call {
    char* src;
    char* dst;
    int w, h, srb, drb;
    const ColorMatrix& M;
    const LookUpTable& L;
};

// The '2vuy' frame between the stages of a two-stage conversion.
struct Middle {
    // '2vuy', or with 8 bytes a pixel 'b64a'.
    explicit Middle(int w, int h, int bytesPerPixel = 2)
        : bytes(static_cast<size_t>(bytesPerPixel * w * h)), rowBytes(bytesPerPixel * w) {}
    std::vector<char> bytes;
    int rowBytes;
};

// Each case pairs a source and destination type with a reference: the translator or converter the
// pair stands for, called on the same frames and returning its own result.
struct PairCase {
    uint32_t src;
    uint32_t dst;
    std::function<int(const Call&)> reference;
};

const PairCase kPairCases[] = {
    {k32ARGBPixelFormat, k32ARGBPixelFormat,
     [](const Call& c) { return ConvertARGBToARGB(c.src, c.w, c.h, c.srb, c.dst, c.w, c.h, c.drb, nullptr); }},
    {k32ARGBPixelFormat, k2vuyPixelFormat,
     [](const Call& c) { return TranslateARGBTo2vuy(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, kOn, kOn); }},
    {k32ARGBPixelFormat, kV210PixelFormat,
     [](const Call& c) { return TranslateARGBTov210(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, kOn, kOn); }},
    {k32ARGBPixelFormat, kQrezPixelFormat,
     [](const Call& c) {
         // Two-stage references ignore the first stage's result and return only the second's, so
         // the converter's result is compared with the last stage.
         Middle m(c.w, c.h);
         TranslateARGBTo2vuy(c.src, m.bytes.data(), c.w, c.h, c.srb, m.rowBytes, c.M, c.L, kOn, kOn);
         return Translate2vuyToQrez(m.bytes.data(), c.dst, c.w, c.h, m.rowBytes, c.drb, kOn, kOn);
     }},
    {k32ARGBPixelFormat, kR10kPixelFormat,
     [](const Call& c) {
         // ARGB to 'R10k' takes no matrix or table, only each type's levels.
         return TranslateARGBToRGB10(c.src, c.dst, c.w, c.h, c.srb, c.drb, 0, 255, 64, 940, kOn, 1);
     }},
    {kRawAlphaPixelFormat, k32ARGBPixelFormat,
     [](const Call& c) { return TranslateAlphaToRGB(c.src, c.dst, c.w, c.h, c.srb, c.drb, kOn); }},
    {kRawAlphaPixelFormat, k2vuyPixelFormat,
     [](const Call& c) { return TranslateAlphaTo2vuy(c.src, c.dst, c.w, c.h, c.srb, c.drb, kOn); }},
    {kRawAlphaPixelFormat, kV210PixelFormat,
     [](const Call& c) { return TranslateAlphaTov210(c.src, c.dst, c.w, c.h, c.srb, c.drb, kOn); }},
    {k2vuyPixelFormat, k2vuyPixelFormat,
     [](const Call& c) { return Translate2vuyTo2vuy(c.src, c.dst, c.w, c.h, c.srb, c.drb, 0); }},
    {k2vuyPixelFormat, k32ARGBPixelFormat,
     [](const Call& c) { return Translate2vuyToARGB(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, kOn, kOn); }},
    {k2vuyPixelFormat, kR10kPixelFormat,
     [](const Call& c) {
         return Translate2vuyToRGB10(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, 64, 940, kOn, kOn, 1);
     }},
    {k2vuyPixelFormat, kV210PixelFormat,
     [](const Call& c) { return Translate2vuyTov210(c.src, c.dst, c.w, c.h, c.srb, c.drb, kOn); }},
    {k2vuyPixelFormat, kQrezPixelFormat,
     [](const Call& c) { return Translate2vuyToQrez(c.src, c.dst, c.w, c.h, c.srb, c.drb, kOn, kOn); }},
    {k2vuyPixelFormat, k4444YpCbCrA8RPixelFormat,
     [](const Call& c) { return Translate2vuyToR408(c.src, c.dst, c.w, c.h, c.srb, c.drb, kOn, kOn); }},
    {k2vuyPixelFormat, k4444YpCbCrA32RPixelFormat,
     [](const Call& c) { return Translate2vuyToR4fl(c.src, c.dst, c.w, c.h, c.srb, c.drb, kOn, kOn); }},
    {k2vuyPixelFormat, k64ARGBPixelFormat,
     [](const Call& c) { return Translate2vuyToB64A(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, kOn, kOn); }},
    {kV210PixelFormat, k32ARGBPixelFormat,
     [](const Call& c) { return Translatev210ToARGB(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, kOn, kOn); }},
    {kV210PixelFormat, k2vuyPixelFormat,
     [](const Call& c) { return Translatev210To2vuy(c.src, c.dst, c.w, c.h, c.srb, c.drb, kOn); }},
    {kV210PixelFormat, kV210PixelFormat,
     [](const Call& c) { return MoveFrame(c.src, c.w, c.h, c.srb, c.dst, c.w, c.h, c.drb, kV210PixelFormat); }},
    {kV210PixelFormat, k64ARGBPixelFormat,
     [](const Call& c) { return Translatev210ToB64A(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, kOn, kOn); }},
    {kV210PixelFormat, kR10kPixelFormat,
     [](const Call& c) {
         // 'v210' to 'R10k' goes through 'b64a' at 8 bytes per pixel rather than through '2vuy'.
         Middle m(c.w, c.h, 8);
         Translatev210ToB64A(c.src, m.bytes.data(), c.w, c.h, c.srb, m.rowBytes, c.M, c.L, kOn, kOn);
         return TranslateB64AToRGB10(m.bytes.data(), c.dst, c.w, c.h, m.rowBytes, c.drb, 0, 65535, 64, 940, kOn, 1);
     }},
    {k4444YpCbCrA8RPixelFormat, k2vuyPixelFormat,
     [](const Call& c) { return TranslateR408To2vuy(c.src, c.dst, c.w, c.h, c.srb, c.drb, kOn, kOn); }},
    {k4444YpCbCrA8RPixelFormat, kQrezPixelFormat,
     [](const Call& c) {
         Middle m(c.w, c.h);
         TranslateR408To2vuy(c.src, m.bytes.data(), c.w, c.h, c.srb, m.rowBytes, kOn, kOn);
         return Translate2vuyToQrez(m.bytes.data(), c.dst, c.w, c.h, m.rowBytes, c.drb, kOn, kOn);
     }},
    {k4444YpCbCrA32RPixelFormat, k2vuyPixelFormat,
     [](const Call& c) { return TranslateR4flTo2vuy(c.src, c.dst, c.w, c.h, c.srb, c.drb, kOn, kOn); }},
    {k4444YpCbCrA32RPixelFormat, kR10kPixelFormat,
     [](const Call& c) {
         return TranslateR4flToRGB10(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, 64, 940, kOn, 1);
     }},
    {k64ARGBPixelFormat, k32ARGBPixelFormat,
     [](const Call& c) { return TranslateB64AToARGB(c.src, c.dst, c.w, c.h, c.srb, c.drb, 0, 65535, 0, 255, kOn); }},
    {k64ARGBPixelFormat, k2vuyPixelFormat,
     [](const Call& c) { return TranslateB64ATo2vuy(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, kOn, kOn); }},
    {k64ARGBPixelFormat, kV210PixelFormat,
     [](const Call& c) { return TranslateB64ATov210(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, kOn, kOn); }},
    {k64ARGBPixelFormat, kR10kPixelFormat,
     [](const Call& c) {
         return TranslateB64AToRGB10(c.src, c.dst, c.w, c.h, c.srb, c.drb, 0, 65535, 64, 940, kOn, 1);
     }},
    {kQrezPixelFormat, k2vuyPixelFormat,
     [](const Call& c) { return TranslateQrezTo2vuy(c.src, c.dst, c.w, c.h, c.srb, c.drb, kOn, kOn); }},
    {kQrezPixelFormat, kQrezPixelFormat,
     [](const Call& c) {
         // 'Qrez' stores half its nominal rows, so the copy moves h/2 rows.
         return MoveFrame(c.src, c.w, c.h / 2, c.srb, c.dst, c.w, c.h / 2, c.drb, kQrezPixelFormat);
     }},
    {kQrezPixelFormat, k4444YpCbCrA8RPixelFormat,
     [](const Call& c) {
         Middle m(c.w, c.h);
         TranslateQrezTo2vuy(c.src, m.bytes.data(), c.w, c.h, c.srb, m.rowBytes, kOn, kOn);
         return Translate2vuyToR408(m.bytes.data(), c.dst, c.w, c.h, m.rowBytes, c.drb, kOn, kOn);
     }},
    {kR10kPixelFormat, kR10kPixelFormat,
     [](const Call& c) { return MoveFrame(c.src, c.w, c.h, c.srb, c.dst, c.w, c.h, c.drb, kR10kPixelFormat); }},
    {kR10kPixelFormat, k32ARGBPixelFormat,
     [](const Call& c) {
         // The reference passes no table, matching the linear LUT a fresh converter loads.
         return ConvertRGB10ToARGB(c.src, c.w, c.h, c.srb, c.dst, c.w, c.h, c.drb, nullptr, 64, 940, 0, 255, 1, kOn);
     }},
    {kR10kPixelFormat, k2vuyPixelFormat,
     [](const Call& c) {
         return TranslateRGB10To2vuy(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, 64, 940, kOn, kOn, 1);
     }},
    {kR10kPixelFormat, k64ARGBPixelFormat,
     [](const Call& c) {
         return TranslateRGB10ToB64A(c.src, c.dst, c.w, c.h, c.srb, c.drb, 64, 940, 0, 65535, kOn, 1);
     }},
    {kR10kPixelFormat, k4444YpCbCrA32RPixelFormat,
     [](const Call& c) {
         return TranslateRGB10ToR4fl(c.src, c.dst, c.w, c.h, c.srb, c.drb, c.M, c.L, 64, 940, kOn, 1);
     }},
};

// 'R10g' and 'raw ' are not listed. Sources of those types would get the decode matrix in the test
// below.
bool IsRGBSource(uint32_t type) {
    return type == k32ARGBPixelFormat || type == k64ARGBPixelFormat || type == kR10kPixelFormat;
}

// The first differing byte of two frames of one layout, canaries included.
::testing::AssertionResult SameFrames(const testsupport::GuardedFrame& actual,
                                      const testsupport::GuardedFrame& expected) {
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual.data()[i] != expected.data()[i]) {
            return ::testing::AssertionFailure() << "byte " << i % actual.rowBytes() << " of row "
                                                 << i / actual.rowBytes() << ": " << int{actual.data()[i]}
                                                 << ", expected " << int{expected.data()[i]};
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(ConvertPairs, EveryPairRunsItsTranslator) {
    // A new seed for each pair gives every case different random source bytes.
    uint32_t seed = 1;
    for (const PairCase& pair : kPairCases) {
        SCOPED_TRACE(FourCCText(pair.src) + " to " + FourCCText(pair.dst));
        CFormatConverter converter;
        converter.SetSourceType(pair.src);
        converter.SetDestinationType(pair.dst);
        converter.LoadTables();

        ColorMatrix matrix;
        // RGB sources are encoded to Y'CbCr, so they get the Rec. 601 encode matrix; all other
        // sources get the decode matrix.
        IsRGBSource(pair.src) ? MakeRec601EncodeColorMatrix(matrix) : MakeRec601DecodeColorMatrix(matrix);
        LookUpTable table;
        MakeLinearLUT(table);

        testsupport::GuardedFrame src = SourceOf(pair.src, kWidth, kHeight, seed++);
        testsupport::GuardedFrame actual = FrameOf(pair.dst, kWidth, kHeight);
        testsupport::GuardedFrame expected = FrameOf(pair.dst, kWidth, kHeight);
        const int srb = static_cast<int>(RowBytesOf(pair.src, kWidth));
        const int drb = static_cast<int>(RowBytesOf(pair.dst, kWidth));
        // The reference writes into expected and supplies the result CConvertFrame must return.
        const int expectedResult = pair.reference({src.base(), expected.base(), kWidth, kHeight, srb, drb, matrix, table});
        EXPECT_EQ(converter.CConvertFrame(src.base(), kWidth, kHeight, srb, actual.base(), kWidth, kHeight, drb),
                  expectedResult);
        EXPECT_TRUE(SameFrames(actual, expected));
    }
}

// '2Vuy' is converted as '2vuy', 'raw ' as 32-bit ARGB and 'R10g' as 'R10k'
// with its own levels.
TEST(ConvertPairs, SynonymsTakeTheirFamilysPair) {
    struct Synonym {
        uint32_t src, dst, srcAsTested, dstAsTested;
    };
    // Each synonym's conversion must give the same bytes as a converter built on the types in the
    // last two columns, run on the same source. Row bytes follow the synonym's own types.
    constexpr Synonym kSynonyms[] = {
        {k2VuyCodecType, k32ARGBPixelFormat, k2vuyPixelFormat, k32ARGBPixelFormat},
        {kRawPixelFormat, k2VuyCodecType, k32ARGBPixelFormat, k2vuyPixelFormat},
        {kR10gPixelFormat, kRawPixelFormat, kR10gPixelFormat, k32ARGBPixelFormat},
        {k2vuyPixelFormat, kR10gPixelFormat, k2vuyPixelFormat, kR10gPixelFormat},
    };
    for (const Synonym& s : kSynonyms) {
        SCOPED_TRACE(FourCCText(s.src) + " to " + FourCCText(s.dst));
        testsupport::GuardedFrame src = SourceOf(s.src, kWidth, kHeight, 7);
        const uint32_t srb = RowBytesOf(s.src, kWidth), drb = RowBytesOf(s.dst, kWidth);
        testsupport::GuardedFrame actual = FrameOf(s.dst, kWidth, kHeight);
        testsupport::GuardedFrame expected = FrameOf(s.dst, kWidth, kHeight);
        CFormatConverter synonym, family;
        synonym.SetSourceType(s.src);
        synonym.SetDestinationType(s.dst);
        family.SetSourceType(s.srcAsTested);
        family.SetDestinationType(s.dstAsTested);
        // LoadTables is called on both converters only after their types are set.
        for (CFormatConverter* c : {&synonym, &family}) c->LoadTables();
        ASSERT_EQ(synonym.CConvertFrame(src.base(), kWidth, kHeight, srb, actual.base(), kWidth, kHeight, drb), 0);
        ASSERT_EQ(family.CConvertFrame(src.base(), kWidth, kHeight, srb, expected.base(), kWidth, kHeight, drb), 0);
        EXPECT_TRUE(SameFrames(actual, expected));
    }
}

// The table answers for the pairs it has, and for no other.
TEST(ConvertPairs, HasPair) {
    for (const PairCase& pair : kPairCases) {
        EXPECT_TRUE(FormatConverterHasPair(pair.src, pair.dst)) << FourCCText(pair.src) << " to " << FourCCText(pair.dst);
    }
    // The synonym '2Vuy' also has a pair with 'R10g', as the synonym test relies on.
    EXPECT_TRUE(FormatConverterHasPair(k2VuyCodecType, kR10gPixelFormat));
    // Absent pairs include the reverse of a present one: ARGB to 'Qrez' exists, but 'Qrez' to ARGB
    // does not.
    for (const auto& [src, dst] : {std::pair{k4444YpCbCrA32RPixelFormat, kV210PixelFormat},
                                   std::pair{k4444YpCbCrA32RPixelFormat, kQrezPixelFormat},
                                   std::pair{k64ARGBPixelFormat, kQrezPixelFormat},
                                   std::pair{kQrezPixelFormat, k32ARGBPixelFormat},
                                   std::pair{k32RGBAPixelFormat, k2vuyPixelFormat}}) {
        EXPECT_FALSE(FormatConverterHasPair(src, dst)) << FourCCText(src) << " to " << FourCCText(dst);
    }
}
