/*
 * Tests the plist reader and writer: every value type round-trips through the XML file form, a
 * hand-laid binary list reads correctly, and malformed, deeply nested, exponentially shared or
 * cyclic input is refused with a set reason. The PlistFile fixture gives each test a fresh test
 * root with a file path inside it. Helpers build XML and binary bytes by hand, so parse sees input
 * the writer would never produce. FileSizeLimit lowers the file-size limit for one scope, which
 * lets a test make a write fail part-way and check that the old file survives with no temporary
 * beside it.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "base/byteorder.h"
#include "foundation/files.h"
#include "foundation/plist.h"
#include "foundation/testroot.h"

namespace {

// Reads at most 1 MiB (1 << 20). An unreadable file yields "<unreadable>", unlike any text these
// tests write, so a vanished file fails the comparison instead of crashing the test.
std::string readText(const std::string& path) {
    const auto bytes = fnd::readFile(path, 1 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<unreadable>");
}

class PlistFile : public ::testing::Test {
protected:
    fnd::ScopedTestRoot root;
    // Members are initialised in declaration order, so root already exists when its path is used
    // here.
    std::string file = root.path() + "/values.plist";
};

TEST_F(PlistFile, EveryValueTypeSurvivesTheXmlForm) {
    const plist::Dict original{
        {"negative", int64_t{-123456789012}},
        {"int32 min", int64_t{INT32_MIN}},
        {"int64 extremes", plist::Array{int64_t{INT64_MIN}, int64_t{INT64_MAX}}},
        {"zero", int64_t{0}},
        {"tenth", 0.1},
        {"third", 1.0 / 3.0},
        {"tiny", 4.9406564584124654e-324},
        {"huge", -1.7976931348623157e308},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"yes", true},
        {"no", false},
        {"xml specials", "<key>&amp; \"quoted\" 'single' </plist> ]]>"},
        {"non-ASCII", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac"},
        {"control characters", "tab\tline\nreturn\r"},
        {"empty", ""},
        {"data", plist::Data{0x00, 0xFF, 0x10, 0x3C, 0x26}},
        {"empty data", plist::Data{}},
        {"date", plist::Date{1104537600.0}},   // 2005-01-01, whole seconds
        {"early date", plist::Date{-86400.0 * 365}},
        {"nested", plist::Dict{{"list", plist::Array{int64_t{1}, "two", plist::Dict{}}}, {"", "empty key"}}},
        {"key <with> & odd \xc3\xa9 characters", int64_t{7}},
    };
    ASSERT_TRUE(plist::writeAtomically(file, original));
    const auto read = plist::readDict(file);
    ASSERT_TRUE(read);
    // The size check catches extra keys read back, which the per-key loop below would miss.
    EXPECT_EQ(read->size(), original.size());
    for (const auto& [key, value] : original) {
        const auto found = read->find(key);
        ASSERT_NE(found, read->end()) << key;
        // The comparison uses Value's own operator==, and the failure message names only the key.
        EXPECT_TRUE(found->second == value) << key;
    }
}

TEST_F(PlistFile, NotANumberSurvivesAsNotANumber) {
    // NaN gets its own test because it never compares equal to itself, so the round-trip check
    // above cannot confirm it; only isnan is asked here.
    ASSERT_TRUE(plist::writeAtomically(file, {{"nan", std::nan("")}}));
    const auto read = plist::readDict(file);
    ASSERT_TRUE(read);
    const auto* d = std::get_if<double>(&read->at("nan"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(std::isnan(*d));
}

TEST(Plist, ReadsTheBinaryForm) {
    // {"neg": -7, "pi": 3.25, "yes": true, "text": "café <&>" (UTF-16),
    //  "blob": <00 01 ff>, "when": 100.25 s after 2001, "list": [1, "x"]}
    constexpr uint8_t binary[] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd7, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0b, 0x0d,
        0x02, 0x04, 0x06, 0x08, 0x0a, 0x0c, 0x0e, 0x53, 0x6e, 0x65, 0x67, 0x13, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xf9, 0x52, 0x70, 0x69, 0x22, 0x40, 0x50, 0x00, 0x00, 0x53, 0x79, 0x65, 0x73,
        0x09, 0x54, 0x74, 0x65, 0x78, 0x74, 0x68, 0x00, 0x63, 0x00, 0x61, 0x00, 0x66, 0x00, 0xe9, 0x00,
        0x20, 0x00, 0x3c, 0x00, 0x26, 0x00, 0x3e, 0x54, 0x62, 0x6c, 0x6f, 0x62, 0x43, 0x00, 0x01, 0xff,
        0x54, 0x77, 0x68, 0x65, 0x6e, 0x33, 0x40, 0x59, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x54, 0x6c,
        0x69, 0x73, 0x74, 0xa2, 0x0f, 0x10, 0x10, 0x01, 0x51, 0x78, 0x08, 0x17, 0x1b, 0x24, 0x27, 0x2c,
        0x30, 0x31, 0x36, 0x47, 0x4c, 0x50, 0x55, 0x5e, 0x63, 0x66, 0x68, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6a,
    };
    const auto value = plist::parse(binary);
    ASSERT_TRUE(value);
    const auto* dict = std::get_if<plist::Dict>(&*value);
    ASSERT_TRUE(dict);
    // The expected text is the UTF-8 form of the UTF-16 string in the bytes. The date adds the
    // file's 100.25 stored seconds to the base offset, because Date holds secondsSince1970.
    const plist::Dict expected{
        {"neg", int64_t{-7}},
        {"pi", 3.25},
        {"yes", true},
        {"text", "caf\xc3\xa9 <&>"},
        {"blob", plist::Data{0x00, 0x01, 0xff}},
        {"when", plist::Date{978307200.0 + 100.25}},
        {"list", plist::Array{int64_t{1}, "x"}},
    };
    EXPECT_TRUE(*dict == expected);
}

TEST(Plist, MalformedInputIsReportedNotParsed) {
    // The cases are: empty input, plain text, XML cut off inside a dict, a binary header with a
    // dict marker but no offsets or trailer, and a bare header. Any reason passes, as long as it
    // is not empty.
    const std::string cases[] = {
        "",
        "not a property list",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
        "bplist00\xd1\x01\x02",
        "bplist00",
    };
    for (const auto& text : cases) {
        std::string error;
        const auto value = plist::parse(
            std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &error);
        EXPECT_FALSE(value) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

std::optional<plist::Value> parseText(const std::string& text, std::string* error = nullptr) {
    return plist::parse(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

// Wraps a single integer in `levels` dicts, each keyed "k". For example, nestedXml(2) gives
// <dict><key>k</key><dict><key>k</key><integer>1</integer></dict></dict>.
std::string nestedXml(int levels) {
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < levels; ++i) xml += "<dict><key>k</key>";
    xml += "<integer>1</integer>";
    for (int i = 0; i < levels; ++i) xml += "</dict>";
    return xml + "</plist>";
}

// 100 levels read and 200 are refused, so the depth limit lies between them. 20000 levels must
// give the same message rather than exhaust the stack.
TEST(Plist, DeepXmlNestingIsRefusedBeforeItReachesTheParser) {
    EXPECT_TRUE(parseText(nestedXml(100)));
    for (int levels : {200, 20000}) {
        std::string error;
        EXPECT_FALSE(parseText(nestedXml(levels), &error)) << levels;
        EXPECT_EQ(error, "nested too deeply") << levels;
    }
}

// A binary list of `count` arrays, each referring to the objects that
// `refs` names for it, then one integer; object 0 is the top.
std::string binaryArrays(int count, const std::function<std::vector<uint32_t>(uint32_t)>& refs) {
    // The layout is the 8-byte header, then each array's marker with 4-byte big-endian refs, then
    // the integer, the offset table and the trailer.
    std::string bytes = "bplist00";
    std::vector<uint32_t> offsets;
    for (int i = 0; i < count; ++i) {
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        const auto to = refs(i);
        // The count sits in the marker's low nibble, so each array must refer to fewer than 15
        // objects; every case uses one or two.
        bytes += static_cast<char>(0xA0 | to.size());
        for (uint32_t r : to) {
            uint8_t ref[4];
            store_be32(ref, r);
            bytes.append(reinterpret_cast<const char*>(ref), 4);
        }
    }
    // The integer is object `count`, so a chain's last array, which refers to count, lands on it.
    offsets.push_back(static_cast<uint32_t>(bytes.size()));
    bytes += "\x10\x07";
    const uint64_t table = bytes.size();
    for (uint32_t offset : offsets) {
        uint8_t word[4];
        store_be32(word, offset);
        bytes.append(reinterpret_cast<const char*>(word), 4);
    }
    // Byte 6 sets 4-byte offsets and byte 7 sets 4-byte refs. The top field at byte 16 stays zero,
    // which makes object 0 the top.
    uint8_t trailer[32] = {};
    trailer[6] = 4;
    trailer[7] = 4;
    store_be64(trailer + 8, offsets.size());
    store_be64(trailer + 24, table);
    return bytes.append(reinterpret_cast<const char*>(trailer), sizeof trailer);
}

TEST(Plist, HostileBinaryListsAreRefused) {
    struct Case {
        const char* what;
        int count;
        std::function<std::vector<uint32_t>(uint32_t)> refs;
        const char* error;   // nullptr: reads
    };
    // In the doubling case the file holds only 41 objects, but expanding it would visit 2^40
    // (about 1.1e12) leaves. In the cycle case 0→1→2→0, the integer (object 3) is never referred
    // to.
    const Case cases[] = {
        {"a chain within the limit", 100, [](uint32_t i) { return std::vector<uint32_t>{i + 1}; }, nullptr},
        {"a chain too deep for the parser's stack", 200000,
         [](uint32_t i) { return std::vector<uint32_t>{i + 1}; }, "nested too deeply"},
        {"each level twice over the next", 40,
         [](uint32_t i) { return std::vector<uint32_t>{i + 1, i + 1}; }, "too many values"},
        {"a cycle", 3, [](uint32_t i) { return std::vector<uint32_t>{(i + 1) % 3}; }, "refers to itself"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto value = parseText(binaryArrays(c.count, c.refs), &error);
        EXPECT_EQ(bool(value), c.error == nullptr) << c.what;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.what;
        }
    }
}

// A missing file reports strerror(ENOENT), while a readable list whose top is an array reports
// "not a dictionary". This keeps read failures apart from a top value of the wrong type.
TEST_F(PlistFile, ReadDictSaysWhyItFound) {
    std::string error;
    EXPECT_FALSE(plist::readDict(file, &error));
    EXPECT_EQ(error, std::strerror(ENOENT));

    ASSERT_TRUE(fnd::writeFileAtomically(file, "<?xml version=\"1.0\"?><plist><array/></plist>"));
    EXPECT_FALSE(plist::readDict(file, &error));
    EXPECT_EQ(error, "not a dictionary");
}

// integerValue accepts only stored integers, never doubles or bools. numberValue widens an integer
// to double but refuses text, even text that looks numeric.
TEST(Plist, NumberReadsFollowTheNumberObjects) {
    EXPECT_EQ(plist::integerValue(int64_t{-4}), -4);
    EXPECT_FALSE(plist::integerValue(2.5));
    EXPECT_FALSE(plist::integerValue(true));
    EXPECT_EQ(plist::numberValue(int64_t{-4}), -4.0);
    EXPECT_EQ(plist::numberValue(2.5), 2.5);
    EXPECT_FALSE(plist::numberValue("2.5"));
}

TEST(Plist, DatesOutsideTheFileRangeAreClamped) {
    const auto xml = plist::toXml(plist::Date{1e18});
    ASSERT_TRUE(xml);
    const auto back = plist::parse(std::span(reinterpret_cast<const uint8_t*>(xml->data()), xml->size()));
    ASSERT_TRUE(back);
    const auto* date = std::get_if<plist::Date>(&*back);
    ASSERT_TRUE(date);
    // The date comes back as the same base offset the binary test adds, plus INT32_MAX seconds, so
    // 1e18 seconds is written clamped to that bound.
    EXPECT_EQ(date->secondsSince1970, 978307200.0 + INT32_MAX);
}

// Lowers the file-size limit so that writes past it fail as on a full disk.
class FileSizeLimit {
public:
    // The old limits are saved so the destructor can restore them. Only the soft limit is lowered,
    // so it can be raised again without privilege. SIGXFSZ is ignored because its default action
    // ends the process when the limit is passed; ignored, the write fails with EFBIG instead.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_ {};
    // Holds whatever std::signal returned, so the destructor puts the earlier handler back.
    void (*previousHandler_)(int);
};

// One case interrupts the write with a 4096-byte size limit against 64 KiB of text; the other two
// make the writer refuse a zero byte in a text or a key. After each, the file's text is unchanged
// and the folder holds only values.plist.
TEST_F(PlistFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const plist::Dict old{{"kept", int64_t{1}}};
    ASSERT_TRUE(plist::writeAtomically(file, old));
    const std::string oldText = readText(file);

    struct Case {
        const char* what;
        plist::Dict dict;
        rlim_t sizeLimit;   // 0: none
    };
    const Case cases[] = {
        {"disk full half-way", {{"big", std::string(64 * 1024, 'x')}}, 4096},
        {"text with a zero byte", {{"bad", std::string("a\0b", 3)}}, 0},
        {"key with a zero byte", {{std::string("k\0", 2), int64_t{1}}}, 0},
    };
    for (const auto& c : cases) {
        bool written = true;
        if (c.sizeLimit) {
            // The limit is scoped to this block, so it is lifted before readText and
            // directoryContents run.
            FileSizeLimit limit(c.sizeLimit);
            written = plist::writeAtomically(file, c.dict);
        } else {
            written = plist::writeAtomically(file, c.dict);
        }
        EXPECT_FALSE(written) << c.what;
        EXPECT_EQ(readText(file), oldText) << c.what;
        EXPECT_EQ(fnd::directoryContents(root.path()), std::vector<std::string>{"values.plist"}) << c.what;
    }
}

}  // namespace
