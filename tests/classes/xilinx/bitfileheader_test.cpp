/*
 * Checks BitfileHeader's parse against images built from a BitfileRecipe. Every text field and the
 * big-endian count are read. A changed preamble byte, a header cut short, a length running past
 * the bytes, a wrong or missing tag, or a changed sync word byte each make parse return false. The
 * cut and overrun cases parse a copy sized exactly to the input, so any read past it goes beyond
 * the end of a heap block.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "bitfilefixture.h"

namespace {

// Parses a copy that ends exactly where the bytes end, so that the sanitizers
// see any read past them.
bool ParseExact(const std::vector<uint8_t>& bytes, size_t size, BitfileHeader* header) {
    // The copy's buffer holds exactly size bytes; size must not exceed bytes.size().
    const std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    return header->parse(copy.data(), copy.size());
}

// Where each text field's 2-byte length stands in a header of the recipe.
std::vector<size_t> LengthOffsets(const BitfileRecipe& recipe) {
    std::vector<size_t> offsets;
    // The first length follows the preamble and the 'a' tag. Each field then takes two length
    // bytes, its text, the zero the fixture appends and the next field's tag, so the 12-character
    // default design name puts the part length 16 bytes later.
    size_t at = sizeof kBitfilePreamble + 1;
    for (const std::string* text : {&recipe.design, &recipe.part, &recipe.date, &recipe.time}) {
        offsets.push_back(at);
        at += 2 + text->size() + 1 + 1;
    }
    return offsets;
}

TEST(BitfileHeader, ReadsEveryField) {
    BitfileRecipe recipe;
    recipe.payload = 1000;
    const auto image = BitfileImage(recipe);
    BitfileHeader header(image.data(), image.size());
    EXPECT_TRUE(header.valid);
    EXPECT_EQ(header.designName, "tarn2top.ncd");
    EXPECT_EQ(header.partName, "2vp30ff896");
    EXPECT_EQ(header.date, "2005/07/04");
    EXPECT_EQ(header.time, "10:11:12");
    // 1000 payload bytes plus the sync word's bytes, as BitfileHeaderBytes computes the count.
    EXPECT_EQ(header.numBytes, 1008u) << "a big-endian count";

    // The header alone, up to its sync word, is enough.
    const auto bytes = BitfileHeaderBytes(recipe);
    BitfileHeader alone;
    EXPECT_TRUE(ParseExact(bytes, bytes.size(), &alone));

    BitfileHeader empty;
    EXPECT_FALSE(empty.valid);
    EXPECT_EQ(empty.numBytes, 0u);
    // A null pointer is refused even with a nonzero size.
    EXPECT_FALSE(empty.parse(nullptr, 100));
}

TEST(BitfileHeader, APreambleDifferingInAnyByteIsInvalid) {
    const auto image = BitfileImage({});
    for (size_t i = 0; i < sizeof kBitfilePreamble; ++i) {
        auto broken = image;
        // Flipping one bit in each byte in turn shows that every preamble byte is compared.
        broken[i] ^= 0x40;
        BitfileHeader header;
        EXPECT_FALSE(header.parse(broken.data(), broken.size())) << "byte " << i;
    }
}

TEST(BitfileHeader, AHeaderCutShortAnywhereIsInvalid) {
    const auto bytes = BitfileHeaderBytes({});
    for (size_t size = 0; size < bytes.size(); ++size) {
        BitfileHeader header;
        EXPECT_FALSE(ParseExact(bytes, size, &header)) << "cut at " << size;
    }
}

TEST(BitfileHeader, LengthsThatOverrunTheBytesAreInvalid) {
    const BitfileRecipe recipe;
    const auto bytes = BitfileHeaderBytes(recipe);
    for (size_t offset : LengthOffsets(recipe)) {
        // One length is the 16-bit maximum; the other is one byte more than what follows the two
        // length bytes, the smallest overrun.
        for (size_t length : {size_t{0xFFFF}, bytes.size() - offset - 2 + 1}) {
            auto broken = bytes;
            broken[offset] = static_cast<uint8_t>(length >> 8);
            broken[offset + 1] = static_cast<uint8_t>(length);
            BitfileHeader header;
            EXPECT_FALSE(ParseExact(broken, broken.size(), &header))
                << "length at " << offset << " set to " << length;
        }
    }
}

TEST(BitfileHeader, TagsMustFollowInOrderAndTheSyncWordMustFollowTheCount) {
    const BitfileRecipe recipe;
    const auto bytes = BitfileHeaderBytes(recipe);
    for (size_t offset : LengthOffsets(recipe)) {
        auto broken = bytes;
        broken[offset - 1] = 'x';
        BitfileHeader header;
        EXPECT_FALSE(header.parse(broken.data(), broken.size())) << "tag at " << offset - 1;
    }
    // The count tag 'e' stands before the four count bytes and the sync word that end the header.
    const size_t countTag = bytes.size() - sizeof kBitfileSyncWord - 5;
    auto noCount = bytes;
    noCount[countTag] = 'f';
    BitfileHeader header;
    EXPECT_FALSE(header.parse(noCount.data(), noCount.size()));

    for (size_t i = 0; i < sizeof kBitfileSyncWord; ++i) {
        auto badSync = bytes;
        badSync[bytes.size() - sizeof kBitfileSyncWord + i] ^= 0x01;
        BitfileHeader wrong;
        EXPECT_FALSE(wrong.parse(badSync.data(), badSync.size())) << "sync byte " << i;
        // parse fails on the sync word after numBytes was already stored: 64 payload bytes plus
        // the sync word's bytes.
        EXPECT_EQ(wrong.numBytes, 72u) << "the count is read before the sync word";
    }
}

TEST(BitfileHeader, ATextEndsAtItsZeroOrAtTheEndOfItsField) {
    // A design field of four bytes with no zero, then a part field whose
    // zero comes before the end of the field.
    std::vector<uint8_t> image(std::begin(kBitfilePreamble), std::end(kBitfilePreamble));
    // Lengths are big-endian and count the zero when there is one. The design field has 4 bytes
    // and no zero, the part field's 6 bytes stop at the zero after "xy", a date length of 0 yields
    // an empty text, and count bytes 0, 0, 0, 8 give 8.
    const std::vector<uint8_t> fields = {
        'a', 0, 4, 'A', 'B', 'C', 'D',
        'b', 0, 6, 'x', 'y', 0, 'z', 'z', 0,
        'c', 0, 0,
        'd', 0, 2, '9', 0,
        'e', 0, 0, 0, 8,
    };
    image.insert(image.end(), fields.begin(), fields.end());
    image.insert(image.end(), std::begin(kBitfileSyncWord), std::end(kBitfileSyncWord));
    BitfileHeader header;
    ASSERT_TRUE(ParseExact(image, image.size(), &header));
    EXPECT_EQ(header.designName, "ABCD");
    EXPECT_EQ(header.partName, "xy");
    EXPECT_EQ(header.date, "");
    EXPECT_EQ(header.time, "9");
    EXPECT_EQ(header.numBytes, 8u);
}

}  // namespace
