// Property lists made to break a reader: each is refused or read, quickly and
// in little memory, and a preference file among them is set aside while the
// domain goes on with no values.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/plist.h"
#include "foundation/plistlimits.h"
#include "foundation/preferences.h"
#include "foundation/testroot.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

long peakResidentKilobytes() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Parses and says how it went; fails the test when the parse takes long or
// grows the process by more than a generous bound. A hang or a blow-up
// shows here rather than as a test that never ends.
std::optional<plist::Value> boundedParse(const Bytes& bytes, const std::string& what, std::string* error) {
    const long before = peakResidentKilobytes();
    const auto start = std::chrono::steady_clock::now();
    auto value = plist::parse(bytes, error);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0) << what;
    EXPECT_LT(peakResidentKilobytes() - before, 512L * 1024) << what;
    return value;
}

// A binary list of the given objects, as the format lays them out: the
// objects, their offsets, then the trailer naming the top one.
Bytes binaryList(const std::vector<Bytes>& objects, size_t refSize, uint64_t top) {
    Bytes out = bytesOf("bplist00");
    std::vector<uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const uint64_t table = out.size();
    for (const uint64_t offset : offsets) {
        uint8_t word[4];
        store_be32(word, static_cast<uint32_t>(offset));
        out.insert(out.end(), word, word + 4);
    }
    uint8_t trailer[32] = {};
    trailer[6] = 4;
    trailer[7] = static_cast<uint8_t>(refSize);
    store_be64(trailer + 8, objects.size());
    store_be64(trailer + 16, top);
    store_be64(trailer + 24, table);
    out.insert(out.end(), trailer, trailer + sizeof trailer);
    return out;
}

