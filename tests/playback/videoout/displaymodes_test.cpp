/*
 * Tests the display mode table and the QuickTime display-mode list built from it.
 * BuildDisplayModeTable is driven directly with a recording muxer. Its answers to
 * SupportsRGBOutput, SupportsYCbCrOutput and IsFormatSupported decide which rows enter the table,
 * and the host process signature changes the count. The list tests open the component through the
 * fixture, register decompressor components, and fetch the list through the GetDisplayModeList
 * selector. Each 'qdmi' atom of the list holds a mode's dimensions, resolution, refresh rate,
 * pixel format, name and one 'deco' child per decompressor.
 */
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "base/byteorder.h"
#include "videooutfixture.h"

namespace videoouttest {
namespace {

using QYX::VO::Brisa::BuildDisplayModeTable;

// A Muxer refusing some groups, by their frame-buffer format and standard.
class GroupMuxer : public muxersim::RecordingMuxer {
public:
    // Each (geometry, standard) pair listed here is refused for every rate and frame-buffer
    // format.
    std::set<std::pair<int, int>> refused;  // (geometry, standard)
    // The base answer is computed first, so the call still reaches the recording muxer. The result
    // is then refused when the base refuses it or when the pair is listed in refused.
    bool IsFormatSupported(MAVKFrameRate rate, MAVKFrameGeometry geometry, MAVKFrameBufferFormat format,
                           MAVKStandard standard, bool variCam) override {
        const bool answer = RecordingMuxer::IsFormatSupported(rate, geometry, format, standard, variCam);
        return answer && !refused.count({geometry, standard});
    }
};

// Table size depends on the host signature: 60 rows for 'KeyG', 62 for 'motn' and 'FXTC', 59 for
// 'TVOD'. Modes are always numbered from 1 without gaps. 'KeyG' makes 17 IsFormatSupported calls
// against 16 for the others. For every host, the first two muxer calls ask about RGB and then
// YCbCr output, each with argument 0.
TEST(DisplayModeTable, CountsByHost) {
    struct Case {
        OSType host;
        size_t modes;
    };
    for (const Case& c : {Case{'KeyG', 60}, Case{'motn', 62}, Case{'FXTC', 62}, Case{'TVOD', 59}}) {
        muxersim::RecordingMuxer muxer;
        const auto table = BuildDisplayModeTable(muxer, c.host);
        EXPECT_EQ(table.size(), c.modes);
        // The table iterates in key order, so the keys must run 1, 2, 3 and so on.
        int expected = 1;
        for (const auto& [mode, info] : table) EXPECT_EQ(mode, expected++);
        // G6 is asked only for 'KeyG'.
        EXPECT_EQ(muxer.CallsOf("IsFormatSupported").size(), c.host == 'KeyG' ? 17u : 16u);
        // Calls() is the whole log in call order; only its first two entries are checked.
        const auto rgb = muxer.Calls();
        EXPECT_EQ(rgb[0], (muxersim::MuxerCall{.name = "SupportsRGBOutput", .arguments = {0}}));
        EXPECT_EQ(rgb[1], (muxersim::MuxerCall{.name = "SupportsYCbCrOutput", .arguments = {0}}));
    }
}

// With YCbCr output off, the 'KeyG' table drops from 60 to 24 rows, and mode 7 is its only '2vuy'
// row.
TEST(DisplayModeTable, YCbCrOffLeavesTheDVCProHDRowAsTheOnly8BitYCbCrMode) {
    muxersim::RecordingMuxer muxer;
    muxer.answers.ycbcrOutput = false;
    const auto table = BuildDisplayModeTable(muxer, 'KeyG');
    ASSERT_EQ(table.size(), 24u);
    EXPECT_STREQ(table.at(7).name, "720p25   8 Bit DVCProHD");
    int ycbcr8 = 0;
    // Each comparison adds 1 for a '2vuy' row and 0 otherwise.
    for (const auto& [mode, info] : table) ycbcr8 += info.pixelFormat == '2vuy';
    EXPECT_EQ(ycbcr8, 1);
}

// With RGB output off, no row may have the 'raw ' or 'R10k' pixel format, or standard 5.
TEST(DisplayModeTable, RGBOffLeavesNoRGBMode) {
    muxersim::RecordingMuxer muxer;
    muxer.answers.rgbOutput = false;
    const auto table = BuildDisplayModeTable(muxer, 'KeyG');
    for (const auto& [mode, info] : table) {
        EXPECT_NE(info.pixelFormat, 'raw ') << info.name;
        EXPECT_NE(info.pixelFormat, 'R10k') << info.name;
        EXPECT_NE(info.standard, 5) << info.name;
    }
}

// Refusing geometry 10 with standard 0 takes the table from 60 to 52 rows, and every removed row
// is named 1080x2Kpsf.
TEST(DisplayModeTable, G15RemovesAllEight2KSegmentedRows) {
    GroupMuxer muxer;
    muxer.refused = {{10, 0}};
    const auto table = BuildDisplayModeTable(muxer, 'KeyG');
    EXPECT_EQ(table.size(), 52u);
    for (const auto& [mode, info] : table) EXPECT_EQ(std::string(info.name).find("1080x2Kpsf"), std::string::npos);
    // Row 55's name is formed as row 53's.
    bool found = false;
    // Any single row with exactly this name passes; the two spaces are part of the expected name.
    for (const auto& [mode, info] : table) found |= std::string(info.name) == "1080x2Kp24  8 Bit";
    EXPECT_TRUE(found);
}

// When no format is admitted, the result is an empty table.
TEST(DisplayModeTable, NothingAdmittedMakesAnEmptyTable) {
    muxersim::RecordingMuxer muxer;
    muxer.answers.formatSupported = false;
    EXPECT_TRUE(BuildDisplayModeTable(muxer, 'KeyG').empty());
}

// The display-mode list as QuickTime reads it.
class DisplayModeListTest : public VideoOutTest {
protected:
    // Registers a decompressor of the card's maker for each subtype.
    static void InstallDecompressors(std::initializer_list<OSType> subtypes) {
        // Each subtype gets an 'imdc' component whose entry answers every call with noErr.
        for (const OSType subtype : subtypes) {
            ComponentDescription d;
            d.componentType = 'imdc';
            d.componentSubType = subtype;
            d.componentManufacturer = 'ZebV';
            // The lambda captures nothing, so it can be passed where a plain entry function such
            // as RecordWords is taken.
            RegisterComponent(d, [](ComponentParameters*, void*) -> ComponentResult { return noErr; }, "codec");
        }
    }
    // Each call fetches a new container, which the caller disposes of with QTDisposeAtomContainer.
    QTAtomContainer List() {
        QTAtomContainer list = nullptr;
        EXPECT_EQ(Call(kQTVideoOutputGetDisplayModeListSelect, &list), noErr);
        return list;
    }
    // Returns the data of the child with this type and ID, or "<missing>" when that data cannot be
    // read, so a missing atom fails the comparison with a readable value.
    static std::string Data(QTAtomContainer c, QTAtom parent, QTAtomType type, QTAtomID id = 1) {
        const QTAtom atom = QTFindChildByID(c, parent, type, id, nullptr);
        int32_t size = 0;
        Ptr data = nullptr;
        if (QTGetAtomDataPtr(c, atom, &size, &data) != noErr) return "<missing>";
        return std::string(data, static_cast<size_t>(size));
    }
    // Reads each 'deco' child of a mode in index order, starting at 1 as QuickTime atom indexes
    // do, and collects the subtype held in its 'dety' atom.
    static std::vector<OSType> Decompressors(QTAtomContainer c, QTAtom mode) {
        std::vector<OSType> types;
        const int16_t count = QTCountChildrenOfType(c, mode, 'deco');
        for (int16_t i = 1; i <= count; ++i) {
            const QTAtom deco = QTFindChildByIndex(c, mode, 'deco', i, nullptr);
            // The atom data is big-endian, so load_be32 turns its first four bytes back into the
            // registered OSType.
            types.push_back(load_be32(Data(c, deco, 'dety').data()));
        }
        return types;
    }
};

// Mode 1's atoms are compared byte for byte. The dimensions and resolution hold two big-endian
// 32-bit values each, and the refresh rate holds one. Each decompressor entry also carries a
// 'cont' byte and a 'cmpt' word.
TEST_F(DisplayModeListTest, ModeOneAsBytes) {
    InstallDecompressors({'v210', 'R10k', 'R10g'});
    ASSERT_EQ(Open(), noErr);
    QTAtomContainer list = List();
    EXPECT_EQ(QTCountChildrenOfType(list, kParentAtomIsContainer, 'qdmi'), 60);
    const QTAtom mode = QTFindChildByID(list, kParentAtomIsContainer, 'qdmi', 1, nullptr);
    ASSERT_NE(mode, 0);
    EXPECT_EQ(Data(list, mode, 'dimn'), std::string("\0\0\x02\xD0\0\0\x01\xE6", 8));
    EXPECT_EQ(Data(list, mode, 'resl'), std::string("\0\x48\0\0\0\x48\0\0", 8));
    EXPECT_EQ(Data(list, mode, 'refr'), std::string("\0\x1D\xF8\x51", 4));
    EXPECT_EQ(Data(list, mode, 'pixl'), "TarX");
    EXPECT_EQ(Data(list, mode, 'name'), "ZEB Tarn 525i29.97 10 Bit");
    EXPECT_EQ(Decompressors(list, mode), (std::vector<OSType>{'v210', 'R10k', 'R10g'}));
    const QTAtom deco = QTFindChildByIndex(list, mode, 'deco', 1, nullptr);
    EXPECT_EQ(Data(list, deco, 'cont'), std::string("\x01", 1));
    ComponentDescription v210;
    v210.componentType = 'imdc';
    v210.componentSubType = 'v210';
    // The 'cmpt' word must equal the decompressor's Component value cut to 32 bits.
    const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FindNextComponent(nullptr, &v210)));
    EXPECT_EQ(load_be32(Data(list, deco, 'cmpt').data()), id);
    QTDisposeAtomContainer(list);
}

