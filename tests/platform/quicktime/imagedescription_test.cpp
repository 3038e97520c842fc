#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/memory.h"

namespace {

ImageDescriptionHandle NewDescription() {
    // The handle is cleared first, so every header field not set here is zero; idSize starts at
    // the bare header, meaning no extensions.
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    (*desc)->idSize = sizeof(ImageDescription);
    (*desc)->cType = 'v210';
    (*desc)->width = 1920;
    (*desc)->height = 1080;
    return desc;
}

Handle HandleOf(const std::string& bytes) {
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// The data handle is disposed as soon as the call returns, so later reads succeed only if the
// description kept its own copy of the bytes.
OSErr Add(ImageDescriptionHandle desc, OSType type, const std::string& data) {
    Handle h = HandleOf(data);
    const OSErr err = AddImageDescriptionExtension(desc, h, type);
    DisposeHandle(h);
    return err;
}

int32_t Count(ImageDescriptionHandle desc, OSType type) {
    // -1 is never a valid count, so a call that leaves count unset fails the comparison.
    int32_t count = -1;
    EXPECT_EQ(CountImageDescriptionExtensionType(desc, type, &count), noErr);
    return count;
}

std::string Get(ImageDescriptionHandle desc, OSType type, int32_t index) {
    Handle h = nullptr;
    if (GetImageDescriptionExtension(desc, &h, type, index) != noErr) return "<none>";
    // The handle Get hands back belongs to the caller and is disposed here once its bytes are
    // copied.
    std::string bytes(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandle(h);
    return bytes;
}

std::string DescriptionBytes(ImageDescriptionHandle desc) {
    return std::string(reinterpret_cast<char*>(*desc), static_cast<size_t>(GetHandleSize(reinterpret_cast<Handle>(desc))));
}

void Dispose(ImageDescriptionHandle desc) { DisposeHandle(reinterpret_cast<Handle>(desc)); }

// 'nclc' 1, 1, 1 as stored: big-endian.
std::string Nclc() {
    std::string colr(10, '\0');
    // The stored words are big-endian whatever the host, so the expected bytes are built with the
    // store_be helpers rather than native integers.
    store_be32(colr.data(), 'nclc');
    store_be16(colr.data() + 4, 1);
    store_be16(colr.data() + 6, 1);
    store_be16(colr.data() + 8, 1);
    return colr;
}

}  // namespace

TEST(ImageDescriptionExtensions, RoundTripAndStoredLayout) {
    ImageDescriptionHandle desc = NewDescription();
    ASSERT_EQ(Add(desc, 'colr', Nclc()), noErr);
    ASSERT_EQ(Add(desc, 'gama', std::string("\x00\x02\x33\x33", 4)), noErr);
    ASSERT_EQ(Add(desc, 'gama', std::string("\x00\x01\xCC\xCC", 4)), noErr);
    ASSERT_EQ(Add(desc, 'rowb', ""), noErr);

    // Each extension adds an 8-byte size and type before its data: 'colr' is 8 + 10 = 18, each
    // 4-byte 'gama' is 12 and the empty 'rowb' is 8, for 136 in all.
    EXPECT_EQ((*desc)->idSize, 86 + 18 + 12 + 12 + 8);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(desc)), (*desc)->idSize);
    EXPECT_EQ((*desc)->width, 1920);  // the header is untouched
    // Stored as [size][type][data], big-endian, straight after the header.
    const std::string bytes = DescriptionBytes(desc);
    // The stored size counts its own 8-byte prefix, so the next extension starts at 86 + 18 = 104.
    EXPECT_EQ(load_be32(bytes.data() + 86), 18u);
    EXPECT_EQ(load_be32(bytes.data() + 90), uint32_t{'colr'});
    EXPECT_EQ(bytes.substr(94, 10), Nclc());
    EXPECT_EQ(load_be32(bytes.data() + 104), 12u);
    EXPECT_EQ(load_be32(bytes.data() + 108), uint32_t{'gama'});

    EXPECT_EQ(Count(desc, 'colr'), 1);
    EXPECT_EQ(Count(desc, 'gama'), 2);
    EXPECT_EQ(Count(desc, 'fiel'), 0);
    EXPECT_EQ(Get(desc, 'colr', 1), Nclc());
    EXPECT_EQ(Get(desc, 'gama', 2), std::string("\x00\x01\xCC\xCC", 4));
    // An empty extension is still found and yields an empty string, unlike a missing one.
    EXPECT_EQ(Get(desc, 'rowb', 1), "");
    EXPECT_EQ(Get(desc, 'gama', 3), "<none>");
    // Index 0 is not a position, since counting starts at 1.
    EXPECT_EQ(Get(desc, 'gama', 0), "<none>");
    EXPECT_EQ(Get(desc, 'fiel', 1), "<none>");
    Dispose(desc);
}

TEST(ImageDescriptionExtensions, AByteCopyCarriesThem) {
    ImageDescriptionHandle desc = NewDescription();
    ASSERT_EQ(Add(desc, 'fiel', std::string("\x02\x0E", 2)), noErr);
    Handle copy = reinterpret_cast<Handle>(desc);
    // HandToHand duplicates the whole handle, and the extensions come with it because they live
    // inline after the header.
    ASSERT_EQ(HandToHand(&copy), noErr);
    const auto copied = reinterpret_cast<ImageDescriptionHandle>(copy);
    EXPECT_EQ(Get(copied, 'fiel', 1), std::string("\x02\x0E", 2));
    // ...and the copy is its own: changing one leaves the other.
    ASSERT_EQ(RemoveImageDescriptionExtension(desc, 'fiel', 1), noErr);
    EXPECT_EQ(Count(desc, 'fiel'), 0);
    EXPECT_EQ(Count(copied, 'fiel'), 1);
    Dispose(copied);
    Dispose(desc);
}