Bytes bigEndian(uint64_t value, size_t width) {
    Bytes out(width);
    for (size_t i = 0; i < width; ++i) out[width - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An object's marker with its count, the count following as an integer
// object when it does not fit in the marker.
Bytes counted(uint8_t kind, uint64_t count) {
    if (count < 15) return {static_cast<uint8_t>(kind << 4 | count)};
    const size_t width = count < 256 ? 1 : count < 65536 ? 2 : count < (uint64_t{1} << 32) ? 4 : 8;
    const uint8_t power = width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
    return Bytes{static_cast<uint8_t>(kind << 4 | 0xF), static_cast<uint8_t>(0x10 | power)} + bigEndian(count, width);
}

Bytes asciiKey() { return counted(0x5, 1) + bytesOf("k"); }

// {"k": [the same text or data, `refs` times]}.
Bytes sharedObjectBomb(uint64_t refs, uint64_t size, uint8_t kind) {
    const Bytes dict = counted(0xD, 1) + Bytes{1, 2};
    const Bytes array = counted(0xA, refs) + Bytes(refs, 3);
    const Bytes big = counted(kind, size) + Bytes(size, 'A');
    return binaryList({dict, asciiKey(), array, big}, 1, 0);
}

// {"k": [[[...]]]}, `depth` arrays deep.
Bytes deepBinary(uint32_t depth) {
    std::vector<Bytes> objects;
    for (uint32_t i = 0; i + 1 < depth; ++i) objects.push_back(Bytes{0xA1} + bigEndian(i + 1, 4));
    objects.push_back({0xA0});
    objects.push_back(asciiKey());
    objects.push_back(Bytes{0xD1} + bigEndian(depth, 4) + bigEndian(0, 4));
    return binaryList(objects, 4, depth + 1);
}

// {"k": array}, each array holding the next one twice.
Bytes doublingBomb(uint8_t levels) {
    std::vector<Bytes> objects;
    for (uint8_t i = 0; i < levels; ++i) objects.push_back({0xA2, uint8_t(i + 1), uint8_t(i + 1)});
    objects.push_back({0xA0});
    objects.push_back(asciiKey());
    objects.push_back({0xD1, uint8_t(levels + 1), 0});
    return binaryList(objects, 1, levels + 2);
}

std::string repeated(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// {"k": `depth` nested arrays}, each opening tag followed by `filler`, which
// hides closing tags from a reader that ends markup at the wrong place.
Bytes xmlDeep(size_t depth, std::string_view filler = "") {
    return bytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>k</key>\n" +
                   repeated("<array>" + std::string(filler), depth) + repeated("</array>", depth) +
                   "\n</dict>\n</plist>\n");
}

Bytes xmlDocument(std::string_view doctype, std::string_view body) {
    return bytesOf("<?xml version=\"1.0\"?>\n" + std::string(doctype) + "\n<plist version=\"1.0\">" +
                   std::string(body) + "</plist>\n");
}

Bytes randomBytes(size_t count) {
    std::mt19937 random(24);
    Bytes out(count);
    for (auto& b : out) b = static_cast<uint8_t>(random());
    return out;
}

// A binary dictionary of a hundred integers, as written by another program.
Bytes binaryHundred() {
    std::vector<Bytes> objects{counted(0xD, 1) + Bytes{1, 2}, asciiKey(), counted(0xA, 100)};
    for (uint8_t i = 0; i < 100; ++i) objects[2].push_back(uint8_t(3 + i));
    for (uint8_t i = 0; i < 100; ++i) objects.push_back({0x10, i});
    return binaryList(objects, 1, 0);
}

Bytes truncated(Bytes bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// The family of hostile lists our tools generate, and the nesting tricks
// that hide closing tags from a careless count; each is refused (with the
// reason given) or read.
TEST(HostilePropertyLists, EachIsRefusedOrRead) {
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* error;   // nullptr: read
    };
    const Case cases[] = {
        {"a 4000-byte text referred to a million times", [] { return sharedObjectBomb(1000000, 4000, 0x5); },
         "too large"},
        {"a 10 KB text referred to 100,000 times", [] { return sharedObjectBomb(100000, 10000, 0x5); },
         "too large"},
        {"a 1 MB text referred to a million times", [] { return sharedObjectBomb(1000000, 1000000, 0x5); },
         "too large"},
        {"1 MB of data referred to a million times", [] { return sharedObjectBomb(1000000, 1000000, 0x4); },
         "too large"},
        {"1 MB of data referred to five times", [] { return sharedObjectBomb(5, 1000000, 0x4); }, "too large"},
        {"1 MB of data referred to three times", [] { return sharedObjectBomb(3, 1000000, 0x4); }, nullptr},
        {"binary arrays 100,000 deep", [] { return deepBinary(100000); }, "nested too deeply"},
        {"binary arrays 100 deep", [] { return deepBinary(100); }, nullptr},
        {"arrays doubling 40 times", [] { return doublingBomb(40); }, "too many values"},
        {"XML arrays a million deep", [] { return xmlDeep(1000000); }, "too large"},
        {"XML arrays 100,000 deep", [] { return xmlDeep(100000); }, "nested too deeply"},
        {"XML arrays 100 deep", [] { return xmlDeep(100); }, nullptr},
        {"closing tags in processing instructions, a million deep",
         [] { return xmlDeep(1000000, "<?x ></a>?>"); }, "too large"},
        {"closing tags in processing instructions, 100,000 deep",
         [] { return xmlDeep(100000, "<?x ></a>?>"); }, "nested too deeply"},
        {"closing tags in comments", [] { return xmlDeep(1000, "<!-- ></array> -->"); }, "nested too deeply"},
        {"closing tags in CDATA sections", [] { return xmlDeep(1000, "<![CDATA[ ></array> ]]>"); },
         "nested too deeply"},
        {"closing tags in attribute values", [] { return xmlDeep(1000, "<string a=\"></array>\"/>"); },
         "not a property list"},
        {"'>' in attribute values", [] { return xmlDeep(1000, "<true a='>'/>"); }, "nested too deeply"},
        {"harmless processing instructions and comments", [] { return xmlDeep(100, "<?x ?><!-- > -->"); },
         nullptr},
        {"entities expanding a billion times",
         [] {
             return xmlDocument(
                 "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;\">]>",
                 "<dict><key>k</key><string>&lol2;</string></dict>");
         },
         "not a property list"},
        {"an external entity",
         [] {
             return xmlDocument("<!DOCTYPE p [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>",
                                "<dict><key>k</key><string>&xxe;</string></dict>");
         },
         "not a property list"},
        {"a declaration outside the document type",
         [] { return xmlDocument("", "<!ENTITY x \"y\"><dict/>"); }, "holds declarations"},
        {"the usual document type",
         [] {
             return xmlDocument("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
                                "<dict><key>k</key><string>v</string></dict>");
         },
         nullptr},
        {"a numeric reference to character zero",
         [] { return xmlDocument("", "<dict><key>a&#0;b</key><string>c&#x0;</string></dict>"); },
         "not a property list"},
        {"random bytes", [] { return randomBytes(4096); }, "holds a zero byte"},
        {"a binary list cut short", [] { return truncated(binaryHundred(), 20); }, "not a property list"},
        {"a whole binary list", binaryHundred, nullptr},
        {"an empty file", [] { return Bytes{}; }, "empty"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto value = boundedParse(c.make(), c.what, &error);
        EXPECT_EQ(bool(value), c.error == nullptr) << c.what << ": " << error;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.what;
        }
    }
}

// The files that once crashed, hung or exhausted the reader.
struct HostileFile {
    const char* name;
    const char* error;   // nullptr: read
};
constexpr HostileFile kHostileFiles[] = {
    {"prefs-utf16-nul-value.plist", "holds a zero character in a text"},
    {"prefs-utf16-nul-key.plist", "holds a zero character in a text"},
    {"prefs-xml-raw-nul.plist", "holds a zero byte"},
    {"prefs-xml-pi-nesting-200000.plist", "too large"},
    {"prefs-binary-array-200000.plist", nullptr},
    {"prefs-shared-string-bomb-110KB.plist", "too large"},
};

std::string hostilePath(const std::string& name) {
    const std::string packed = TARN_HOSTILE_UNPACKED_DIR "/" + name;
    return fnd::fileExists(packed) ? packed : TARN_HOSTILE_DIR "/" + name;
}

TEST(HostilePropertyLists, FilesThatOnceBrokeTheReader) {
    for (const auto& file : kHostileFiles) {
        const auto bytes = fnd::readFile(hostilePath(file.name), 64 << 20);
        ASSERT_TRUE(bytes) << file.name;
        std::string error;
        const auto value = boundedParse(*bytes, file.name, &error);
        EXPECT_EQ(bool(value), file.error == nullptr) << file.name << ": " << error;
        if (file.error) {
            EXPECT_EQ(error, file.error) << file.name;
        }
    }
    // The long array is read whole.
    const auto dict = plist::readDict(hostilePath("prefs-binary-array-200000.plist"));
    ASSERT_TRUE(dict);
    ASSERT_EQ(dict->size(), 1u);
    const auto* array = std::get_if<plist::Array>(&dict->begin()->second);
    ASSERT_TRUE(array);
    EXPECT_EQ(array->size(), 200000u);
}

// As a preference file, each refused one is set aside once, reported, and
// the domain answers as if there were none.
TEST(HostilePropertyLists, RefusedPreferenceFilesAreSetAside) {
    const fnd::PreferenceScope scope{fnd::PreferenceUser::Current, fnd::PreferenceHost::Any};
    for (const auto& file : kHostileFiles) {
        if (!file.error) continue;
        fnd::ScopedTestRoot root;
        const std::string domainFile = *fnd::PreferenceDomain::filePath("com.zeb.hostile", scope);
        std::filesystem::create_directories(std::filesystem::path(domainFile).parent_path());
        std::filesystem::copy_file(hostilePath(file.name), domainFile);

        fnd::LogCapture log;
        fnd::PreferenceDomain domain("com.zeb.hostile");
        EXPECT_FALSE(domain.value("k", scope)) << file.name;
        EXPECT_EQ(log.messages().size(), 1u) << file.name;
        EXPECT_TRUE(log.contains(std::string(file.error) + "); set aside as")) << file.name;
        EXPECT_FALSE(fnd::fileExists(domainFile)) << file.name;
        EXPECT_TRUE(fnd::fileExists(domainFile + ".corrupt")) << file.name;
        domain.setValue("k", int64_t{1}, scope);
        EXPECT_TRUE(domain.synchronize(scope)) << file.name;
        EXPECT_EQ(fnd::PreferenceDomain("com.zeb.hostile").integerValue("k", scope), 1) << file.name;
    }
}

TEST(HostilePropertyLists, AFileLargerThanAnyListIsRefusedUnread) {
    fnd::ScopedTestRoot root;
    const std::string path = root.path() + "/huge.plist";
    ASSERT_TRUE(fnd::writeFileAtomically(path, "<plist/>"));
    ASSERT_EQ(::truncate(path.c_str(), off_t{100} << 30), 0);   // sparse: takes no room
    std::string error;
    EXPECT_FALSE(plist::readDict(path, &error));
    EXPECT_EQ(error, "too large");
}

}  // namespace
