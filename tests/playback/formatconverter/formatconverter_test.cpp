// The converter's settings, its type defaults, the colour matrix and the
// transfer tables with their caching, and its size rules.
#include "formatconverter/formatconverter.h"

#include <gtest/gtest.h>

#include "base/fourcc.h"
#include "classes/mavklut.h"
#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/pixelformat.h"

namespace {

// One row of expected results: the gamma and black and white levels that setting this pixel format
// on either side of the converter should leave.
struct Defaults {
    uint32_t type;
    Fixed gamma;
    int black, white;
};

constexpr Defaults kDefaults[] = {
    {k2vuyPixelFormat, kGamma22, 16, 235},   {k2VuyCodecType, kGamma22, 16, 235},
    {kQrezPixelFormat, kGamma22, 16, 235},   {kV210PixelFormat, kGamma22, 64, 940},
    {kR10kPixelFormat, kGamma22, 64, 940},   {kR10gPixelFormat, kGamma22, 0, 1023},
    {k64ARGBPixelFormat, kGamma22, 0, 65535}, {k32ARGBPixelFormat, kGamma18, 0, 255},
    {kRawPixelFormat, kGamma18, 0, 255},     {k32RGBAPixelFormat, kGamma18, 0, 255},
    {kRawAlphaPixelFormat, kGamma18, 0, 255}, {k4444YpCbCrA8RPixelFormat, kGamma18, 0, 255},
    {k4444YpCbCrA32RPixelFormat, kGamma18, 0, 255}, {'abcd', kGamma18, 0, 255},
};

// Builds the expected table with the same MakeGammaLUT the converter is compared against. The
// table starts value-initialised so that entries MakeGammaLUT does not fill cannot make the
// comparison vary. eightBit selects the 8-bit or the 10-bit table.
LookUpTable Gamma(Fixed in, Fixed out, bool eightBit) {
    LookUpTable table{};
    MakeGammaLUT(table, in, out, eightBit);
    return table;
}

}  // namespace

// A new converter has linear transfer requested but holds no table yet (kNoLUT), uses matrix type
// 2, has no source or destination type, and has unity gammas.
TEST(FormatConverter, StartsWithTheStatedSettings) {
    const CFormatConverter c;
    EXPECT_EQ(c.GetLUTType(), kLinearLUT);
    EXPECT_EQ(c.GetTableHeld(), kNoLUT);
    EXPECT_EQ(c.GetMatrixType(), 2);
    EXPECT_EQ(c.GetSourceType(), 0u);
    EXPECT_EQ(c.GetDestinationType(), 0u);
    EXPECT_EQ(c.GetSourceGamma(), fixed1);
    EXPECT_EQ(c.GetDestinationGamma(), fixed1);
    EXPECT_EQ(c.GetRGB10Endian(), 1);
    EXPECT_TRUE(c.GetInterlaced());
    EXPECT_TRUE(c.GetChromaFilter());
}

TEST(FormatConverter, TypeDefaultsOnBothSides) {
    // Each format gets a fresh converter, so no earlier type's settings can carry over into the
    // next check.
    for (const Defaults& d : kDefaults) {
        // Labels any failure with the row's four-character code.
        SCOPED_TRACE(FourCCText(d.type));
        CFormatConverter c;
        c.SetSourceType(d.type);
        c.SetDestinationType(d.type);
        EXPECT_EQ(c.GetSourceGamma(), d.gamma);
        EXPECT_EQ(c.GetSourceBlackLevel(), d.black);
        EXPECT_EQ(c.GetSourceWhiteLevel(), d.white);
        EXPECT_EQ(c.GetDestinationGamma(), d.gamma);
        EXPECT_EQ(c.GetDestinationBlackLevel(), d.black);
        EXPECT_EQ(c.GetDestinationWhiteLevel(), d.white);
        Fixed gamma = 0;
        int white = 0;
        // The black-level output is passed as null, and the call is still expected to return 0 and
        // fill the other two outputs.
        EXPECT_EQ(c.SetDefaultsForFormat(d.type, &gamma, nullptr, &white), 0);
        EXPECT_EQ(gamma, d.gamma);
        EXPECT_EQ(white, d.white);
    }
}