// Under the 'motn' signature the list has 62 modes, and mode 1's name has no prefix. Modes 4, 5
// and 6 all carry the same dimension bytes.
TEST_F(DisplayModeListTest, OtherHostsSeeThePlainNameAndTheDVRows) {
    quicktime::SetProcessSignature('motn');
    ASSERT_EQ(Open(), noErr);
    QTAtomContainer list = List();
    EXPECT_EQ(QTCountChildrenOfType(list, kParentAtomIsContainer, 'qdmi'), 62);
    const QTAtom first = QTFindChildByID(list, kParentAtomIsContainer, 'qdmi', 1, nullptr);
    EXPECT_EQ(Data(list, first, 'name'), "525i29.97 10 Bit");
    for (QTAtomID id : {4, 5, 6}) {
        const QTAtom mode = QTFindChildByID(list, kParentAtomIsContainer, 'qdmi', id, nullptr);
        EXPECT_EQ(Data(list, mode, 'dimn'), std::string("\0\0\x02\xD0\0\0\x01\xE0", 8)) << id;
    }
    QTDisposeAtomContainer(list);
}

// With every codec refused, a mode's decompressor list follows from its pixel format alone. '2vuy'
// rows take every registered type except 'v210'. 'raw ' rows take only 'raw ', 'v210' rows take
// 'v210', 'R10k' and 'R10g', and 'R10k' rows take the last two.
TEST_F(DisplayModeListTest, DecompressorListsByPixelFormat) {
    InstallDecompressors({'2vuy', '2Vuy', 'v210', 'R10k', 'R10g', 'raw '});
    muxer.answers.codecSupported = false;
    ASSERT_EQ(Open(), noErr);
    QTAtomContainer list = List();
    std::map<OSType, std::vector<OSType>> byFormat;
    for (const auto& [number, info] : object().ModeTable()) {
        // A later mode overwrites an earlier one of the same format, so only the last mode of each
        // format is checked.
        byFormat[info.pixelFormat] =
            Decompressors(list, QTFindChildByID(list, kParentAtomIsContainer, 'qdmi', number, nullptr));
    }
    EXPECT_EQ(byFormat['2vuy'], (std::vector<OSType>{'2vuy', '2Vuy', 'R10k', 'R10g', 'raw '}));
    EXPECT_EQ(byFormat['raw '], (std::vector<OSType>{'raw '}));
    EXPECT_EQ(byFormat['v210'], (std::vector<OSType>{'v210', 'R10k', 'R10g'}));
    EXPECT_EQ(byFormat['R10k'], (std::vector<OSType>{'R10k', 'R10g'}));
    QTDisposeAtomContainer(list);
}

