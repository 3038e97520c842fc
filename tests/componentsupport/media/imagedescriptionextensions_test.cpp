/*
 * Tests image-description extensions: adding, counting, reading and removing them. Typed records
 * are byte-swapped to big-endian by the EndianSwap helpers before they are stored. Adding a second
 * extension of a type through the helper is refused, while reading takes the last one of its type.
 * The getters fill in defaults from the codec type and height when no usable record exists, and
 * return −1 in that case. Records shorter than their type's size are skipped. Removal by position
 * and the names of the nclc values close the file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "componentsupport/media/imagedescriptionextensions.h"
#include "quicktime/toolbox/memory.h"

namespace {

// A description that frees itself.
class Description {
public:
    // The handle starts zero-filled. Only the size, codec type, width and height are set.
    explicit Description(OSType type = 'v210', int16_t width = 1920, int16_t height = 1080)
        : desc_(reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)))) {
        (*desc_)->idSize = sizeof(ImageDescription);
        (*desc_)->cType = type;
        (*desc_)->width = width;
        (*desc_)->height = height;
    }
    ~Description() { DisposeHandle(reinterpret_cast<Handle>(desc_)); }
    // Copying is deleted, so each handle is disposed of exactly once, by its owner.
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;

    ImageDescriptionHandle get() const { return desc_; }
    int32_t Count(OSType type) const {
        // Starting at −1 shows a call that leaves the count unset.
        int32_t count = -1;
        EXPECT_EQ(CountImageDescriptionExtensionType(desc_, type, &count), noErr);
        return count;
    }
    // The stored data of extension `index` (from 1) of the type.
    std::vector<uint8_t> Stored(OSType type, int32_t index) const {
        Handle h = nullptr;
        // A failed read returns an empty vector, which differs from any expected bytes.
        if (GetImageDescriptionExtension(desc_, &h, type, index) != noErr) return {};
        // The read hands back a new handle that must be disposed of here.
        std::vector<uint8_t> bytes(*h, *h + GetHandleSize(h));
        DisposeHandle(h);
        return bytes;
    }
    // A plain byte copy of the whole description, as a file would carry it.
    ImageDescriptionHandle Copy() const {
        Handle h = reinterpret_cast<Handle>(desc_);
        // HandToHand replaces h with an owned copy of the whole description, extensions included.
        // The caller must dispose of it.
        if (HandToHand(&h) != noErr) return nullptr;
        return reinterpret_cast<ImageDescriptionHandle>(h);
    }

private:
    ImageDescriptionHandle desc_;
};

template <typename Record>
OSErr AddRecord(ImageDescriptionHandle desc, OSType type, Record record, void (*swap)(Record*)) {
    // The record is taken by value, so only this copy is swapped into stored order before its
    // sizeof bytes are added.
    swap(&record);
    return AddImageDescExtension(desc, type, sizeof record, &record);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

NCLCColorInfoImageDescriptionExtension Nclc(uint16_t primaries, uint16_t transfer, uint16_t matrix) {
    return {kNCLCColorParamType, primaries, transfer, matrix};
}

}  // namespace

TEST(Extensions, RecordsAreStoredBigEndian) {
    Description desc;
    ASSERT_EQ(AddRecord(desc.get(), 'colr', Nclc(1, 2, 6), EndianSwapNCLC), noErr);
    ASSERT_EQ(AddRecord(desc.get(), 'fiel', FieldInfoImageDescriptionExtension{2, 14}, EndianSwapFIEL), noErr);
    ASSERT_EQ(AddRecord(desc.get(), 'pasp', PixelAspectRatioImageDescriptionExtension{10, 11}, EndianSwapPASP),
              noErr);
    ASSERT_EQ(AddRecord(desc.get(), 'clap',
                        CleanApertureImageDescriptionExtension{704, 1, 480, 1, -3, 2, 0x01020304, -1},
                        EndianSwapCLAP),
              noErr);
    ASSERT_EQ(AddRecord(desc.get(), 'gama', GammaImageDescriptionExtension{0x0001CCCC}, EndianSwapGAMA), noErr);
    ASSERT_EQ(AddRecord(desc.get(), 'Rnge', RangeImageDescriptionExtension{1}, EndianSwapRNGE), noErr);
    ASSERT_EQ(AddRecord(desc.get(), 'DpxE', DPXEndianImageDescriptionExtension{0x0A0B0C0D}, EndianSwapDpxE), noErr);

    // Each field is big-endian. For example, the 'clap' width 704 is 00 00 02 C0 and −3 is FF FF
    // FF FD. The 'fiel' bytes need no swap.
    EXPECT_EQ(desc.Stored('colr', 1), Bytes({'n', 'c', 'l', 'c', 0, 1, 0, 2, 0, 6}));
    EXPECT_EQ(desc.Stored('fiel', 1), Bytes({2, 14}));
    EXPECT_EQ(desc.Stored('pasp', 1), Bytes({0, 0, 0, 10, 0, 0, 0, 11}));
    EXPECT_EQ(desc.Stored('clap', 1),
              Bytes({0, 0, 2, 0xC0, 0, 0, 0, 1, 0, 0, 1, 0xE0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 2, 1, 2,
                     3, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(desc.Stored('gama', 1), Bytes({0, 1, 0xCC, 0xCC}));
    EXPECT_EQ(desc.Stored('Rnge', 1), Bytes({0, 0, 0, 1}));
    EXPECT_EQ(desc.Stored('DpxE', 1), Bytes({0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST(Extensions, SwapsRoundTrip) {
    CleanApertureImageDescriptionExtension clap{1, 2, 3, 4, -5, 6, 7, -8};
    EndianSwapCLAP(&clap);
    // After one swap, 1 reads 0x01000000, so the test expects a little-endian host. A second swap
    // restores every field.
    EXPECT_EQ(clap.cleanApertureWidthN, 0x01000000);
    EndianSwapCLAP(&clap);
    EXPECT_EQ(clap.horizOffN, -5);
    EXPECT_EQ(clap.vertOffD, -8);

    PixelAspectRatioImageDescriptionExtension pasp{40, 33};
    EndianSwapPASP(&pasp);
    EndianSwapPASP(&pasp);
    EXPECT_EQ(pasp.hSpacing, 40);
    EXPECT_EQ(pasp.vSpacing, 33);
}

TEST(Extensions, ReadBackThroughADescriptionAndItsByteCopy) {
    Description desc('R10k', 1920, 1080);
    ASSERT_EQ(AddRecord(desc.get(), 'colr', Nclc(1, 1, 1), EndianSwapNCLC), noErr);
    ASSERT_EQ(AddRecord(desc.get(), 'fiel', FieldInfoImageDescriptionExtension{1, 0}, EndianSwapFIEL), noErr);
    ASSERT_EQ(AddRecord(desc.get(), 'Rnge', RangeImageDescriptionExtension{0}, EndianSwapRNGE), noErr);
    ASSERT_EQ(AddRecord(desc.get(), 'DpxE', DPXEndianImageDescriptionExtension{0}, EndianSwapDpxE), noErr);

    ImageDescriptionHandle copy = desc.Copy();
    ASSERT_NE(copy, nullptr);
    // Both the description and its plain byte copy must give the same answers, since the
    // extensions travel inside the description's bytes.
    for (ImageDescriptionHandle d : {desc.get(), copy}) {
        Fixed gamma = 0;
        uint16_t matrix = 0;
        EXPECT_EQ(GetImageInfo(d, &gamma, &matrix), noErr);
        // Transfer function 1 in the nclc record yields the Rec. 709 gamma.
        EXPECT_EQ(gamma, kRec709TransferGamma);
        EXPECT_EQ(matrix, 1);
        // 0xAA shows that detail was really written.
        uint8_t count = 0, detail = 0xAA;
        EXPECT_EQ(GetFieldExtData(d, &count, &detail), noErr);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(detail, 0);
        uint32_t value = 7;
        EXPECT_EQ(GetRangeExtData(d, &value), noErr);
        EXPECT_EQ(value, 0u);
        value = 7;
        EXPECT_EQ(GetDpxEExtData(d, &value), noErr);
        EXPECT_EQ(value, 0u);
    }
    DisposeHandle(reinterpret_cast<Handle>(copy));
}

TEST(Extensions, AddKeepsTheFirstOfAType) {
    Description desc;
    const GammaImageDescriptionExtension gama{0x00023333};
    ASSERT_EQ(AddRecord(desc.get(), 'gama', gama, EndianSwapGAMA), noErr);
    // A second 'gama' through this helper returns −1, and the first value, 00 02 33 33, stays the
    // only one.
    EXPECT_EQ(AddRecord(desc.get(), 'gama', GammaImageDescriptionExtension{0x0001CCCC}, EndianSwapGAMA), -1);
    EXPECT_EQ(desc.Count('gama'), 1);
    EXPECT_EQ(desc.Stored('gama', 1), Bytes({0, 2, 0x33, 0x33}));

    // No data: a zero-filled extension of the size asked.
    EXPECT_EQ(AddImageDescExtension(desc.get(), 'zero', 3, nullptr), noErr);
    EXPECT_EQ(desc.Stored('zero', 1), Bytes({0, 0, 0}));

    EXPECT_EQ(AddImageDescExtension(nullptr, 'gama', 4, "abcd"), paramErr);
}

TEST(Extensions, AddReportsAFailedAllocation) {
    Description desc;
    // Allocation fails inside this scope. The add reports memFullErr and leaves no 'gama' behind.
    quicktime::ScopedAllocationFailure noMemory;
    EXPECT_EQ(AddImageDescExtension(desc.get(), 'gama', 4, "abcd"), memFullErr);
    EXPECT_EQ(desc.Count('gama'), 0);
}

TEST(Extensions, TheLastOfATypeIsRead) {
    // Two 'gama' from a file (the helpers never add a second).
    Description desc;
    for (Fixed value : {0x00011111, 0x0001CCCC}) {
        Handle h = NewHandle(4);
        store_be32(*h, static_cast<uint32_t>(value));
        // The handle form adds even when a 'gama' already exists, which is how two records of one
        // type can appear.
        ASSERT_EQ(AddImageDescriptionExtension(desc.get(), h, 'gama'), noErr);
        DisposeHandle(h);
    }
    Fixed gamma = 0;
    uint16_t matrix = 0;
    EXPECT_EQ(GetImageInfo(desc.get(), &gamma, &matrix), noErr);
    // The later of the two records wins.
    EXPECT_EQ(gamma, 0x0001CCCC);
    // With no 'colr', the matrix falls back to the default while the call still succeeds on
    // 'gama'.
    EXPECT_EQ(matrix, kDefaultNclcMatrix);

    Handle data = nullptr;
    EXPECT_EQ(GetImageDescriptionExtensionData(desc.get(), 'gama', &data), noErr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(load_be32(*data), 0x0001CCCCu);
    DisposeHandle(data);
    // A missing type returns −1 and sets the handle to null.
    EXPECT_EQ(GetImageDescriptionExtensionData(desc.get(), 'none', &data), -1);
    EXPECT_EQ(data, nullptr);
}

TEST(Extensions, ImageInfoDefaultsAndResults) {
    struct Case {
        const char* name;
        bool colr;
        NCLCColorInfoImageDescriptionExtension nclc;
        bool gama;
        Fixed gamaValue;
        Fixed gamma;
        uint16_t matrix;
        OSErr result;
    };
    // Transfer 1 sets the Rec. 709 gamma even over a 'gama' record. Otherwise a 'gama' value is
    // used, and with neither the gamma is the default and the result is −1. The matrix comes from
    // an nclc 'colr' record; a non-nclc kind such as 'prof' is ignored, and the matrix stays 6.
    const Case cases[] = {
        {"nothing", false, {}, false, 0, kDefaultGamma, 6, -1},
        {"709 transfer", true, Nclc(1, 1, 1), false, 0, kRec709TransferGamma, 1, noErr},
        {"709 transfer beats gama", true, Nclc(1, 1, 7), true, 0x0001CCCC, kRec709TransferGamma, 7, noErr},
        {"unknown transfer, no gama", true, Nclc(1, 2, 1), false, 0, kDefaultGamma, 1, -1},
        {"unknown transfer, gama", true, Nclc(6, 2, 6), true, 0x0001CCCC, 0x0001CCCC, 6, noErr},
        {"other colr kind", true, {'prof', 1, 1, 1}, false, 0, kDefaultGamma, 6, -1},
        {"gama only", false, {}, true, 0x00018000, 0x00018000, 6, noErr},
    };
    for (const auto& c : cases) {
        Description desc;
        if (c.colr) {
            ASSERT_EQ(AddRecord(desc.get(), 'colr', c.nclc, EndianSwapNCLC), noErr) << c.name;
        }
        if (c.gama) {
            const GammaImageDescriptionExtension gama{c.gamaValue};
            ASSERT_EQ(AddRecord(desc.get(), 'gama', gama, EndianSwapGAMA), noErr) << c.name;
        }
        Fixed gamma = 0;
        uint16_t matrix = 0;
        EXPECT_EQ(GetImageInfo(desc.get(), &gamma, &matrix), c.result) << c.name;
        EXPECT_EQ(gamma, c.gamma) << c.name;
        EXPECT_EQ(matrix, c.matrix) << c.name;
    }
}

TEST(Extensions, ShortRecordsAreNotRead) {
    Description desc;
    // Each record is shorter than its type's layout: 'colr' is 8 of 10 bytes, 'gama' 3 of 4,
    // 'fiel' 1 of 2, and 'DpxE' 2 of 4.
    ASSERT_EQ(AddImageDescExtension(desc.get(), 'colr', 8, "nclc\0\1\0\1"), noErr);
    ASSERT_EQ(AddImageDescExtension(desc.get(), 'gama', 3, "\0\1\0"), noErr);
    ASSERT_EQ(AddImageDescExtension(desc.get(), 'fiel', 1, "\1"), noErr);
    ASSERT_EQ(AddImageDescExtension(desc.get(), 'DpxE', 2, "\0\0"), noErr);
    Fixed gamma = 0;
    uint16_t matrix = 0;
    EXPECT_EQ(GetImageInfo(desc.get(), &gamma, &matrix), noErr);  // the read itself worked
    EXPECT_EQ(gamma, kDefaultGamma);
    EXPECT_EQ(matrix, kDefaultNclcMatrix);
    uint8_t count = 0, detail = 0;
    EXPECT_EQ(GetFieldExtData(desc.get(), &count, &detail), noErr);
    // The defaults are those of a 1080-row 'v210' description. The results are still noErr, so a
    // found-but-short record is reported differently from a missing one.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(detail, 9);
    uint32_t order = 0;
    EXPECT_EQ(GetDpxEExtData(desc.get(), &order), noErr);
    EXPECT_EQ(order, 1u);
}

TEST(Extensions, ImageInfoRefusesMissingOutputs) {
    Description desc;
    Fixed gamma = 0;
    uint16_t matrix = 0;
    // A missing output pointer is refused with paramErr rather than skipped.
    EXPECT_EQ(GetImageInfo(desc.get(), nullptr, &matrix), paramErr);
    EXPECT_EQ(GetImageInfo(desc.get(), &gamma, nullptr), paramErr);
}

TEST(Extensions, FieldDefaultsFromTheHeight) {
    struct Case {
        int16_t height;
        uint8_t count, detail;
    };
    // Heights 480–529 give two fields with detail 14. Heights 530–700 and 800 and above give two
    // fields with detail 9. Heights 701–799 give one field with detail 0.
    constexpr Case cases[] = {
        {486, 2, 14}, {480, 2, 14}, {529, 2, 14}, {530, 2, 9},  {576, 2, 9},
        {1080, 2, 9}, {700, 2, 9},  {701, 1, 0},  {720, 1, 0},  {799, 1, 0}, {800, 2, 9},
    };
    for (const auto& c : cases) {
        Description desc('2vuy', 720, c.height);
        uint8_t count = 0, detail = 0;
        EXPECT_EQ(GetFieldExtData(desc.get(), &count, &detail), -1) << c.height;
        EXPECT_EQ(count, c.count) << c.height;
        EXPECT_EQ(detail, c.detail) << c.height;
        // Null outputs are allowed, and the defaulting result stays −1.
        EXPECT_EQ(GetFieldExtData(desc.get(), nullptr, nullptr), -1);
    }
    uint8_t count = 0, detail = 0;
    // A null description gives paramErr, yet both outputs still receive 2 and 14.
    EXPECT_EQ(GetFieldExtData(nullptr, &count, &detail), paramErr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(detail, 14);
}

TEST(Extensions, RangeAndWordOrderDefaults) {
    struct Case {
        OSType type;
        uint32_t range, order;
    };
    // Only 'R10k' defaults to range 1. All three types default to word order 1.
    constexpr Case cases[] = {{'R10k', 1, 1}, {'R10g', 0, 1}, {'v210', 0, 1}};
    for (const auto& c : cases) {
        Description desc(c.type);
        uint32_t range = 99, order = 99;
        EXPECT_EQ(GetRangeExtData(desc.get(), &range), -1);
        EXPECT_EQ(GetDpxEExtData(desc.get(), &order), -1);
        EXPECT_EQ(range, c.range);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(GetRangeExtData(desc.get(), nullptr), -1);
        EXPECT_EQ(GetDpxEExtData(desc.get(), nullptr), -1);
    }
}

TEST(Extensions, RemoveByPosition) {
    // Two 'pasp' told apart by their first byte.
    auto twoPasp = [](Description& desc) {
        for (char tag : {'A', 'B'}) {
            Handle h = NewHandleClear(8);
            **h = tag;
            ASSERT_EQ(AddImageDescriptionExtension(desc.get(), h, 'pasp'), noErr);
            DisposeHandle(h);
        }
        ASSERT_EQ(AddImageDescExtension(desc.get(), 'gama', 4, "\0\2\0\0"), noErr);
    };
    struct Case {
        int index;
        std::vector<char> left;
    };
    // Index 1 removes 'A' and index 2 removes 'B'. The out-of-range 5 removes 'A', −1 removes 'B',
    // and 0 removes both. The 'gama' record is never touched.
    const Case cases[] = {{1, {'B'}}, {2, {'A'}}, {5, {'B'}}, {-1, {'A'}}, {0, {}}};
    for (const auto& c : cases) {
        Description desc;
        twoPasp(desc);
        EXPECT_EQ(RemoveImageDescExtension(desc.get(), 'pasp', c.index), noErr) << c.index;
        std::vector<char> left;
        for (int32_t i = 1; i <= desc.Count('pasp'); ++i) left.push_back(static_cast<char>(desc.Stored('pasp', i)[0]));
        EXPECT_EQ(left, c.left) << c.index;
        EXPECT_EQ(desc.Count('gama'), 1) << c.index;
    }

    Description empty;
    EXPECT_EQ(RemoveImageDescExtension(empty.get(), 'pasp', 1), noErr);  // nothing to remove
    EXPECT_EQ(RemoveImageDescExtension(nullptr, 'pasp', 0), paramErr);
    Handle zero = NewHandle(0);
    // An empty handle is refused like a null one.
    EXPECT_EQ(RemoveImageDescExtension(reinterpret_cast<ImageDescriptionHandle>(zero), 'pasp', 0), paramErr);
    DisposeHandle(zero);
}

TEST(Extensions, NclcNames) {
    struct Case {
        int index;
        const char* matrix;
        const char* primaries;
        const char* transfer;
    };
    // Index 2 maps to the named unknown values. Indices without a table entry, including 0 and −1,
    // give the generic "Unknown" strings, and each table covers different indices.
    constexpr Case cases[] = {
        {1, "kQTMatrix_ITU_R_709_2", "kQTPrimaries_ITU_R709_2", "kQTTransferFunction_ITU_R709_2"},
        {2, "kQTMatrix_Unknown", "kQTPrimaries_Unknown", "kQTTransferFunction_Unknown"},
        {5, "Unknown matrix", "kQTPrimaries_EBU_3213", "Unknown transfer function"},
        {6, "kQTMatrix_ITU_R_601_4", "kQTPrimaries_SMPTE_C", "Unknown transfer function"},
        {7, "kQTMatrix_SMPTE_240M_1995", "Unknown primary", "kQTTransferFunction_SMPTE_240M_1995"},
        {0, "Unknown matrix", "Unknown primary", "Unknown transfer function"},
        {-1, "Unknown matrix", "Unknown primary", "Unknown transfer function"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetNclcMatrixString(c.index), c.matrix) << c.index;
        EXPECT_STREQ(GetNclcPrimariesString(c.index), c.primaries) << c.index;
        EXPECT_STREQ(GetNclcTransferFunctionString(c.index), c.transfer) << c.index;
    }
}