// Setting the current type again keeps what was set since; a new type
// resets gamma and levels.
TEST(FormatConverter, SameTypeKeepsSettings) {
    CFormatConverter c;
    c.SetSourceType(k2vuyPixelFormat);
    // 0x00020000 is gamma 2.0 in 16.16 Fixed.
    c.SetSourceGamma(0x00020000);
    c.SetSourceBlackLevel(20);
    c.SetDestinationType(kR10kPixelFormat);
    c.SetDestinationWhiteLevel(1000);
    // Repeating the current types must not reapply their defaults, or gamma 2.0, black 20 and
    // white 1000 would all be lost.
    c.SetSourceType(k2vuyPixelFormat);
    c.SetDestinationType(kR10kPixelFormat);
    EXPECT_EQ(c.GetSourceGamma(), 0x00020000);
    EXPECT_EQ(c.GetSourceBlackLevel(), 20);
    EXPECT_EQ(c.GetDestinationWhiteLevel(), 1000);
    // New types reapply their defaults: 'v210' gives 2.2 and black 64, and 'r10g' gives white
    // 1023.
    c.SetSourceType(kV210PixelFormat);
    c.SetDestinationType(kR10gPixelFormat);
    EXPECT_EQ(c.GetSourceGamma(), kGamma22);
    EXPECT_EQ(c.GetSourceBlackLevel(), 64);
    EXPECT_EQ(c.GetDestinationWhiteLevel(), 1023);
}

// Encode matrices for RGB sources, decode matrices otherwise; Rec. 709 only
// for matrix type 1.
TEST(FormatConverter, MatrixBySourceAndMatrixType) {
    // Each case pairs a source type and a matrix type with the builder of the matrix expected
    // after LoadTables.
    struct Case {
        uint32_t source;
        int matrixType;
        void (*make)(ColorMatrix&);
    };
    // Matrix types 2 and 6 both expect Rec. 601, and type 1 expects Rec. 709. 'RGBA' gets a decode
    // matrix, which matches TypeIsRGB below treating it as non-RGB.
    constexpr Case kCases[] = {
        {k32ARGBPixelFormat, 2, MakeRec601EncodeColorMatrix}, {kR10gPixelFormat, 1, MakeRec709EncodeColorMatrix},
        {k64ARGBPixelFormat, 6, MakeRec601EncodeColorMatrix}, {k2vuyPixelFormat, 1, MakeRec709DecodeColorMatrix},
        {kV210PixelFormat, 6, MakeRec601DecodeColorMatrix},   {k32RGBAPixelFormat, 1, MakeRec709DecodeColorMatrix},
    };
    for (const Case& k : kCases) {
        CFormatConverter c;
        c.SetSourceType(k.source);
        c.SetMatrixType(k.matrixType);
        // The matrix is read only after LoadTables.
        c.LoadTables();
        ColorMatrix expected;
        k.make(expected);
        EXPECT_EQ(c.GetColorMatrix(), expected) << FourCCText(k.source) << " matrix " << k.matrixType;
    }
}

TEST(FormatConverter, GammaTableFromTheSettingsGammas) {
    CFormatConverter c;
    // Source 2.2 to destination 1.8. An 8-bit table is expected for a '2vuy' source.
    c.SetSourceType(k2vuyPixelFormat);
    c.SetDestinationType(k32ARGBPixelFormat);
    c.SetLUTType(kGammaLUT);
    c.LoadTables();
    EXPECT_EQ(c.GetTableHeld(), kGammaLUT);
    EXPECT_EQ(c.GetTransferTable(), Gamma(kGamma22, kGamma18, true));

    // -1 takes the source gamma: the identity curve.
    c.SetDestinationGamma(kGammaSameAsSource);
    c.LoadTables();
    EXPECT_EQ(c.GetTransferTable(), Gamma(kGamma22, kGamma22, true));

    // 0 stands for 1.8 on either side; 'v210' sources take the 10-bit table.
    c.SetSourceType(kV210PixelFormat);
    // SetSourceType('v210') has just reset the source gamma to 2.2, so the 0 is set after the
    // type; set before it, the 0 would be overwritten.
    c.SetSourceGamma(0);
    c.SetDestinationGamma(0x00020000);
    c.LoadTables();
    EXPECT_EQ(c.GetTransferTable(), Gamma(kGamma18, 0x00020000, false));
}