// Codecs the muxer accepts join the list, so 'rle ' and 'tga ' follow 'raw ' on the first 'raw '
// mode. The loop checks only that mode.
TEST_F(DisplayModeListTest, AcceptedCodecsJoinTheList) {
    InstallDecompressors({'raw ', 'rle ', 'tga '});
    ASSERT_EQ(Open(), noErr);
    QTAtomContainer list = List();
    for (const auto& [number, info] : object().ModeTable()) {
        if (info.pixelFormat != 'raw ') continue;
        EXPECT_EQ(Decompressors(list, QTFindChildByID(list, kParentAtomIsContainer, 'qdmi', number, nullptr)),
                  (std::vector<OSType>{'raw ', 'rle ', 'tga '}));
        break;
    }
    QTDisposeAtomContainer(list);
}

// The first fetch asks IsCodecSupported; the second asks nothing more. It still returns a
// different container with the same 60 modes, and mode 27's name and decompressors match between
// the two.
TEST_F(DisplayModeListTest, EachCallGetsItsOwnCopyOfOneList) {
    InstallDecompressors({'2vuy'});
    ASSERT_EQ(Open(), noErr);
    QTAtomContainer first = List();
    const size_t asked = muxer.CallsOf("IsCodecSupported").size();
    EXPECT_GT(asked, 0u);
    QTAtomContainer second = List();
    // Separate handles let each copy be disposed of on its own.
    EXPECT_NE(first, second);
    EXPECT_EQ(muxer.CallsOf("IsCodecSupported").size(), asked);
    EXPECT_EQ(QTCountChildrenOfType(second, kParentAtomIsContainer, 'qdmi'), 60);
    const QTAtom a = QTFindChildByID(first, kParentAtomIsContainer, 'qdmi', 27, nullptr);
    const QTAtom b = QTFindChildByID(second, kParentAtomIsContainer, 'qdmi', 27, nullptr);
    EXPECT_EQ(Data(first, a, 'name'), Data(second, b, 'name'));
    EXPECT_EQ(Decompressors(first, a), Decompressors(second, b));
    QTDisposeAtomContainer(first);
    QTDisposeAtomContainer(second);
}