TEST(ImageDescriptionExtensions, RemoveByPositionAmongItsType) {
    struct Case {
        int32_t index;
        OSErr err;
        std::vector<std::string> gamasLeft;
    };
    // Index n removes the nth 'gama', counting only 'gama' entries and skipping the 'pasp' between
    // a and b; 0 and 4 (past the three) are refused and leave the list whole.
    const Case cases[] = {
        {1, noErr, {"b", "c"}},
        {2, noErr, {"a", "c"}},
        {3, noErr, {"a", "b"}},
        {4, paramErr, {"a", "b", "c"}},
        {0, paramErr, {"a", "b", "c"}},
    };
    for (const Case& test : cases) {
        ImageDescriptionHandle desc = NewDescription();
        Add(desc, 'gama', "a");
        Add(desc, 'pasp', "12345678");
        Add(desc, 'gama', "b");
        Add(desc, 'gama', "c");
        EXPECT_EQ(RemoveImageDescriptionExtension(desc, 'gama', test.index), test.err) << test.index;
        std::vector<std::string> left;
        for (int32_t i = 1; i <= Count(desc, 'gama'); ++i) left.push_back(Get(desc, 'gama', i));
        EXPECT_EQ(left, test.gamasLeft) << test.index;
        EXPECT_EQ(Get(desc, 'pasp', 1), "12345678") << test.index;
        // Removal shrinks the handle by the same amount as idSize.
        EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(desc)), (*desc)->idSize) << test.index;
        Dispose(desc);
    }
}

TEST(ImageDescriptionExtensions, DamagedListsKeepWhatFollows) {
    ImageDescriptionHandle desc = NewDescription();
    ASSERT_EQ(Add(desc, 'gama', "gggg"), noErr);
    // A terminating zero word and a stray byte after the list, inside idSize.
    Handle h = reinterpret_cast<Handle>(desc);
    const Size before = GetHandleSize(h);
    SetHandleSize(h, before + 5);
    std::memcpy(*h + before, "\0\0\0\0Z", 5);
    (*desc)->idSize = before + 5;

    // The zero size word ends the list, so the five trailing bytes are neither counted nor parsed.
    EXPECT_EQ(Count(desc, 'gama'), 1);
    ASSERT_EQ(Add(desc, 'fiel', "\x01\x00"), noErr);  // goes in before the tail
    EXPECT_EQ(Count(desc, 'fiel'), 1);
    EXPECT_EQ(Get(desc, 'gama', 1), "gggg");
    const std::string bytes = DescriptionBytes(desc);
    EXPECT_EQ(bytes.substr(bytes.size() - 5), std::string("\0\0\0\0Z", 5));
    EXPECT_EQ(static_cast<size_t>((*desc)->idSize), bytes.size());

    // An extension claiming more than is there ends the list.
    store_be32(*h + sizeof(ImageDescription), 0x7FFFFFF0);
    EXPECT_EQ(Count(desc, 'gama'), 0);
    EXPECT_EQ(Count(desc, 'fiel'), 0);
    Dispose(desc);
}

TEST(ImageDescriptionExtensions, UnusableDescriptionsAreRefused) {
    int32_t count = 5;
    EXPECT_EQ(CountImageDescriptionExtensionType(nullptr, 'gama', &count), paramErr);
    // Even on refusal the count is set to 0; it was 5.
    EXPECT_EQ(count, 0);

    ImageDescriptionHandle desc = NewDescription();
    struct Case {
        int32_t idSize;
        const char* what;
    };
    // idSize 85 is below the header, 87 runs past the 86-byte handle, and -1 is negative; each of
    // the four calls must refuse all three.
    const Case cases[] = {{85, "shorter than the header"}, {87, "longer than the handle"}, {-1, "negative"}};
    for (const Case& c : cases) {
        (*desc)->idSize = c.idSize;
        EXPECT_EQ(CountImageDescriptionExtensionType(desc, 'gama', &count), paramErr) << c.what;
        EXPECT_EQ(Add(desc, 'gama', "x"), paramErr) << c.what;
        EXPECT_EQ(RemoveImageDescriptionExtension(desc, 'gama', 1), paramErr) << c.what;
        // Preset to a non-null value, so the refusal resetting h to nullptr can be seen.
        Handle h = reinterpret_cast<Handle>(uintptr_t{1});
        EXPECT_EQ(GetImageDescriptionExtension(desc, &h, 'gama', 1), paramErr) << c.what;
        EXPECT_EQ(h, nullptr) << c.what;
    }
    (*desc)->idSize = sizeof(ImageDescription);
    // Type 0 is refused, and a null data handle gets an error of its own.
    EXPECT_EQ(Add(desc, 0, "x"), paramErr);
    EXPECT_EQ(AddImageDescriptionExtension(desc, nullptr, 'gama'), nilHandleErr);

    // Too small a handle to hold the header at all.
    Handle tiny = NewHandleClear(10);
    EXPECT_EQ(CountImageDescriptionExtensionType(reinterpret_cast<ImageDescriptionHandle>(tiny), 'gama', &count),
              paramErr);
    DisposeHandle(tiny);

    // No memory to grow: the description is left as it was.
    {
        quicktime::ScopedAllocationFailure failing(1);  // the extension's own handle
        EXPECT_EQ(Add(desc, 'gama', "x"), memFullErr);
    }
    EXPECT_EQ(Count(desc, 'gama'), 0);
    EXPECT_EQ((*desc)->idSize, static_cast<int32_t>(sizeof(ImageDescription)));
    Dispose(desc);
}