// The same gammas for a pair of types that wants the other kind of table
// build that table, not keep the one held.
TEST(FormatConverter, GammaTableFollowsItsKind) {
    CFormatConverter c;
    c.SetLUTType(kGammaLUT);
    c.SetSourceType(k2vuyPixelFormat);
    c.SetDestinationType(k32ARGBPixelFormat);
    // This first load holds the 8-bit 2.2→1.8 table.
    c.LoadTables();
    // Changing the destination type resets its gamma to 2.2, so 1.8 is restated. The gammas then
    // equal the held table's, yet the 10-bit table is expected: reuse must depend on the table's
    // kind too.
    c.SetDestinationType(k64ARGBPixelFormat);
    c.SetDestinationGamma(kGamma18);
    c.LoadTables();
    EXPECT_EQ(c.GetTransferTable(), Gamma(kGamma22, kGamma18, false));
}

// Each loader records what it leaves in the table, so asking for the
// Cineon table after a gamma table builds it again.
TEST(FormatConverter, TablesBuiltAgainAfterAnotherKind) {
    LookUpTable cineon{}, filmStream{}, linear{};
    // The reference tables come straight from the library builders, with the same FilmStream
    // arguments the converter is expected to use.
    MakeCineonToLinear8LUT(cineon);
    MakeFilmStreamToLinear8LUT(filmStream, 16.0, -35.0);
    MakeLinearLUT(linear);

    CFormatConverter c;
    c.SetSourceType(kR10gPixelFormat);
    c.SetDestinationType(k32ARGBPixelFormat);
    c.SetLUTType(kCineonToLinear8LUT);
    c.LoadTables();
    EXPECT_EQ(c.GetTableHeld(), kCineonToLinear8LUT);
    EXPECT_EQ(c.GetTransferTable(), cineon);
    c.SetLUTType(kGammaLUT);
    // The held kind becomes gamma, so the next Cineon request cannot reuse what is held and must
    // rebuild it identically.
    c.LoadTables();
    EXPECT_EQ(c.GetTableHeld(), kGammaLUT);
    c.SetLUTType(kCineonToLinear8LUT);
    c.LoadTables();
    EXPECT_EQ(c.GetTableHeld(), kCineonToLinear8LUT);
    EXPECT_EQ(c.GetTransferTable(), cineon);
    c.SetLUTType(kFilmStreamToLinear8LUT);
    c.LoadTables();
    EXPECT_EQ(c.GetTransferTable(), filmStream);
    c.SetLUTType(static_cast<LUTType>(9));  // any other value: linear
    c.LoadTables();
    EXPECT_EQ(c.GetTableHeld(), kLinearLUT);
    EXPECT_EQ(c.GetTransferTable(), linear);
}

TEST(FormatConverter, CustomTableStaysUntilAnotherIsAskedFor) {
    LookUpTable custom{};
    // Runs 1023 down to 0 and repeats every 1024 entries, so it matches none of the built tables.
    for (size_t i = 0; i < custom.size(); ++i) custom[i] = 1023.0 - static_cast<double>(i % 1024);
    CFormatConverter c;
    c.SetLUTType(kCineonToLinear8LUT);
    c.LoadTables();
    const LookUpTable cineon = c.GetTransferTable();

    // A null custom table is ignored: the requested kind, the held kind and the table all stay as
    // they were.
    c.SetCustomLUT(nullptr);
    EXPECT_EQ(c.GetLUTType(), kCineonToLinear8LUT);
    EXPECT_EQ(c.GetTableHeld(), kCineonToLinear8LUT);
    EXPECT_EQ(c.GetTransferTable(), cineon);

    // A custom table sets both the requested and the held kind at once, so the next LoadTables
    // keeps it instead of building another.
    c.SetCustomLUT(&custom);
    EXPECT_EQ(c.GetLUTType(), kCustomLUT);
    EXPECT_EQ(c.GetTableHeld(), kCustomLUT);
    c.LoadTables();
    EXPECT_EQ(c.GetTransferTable(), custom);
    // Asking for Cineon after the custom table rebuilds the same Cineon table as before.
    c.SetLUTType(kCineonToLinear8LUT);
    c.LoadTables();
    EXPECT_EQ(c.GetTransferTable(), cineon);
}