// With no format admitted, opening leaves mode 1 current and never calls ApplySettings. Mode 3 is
// stored and read back with nothing applied, the codec format stays 0, and the list has no modes.
TEST_F(DisplayModeListTest, AnEmptyTableKeepsModeOneAndAppliesNothing) {
    muxer.answers.formatSupported = false;
    ASSERT_EQ(Open(), noErr);
    EXPECT_TRUE(muxer.CallsOf("ApplySettings").empty());
    int32_t mode = 0;
    ASSERT_EQ(Call(kQTVideoOutputGetDisplayModeSelect, &mode), noErr);
    EXPECT_EQ(mode, 1);
    // Mode 3 is accepted even though the empty table has no such row.
    ASSERT_EQ(Call(kQTVideoOutputSetDisplayModeSelect, int32_t{3}), noErr);
    ASSERT_EQ(Call(kQTVideoOutputGetDisplayModeSelect, &mode), noErr);
    EXPECT_EQ(mode, 3);
    EXPECT_TRUE(muxer.CallsOf("ApplySettings").empty());
    EXPECT_EQ(object().GetVideoOutCodecFormat(), 0u);
    QTAtomContainer list = List();
    EXPECT_EQ(QTCountChildrenOfType(list, kParentAtomIsContainer, 'qdmi'), 0);
    QTDisposeAtomContainer(list);
}

}  // namespace
}  // namespace videoouttest
