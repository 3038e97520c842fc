/*
 * Checks the digitizer's lookup tables through its component interface. It covers input names per
 * host and subtype, the input list as limited by what the simulated card supports, and
 * compression-type lists per subtype and installed compressors. It also covers frame buffer
 * formats, image-description fields and colour extensions, and preferred time scales. The
 * DigitizerTables helpers turn the handle-based answers into vectors, and ReadExtensions pulls the
 * 'colr', 'gama' and 'Rnge' extensions out of a description. Each case closes its instance before
 * the next open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "componentsupport/media/imagedescriptionextensions.h"
#include "digitizerfixture.h"
#include "classes/mavkhost.h"
#include "quicktime/codecs/hostscaler.h"
#include "quicktime/toolbox/memory.h"

namespace digitizertest {
namespace {

// Reads a length byte followed by that many characters; the bytes 3, 'a', 'b', 'c' give "abc".
std::string Pascal(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class DigitizerTables : public DigitizerTest {
protected:
    // The number-of-inputs call answers the last valid index, not a count, so the loop runs up to
    // it inclusive. An answer of 21 gives 22 names, and an answer of -1 gives none.
    std::vector<std::string> InputNames() {
        std::vector<std::string> names;
        int16_t last = 0;
        EXPECT_EQ(Call(QYX::VDO::kVDGetNumberOfInputsSelect, &last), noErr);
        for (int32_t i = 0; i <= last; ++i) {
            Str255 name;
            EXPECT_EQ(Call(QYX::VDO::kVDGetInputNameSelect, i, name), noErr);
            names.push_back(Pascal(name));
        }
        return names;
    }
    // The component grows the empty handle into an array of VDCompressionList records, so the
    // count is the handle size divided by the record size.
    std::vector<VDCompressionList> CompressionTypes() {
        Handle list = NewHandle(0);
        EXPECT_EQ(Call(QYX::VDO::kVDGetCompressionTypesSelect, reinterpret_cast<VDCompressionListHandle>(list)), noErr);
        const auto* entries = reinterpret_cast<VDCompressionList*>(*list);
        std::vector<VDCompressionList> out(entries, entries + GetHandleSize(list) / sizeof(VDCompressionList));
        DisposeHandle(list);
        return out;
    }
    std::vector<OSType> TypesOf(const std::vector<VDCompressionList>& list) {
        std::vector<OSType> types;
        for (const VDCompressionList& e : list) types.push_back(e.cType);
        return types;
    }
};

// Input names depend on the host's process signature and on the subtype, with padding spaces kept
// exactly. Each case checks one name among the 22 inputs.
TEST_F(DigitizerTables, InputNamesPerHost) {
    struct Case {
        OSType host;
        OSType subtype;
        size_t index;
        const char* name;
    };
    const Case cases[] = {
        {'KeyG', '2vuy', 0, "525i29.97    (720x486) "},
        {'KeyG', '2vuy', 3, "720p50        (1280x720) VariCam"},
        {'ZbDw', '2vuy', 0, "525i29.97   8 Bit  (720x486) "},
        {'ZbDw', 'v210', 9, "1080i29.97 10 Bit  (1920x1080) "},
        {kUnknownProcessSignature, 'v210', 5, "ZEB Tarn 720p59.94  10 Bit  (1280x720) VariCam"},
        {kUnknownProcessSignature, '2vuy', 21, "ZEB Tarn 1556x2Kpsf15    8 Bit  (2048x1556) "},
    };
    for (const Case& c : cases) {
        // Set before Open so the new instance is built under that signature.
        quicktime::SetProcessSignature(c.host);
        ASSERT_EQ(Open(c.subtype), noErr);
        const std::vector<std::string> names = InputNames();
        ASSERT_EQ(names.size(), 22u);
        EXPECT_EQ(names[c.index], c.name);
        CloseComponent(instance);
        instance = nullptr;
    }
}

TEST_F(DigitizerTables, InputListFollowsWhatTheCardSupports) {
    // Limits the simulated card to the two SD inputs.
    muxer.sdOnly = true;
    ASSERT_EQ(Open('v210'), noErr);
    EXPECT_EQ(InputNames(), (std::vector<std::string>{"525i29.97    (720x486) ", "625i25       (720x576) "}));
    // Format asked with the 10-bit frame buffer for 'v210'.
    EXPECT_EQ(muxer.CallsOf("IsFormatSupported")[0].arguments, (muxersim::MuxerArguments{4, 2, 0, 2, 0}));
    CloseComponent(instance);
    instance = nullptr;

    // With no format supported the list is empty: the last index is -1, and setting or naming
    // input 0 answers -1.
    muxer.answers.formatSupported = false;
    ASSERT_EQ(Open(), noErr);
    int16_t last = 0;
    ASSERT_EQ(Call(QYX::VDO::kVDGetNumberOfInputsSelect, &last), noErr);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(Call(QYX::VDO::kVDSetInputSelect, static_cast<int16_t>(0)), -1);
    Str255 name;
    EXPECT_EQ(Call(QYX::VDO::kVDGetInputNameSelect, 0, name), -1);
}

// With every compressor registered, '2vuy' lists eight types in a fixed order. Dropping Qrez and
// DVCPRO HD support removes four of them. 'v210' has its own three-type list, from which the RGB
// types go when RGB10 is unsupported.
TEST_F(DigitizerTables, CompressionListsPerSubtypeAndInstalledCompressors) {
    RegisterAllCompressors();
    ASSERT_EQ(Open(), noErr);
    const std::vector<VDCompressionList> all = CompressionTypes();
    EXPECT_EQ(TypesOf(all), (std::vector<OSType>{'2vuy', '2Vuy', 'Qrez', 'dvh5', 'dvh6', 'dvhp', 'dvc ', 'dv5n'}));
    // Entry 6 is 'dvc '. Its name and type name match, its flags have fixed values, and its codec
    // is the installed component.
    EXPECT_EQ(Pascal(all[6].name), "DV/DVCPRO - NTSC");
    EXPECT_EQ(Pascal(all[6].typeName), "DV/DVCPRO - NTSC");
    EXPECT_EQ(all[6].formatFlags, 64);
    EXPECT_EQ(all[6].compressFlags, 32);
    EXPECT_EQ(all[6].reserved, 0);
    EXPECT_EQ(all[6].codec, FindSpecifiedComponent('imco', 'dvc ', 'appl'));
    CloseComponent(instance);
    instance = nullptr;

    muxer.answers.supportsQrez = false;
    muxer.answers.supportsDVCProHD = false;
    ASSERT_EQ(Open(), noErr);
    EXPECT_EQ(TypesOf(CompressionTypes()), (std::vector<OSType>{'2vuy', '2Vuy', 'dvc ', 'dv5n'}));
    CloseComponent(instance);
    instance = nullptr;

    ASSERT_EQ(Open('v210'), noErr);
    EXPECT_EQ(TypesOf(CompressionTypes()), (std::vector<OSType>{'v210', 'R10k', 'R10g'}));
    CloseComponent(instance);
    instance = nullptr;
    muxer.answers.supportsRGB10 = false;
    ASSERT_EQ(Open('v210'), noErr);
    EXPECT_EQ(TypesOf(CompressionTypes()), (std::vector<OSType>{'v210'}));
}

// Registers fake compressors from the listed makers in place of the host's; seven types are then
// listed, with the suite's own '2Vuy' first.
TEST_F(DigitizerTables, WithoutTheHostsCompressorsTheSuitesOwnComesFirst) {
    for (const auto& [type, maker] : {std::pair<OSType, OSType>{'2Vuy', 'Zebv'}, {'Qrez', 'Zebv'}, {'dvh5', 'appl'},
                                      {'dvh6', 'appl'}, {'dvhp', 'appl'}, {'dvc ', 'appl'}, {'dv5n', 'appl'}})
        RegisterFakeCompressor(type, maker);
    ASSERT_EQ(Open(), noErr);
    const std::vector<OSType> types = TypesOf(CompressionTypes());
    ASSERT_EQ(types.size(), 7u);
    EXPECT_EQ(types[0], OSType{'2Vuy'});
    CloseComponent(instance);
    instance = nullptr;
    ASSERT_EQ(Open('v210'), noErr);
    const std::vector<VDCompressionList> v210 = CompressionTypes();
    ASSERT_EQ(v210.size(), 1u) << "'v210' is listed even without a compressor";
    // With no compressor installed, the entry carries a null codec.
    EXPECT_EQ(v210[0].codec, nullptr);
}

// Maps the instance's subtype and a capture type to a buffer format number, compared as given. On
// '2vuy', 'dvh5' gives 11, 'dvh6' and 'dvhp' give 9 and 'Qrez' gives 10. On 'v210', the RGB types
// give 7. The unknown subtype 'abcd' gives 1.
TEST_F(DigitizerTables, FrameBufferFormatPerCaptureType) {
    ASSERT_EQ(Open(), noErr);
    struct Case {
        OSType subtype, type;
        int32_t format;
    };
    const Case cases[] = {{'2vuy', 'dvh5', 11}, {'2vuy', 'dvh6', 9}, {'2vuy', 'dvhp', 9}, {'2vuy', 'Qrez', 10},
                          {'2vuy', '2vuy', 1},  {'2vuy', 'R10k', 1}, {'2vuy', 'dvc ', 1}, {'v210', 'R10k', 7},
                          {'v210', 'R10g', 7},  {'v210', '2vuy', 0}, {'v210', 'v210', 0}, {'abcd', 'v210', 1}};
    for (const Case& c : cases)
        EXPECT_EQ(digitizer().GetFrameBufferFormat(c.subtype, c.type), c.format)
            << std::hex << c.subtype << " " << c.type;
}

// Without the refused 'icod', '2vuy' on '2vuy' gives 1, as the previous table shows; after it, the
// same lookup gives 11.
TEST_F(DigitizerTables, TwoVuyOnA1080InputAfterARefusedIntermediateCodecUsesTheWideBuffer) {
    OpenOn(SettingsOf(2, 4, 0, 0));
    Rect bounds{0, 0, 1080, 1920};
    EXPECT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{'icod'}, static_cast<int16_t>(24), &bounds, 0x200u, 0u, 0), -1);
    EXPECT_EQ(digitizer().GetFrameBufferFormat('2vuy', '2vuy'), 11);
}

// Each flag says whether that extension was found; its values stay zero when it was not.
struct Extensions {
    bool colr = false;
    uint16_t primaries = 0, transfer = 0, matrix = 0;
    bool gama = false;
    Fixed gamma = 0;
    bool rnge = false;
    uint32_t range = 0;
};

// Each extension is fetched into a new handle, copied out, swapped from the description's
// big-endian storage to host order, and its handle disposed. A missing extension leaves its flag
// false.
Extensions ReadExtensions(ImageDescriptionHandle d) {
    Extensions e;
    Handle h = nullptr;
    if (GetImageDescriptionExtensionData(d, 'colr', &h) == noErr) {
        NCLCColorInfoImageDescriptionExtension colr;
        std::memcpy(&colr, *h, sizeof colr);
        EndianSwapNCLC(&colr);
        // Found but of another colour parameter type still counts as no 'colr'.
        e.colr = colr.colorParamType == 'nclc';
        e.primaries = colr.primaries;
        e.transfer = colr.transferFunction;
        e.matrix = colr.matrix;
        DisposeHandle(h);
    }
    if (GetImageDescriptionExtensionData(d, 'gama', &h) == noErr) {
        GammaImageDescriptionExtension gama;
        std::memcpy(&gama, *h, sizeof gama);
        EndianSwapGAMA(&gama);
        e.gama = true;
        e.gamma = gama.gamma;
        DisposeHandle(h);
    }
    if (GetImageDescriptionExtensionData(d, 'Rnge', &h) == noErr) {
        RangeImageDescriptionExtension range;
        std::memcpy(&range, *h, sizeof range);
        EndianSwapRNGE(&range);
        e.rnge = true;
        e.range = range.range;
        DisposeHandle(h);
    }
    return e;
}

// Checks the description built for each capture type, with 0x123 asked as quality every time.
// 'Qrez' reports 512 and the other types 1024, and only the first two cases carry a 'gama'
// extension.
TEST_F(DigitizerTables, ImageDescriptionPerTypeAndStandard) {
    struct Case {
        OSType subtype;
        QYX::Brisa::Settings card;
        OSType type;
        OSType vendor;
        CodecQ quality;
        const char* name;
        uint16_t primaries, transfer, matrix;  // 0: no 'colr'
        bool gama;
    };
    const Case cases[] = {
        {'2vuy', SettingsOf(32, 4, 2, 2), '2vuy', 'ZebV', 1024, "Uncompressed 8-bit 4:2:2", 6, 2, 6, true},
        {'2vuy', SettingsOf(33, 5, 3, 3), '2Vuy', 'ZebV', 1024, "ZEB Tarn 2Vuy", 5, 2, 6, true},
        {'2vuy', SettingsOf(2, 4, 0, 0), 'Qrez', 'ZebV', 512, "Qrez", 1, 1, 1, false},
        {'v210', SettingsOf(2, 4, 0, 0, 0, 0), 'v210', 'ZebV', 1024, "Uncompressed 10-bit 4:2:2", 1, 1, 1, false},
        {'v210', SettingsOf(15, 7, 10, 4, 0, 0), 'R10k', 'ZebV', 1024, "ZEB Tarn 10-bit RGB", 1, 1, 1, false},
    };
    // The range the 'R10k' case expects back in its 'Rnge' extension.
    muxer.answers.rgbRange = 1;
    for (const Case& c : cases) {
        OpenOn(c.card, c.subtype);
        Rect bounds{0, 0, 10, 10};
        ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, c.type, static_cast<int16_t>(24), &bounds, 0x123u, 0u, 0),
                  noErr);
        // A 4-byte handle is passed; the component resizes it to hold the whole description and
        // its extensions before the fields are read.
        Handle h = NewHandle(4);
        const auto d = reinterpret_cast<ImageDescriptionHandle>(h);
        ASSERT_EQ(Call(QYX::VDO::kVDGetImageDescriptionSelect, d), noErr);
        EXPECT_EQ((*d)->cType, c.type);
        EXPECT_EQ((*d)->vendor, c.vendor);
        EXPECT_EQ((*d)->spatialQuality, c.quality);
        EXPECT_EQ(Pascal((*d)->name), c.name);
        EXPECT_EQ((*d)->version, 1);
        EXPECT_EQ((*d)->revisionLevel, 1);
        EXPECT_EQ((*d)->hRes, 0x00480000);
        EXPECT_EQ((*d)->frameCount, 1);
        EXPECT_EQ((*d)->depth, 24);
        EXPECT_EQ((*d)->clutID, -1);
        const Extensions e = ReadExtensions(d);
        EXPECT_TRUE(e.colr);
        EXPECT_EQ(e.primaries, c.primaries);
        EXPECT_EQ(e.transfer, c.transfer);
        EXPECT_EQ(e.matrix, c.matrix);
        EXPECT_EQ(e.gama, c.gama);
        if (c.gama) {
            EXPECT_EQ(e.gamma, 0x00023333);
        }
        // Only 'R10k' carries a range extension.
        EXPECT_EQ(e.rnge, c.type == 'R10k');
        if (e.rnge) {
            EXPECT_EQ(e.range, 1u);
        }
        DisposeHandle(h);
        CloseComponent(instance);
        instance = nullptr;
    }
}

// These card settings give a description with neither a 'colr' nor a 'gama' extension.
TEST_F(DigitizerTables, StandardsOutsideTheTableGetNoColourTag) {
    OpenOn(SettingsOf(32, 4, 2, 6));
    // Type 0 without depth or bounds rebuilds the description alone.
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{0}, static_cast<int16_t>(0), nullptr, 0u, 0u, 0), noErr);
    Handle h = NewHandle(0);
    ASSERT_EQ(Call(QYX::VDO::kVDGetImageDescriptionSelect, reinterpret_cast<ImageDescriptionHandle>(h)), noErr);
    const Extensions e = ReadExtensions(reinterpret_cast<ImageDescriptionHandle>(h));
    EXPECT_FALSE(e.colr);
    EXPECT_FALSE(e.gama);
    DisposeHandle(h);
}

// The preferred time scale is the frame rate times the multiplier that makes it whole, as the
// trailing comments show. In the reverse 3:2 case the scale of 2997 comes from the asked 23.976,
// not from the card's own rate.
TEST_F(DigitizerTables, TimeScaleFromRateAndDuration) {
    struct Case {
        QYX::Brisa::Settings card;
        Fixed rate;  // 0: the card's own
        TimeScale scale;
    };
    const Case cases[] = {
        {SettingsOf(32, 4, 2, 2), 0, 2997},               // 29.97 × 100
        {SettingsOf(4, 2, 1, 1), 0, 5994},                // 59.94 × 100
        {SettingsOf(7, 6, 0, 4), 0, 3000},                // 24 × 125
        {SettingsOf(2, 4, 0, 0), 0x0017F9DB, 2997},       // 23.976 × 125 with reverse 3:2
        {SettingsOf(64, 14, 11, 5), 0, 2997},             // 14.985 × 200
    };
    for (const Case& c : cases) {
        OpenOn(c.card);
        // Only a nonzero rate is set, so the other cases read the scale the card's rate gives at
        // open.
        if (c.rate) {
            ASSERT_EQ(Call(QYX::VDO::kVDSetFrameRateSelect, c.rate), noErr);
        }
        // Read from the digitizer object directly, not through the component's
        // preferred-time-scale call.
        EXPECT_EQ(digitizer().QTTimeScale(), c.scale) << std::hex << c.rate;
        CloseComponent(instance);
        instance = nullptr;
    }
}

}  // namespace
}  // namespace digitizertest