TEST(FormatConverter, TypeIsRGB) {
    // Each query runs on a fresh converter, so the answer depends only on the type passed in.
    // 'RGBA' and raw alpha count as non-RGB, as do the Y'CbCr types.
    for (uint32_t type : {k32ARGBPixelFormat, kRawPixelFormat, k64ARGBPixelFormat, kR10kPixelFormat, kR10gPixelFormat}) {
        EXPECT_TRUE(CFormatConverter().TypeIsRGB(type)) << FourCCText(type);
    }
    for (uint32_t type : {k32RGBAPixelFormat, kRawAlphaPixelFormat, k2vuyPixelFormat, kV210PixelFormat,
                          kQrezPixelFormat, k4444YpCbCrA8RPixelFormat, k4444YpCbCrA32RPixelFormat}) {
        EXPECT_FALSE(CFormatConverter().TypeIsRGB(type)) << FourCCText(type);
    }
}

TEST(FormatConverter, CanScale) {
    struct Case {
        uint32_t src, dst;
        int sw, sh, dw, dh;
        bool scaler;
        uint32_t scalerType;
        bool expected;
    };
    // The cases fix the accepted pairs and ratios. Examples: 'v210' doubling 960×540 to 1920×1080
    // passes, but 1.5× to 2880×1620 does not. 2048×1556 'r10k'/'r10g' down to 1920×1080 passes
    // only into an RGB destination. With a scaler attached, a '2vuy' source passes only in the
    // first case.
    constexpr Case kCases[] = {
        {k2vuyPixelFormat, k2VuyCodecType, 640, 480, 1920, 1080, true, k2vuyPixelFormat, true},
        {k2vuyPixelFormat, k2vuyPixelFormat, 640, 480, 1920, 1080, true, k2VuyCodecType, false},
        {k2vuyPixelFormat, k2vuyPixelFormat, 640, 480, 1920, 1080, false, 0, false},
        {k2VuyCodecType, k2vuyPixelFormat, 960, 540, 1920, 1080, false, 0, true},
        {kQrezPixelFormat, k2vuyPixelFormat, 1920, 1080, 1280, 720, false, 0, true},
        {kQrezPixelFormat, kQrezPixelFormat, 960, 540, 1920, 1080, false, 0, false},
        {kV210PixelFormat, kV210PixelFormat, 960, 540, 1920, 1080, false, 0, true},
        {kV210PixelFormat, k2VuyCodecType, 960, 540, 1920, 1080, false, 0, true},
        {kV210PixelFormat, kV210PixelFormat, 1920, 1080, 2880, 1620, false, 0, false},
        {kV210PixelFormat, k32ARGBPixelFormat, 960, 540, 1920, 1080, false, 0, false},
        {kR10kPixelFormat, kRawPixelFormat, 2048, 1556, 1920, 1080, false, 0, true},
        {kR10gPixelFormat, k32ARGBPixelFormat, 2048, 1556, 1920, 1080, false, 0, true},
        {kR10kPixelFormat, k2vuyPixelFormat, 2048, 1556, 1920, 1080, false, 0, false},
        {k32ARGBPixelFormat, k32ARGBPixelFormat, 640, 480, 1280, 960, true, k32ARGBPixelFormat, false},
    };
    // Its address, cast to ComponentInstance, gives the converter a non-null scaler; only the type
    // passed with it differs between cases.
    int scalerStandIn = 0;
    for (const Case& k : kCases) {
        CFormatConverter c;
        c.SetSourceType(k.src);
        c.SetDestinationType(k.dst);
        // A scaler is attached only in cases that ask for one, so the others test the converter's
        // own scaling rules.
        if (k.scaler) c.SetScalarComponent(reinterpret_cast<ComponentInstance>(&scalerStandIn), k.scalerType);
        EXPECT_EQ(c.FormatConverterCanScale(k.sw, k.sh, k.dw, k.dh), k.expected)
            << FourCCText(k.src) << " " << k.sw << "x" << k.sh << " to " << FourCCText(k.dst) << " " << k.dw << "x"
            << k.dh;
    }
}
