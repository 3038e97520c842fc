/*
 * Tests the foundation path, file, bundle, log and format helpers, each file test in a fresh test
 * root. Path cases pin down how last components, extensions and joins treat trailing slashes, dots
 * and empty strings. File cases cover the mode the atomic writer gives new and replaced files,
 * existence checks with and without following links, one-level listings, modification dates,
 * bounded reads that refuse folders, FIFOs and oversize files, and version strings from a bundle's
 * Info.plist. Log cases show that nested captures take the messages of their scope and that
 * uncaptured ones reach standard error with one line end each.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "foundation/bundle.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/plist.h"
#include "foundation/testroot.h"

namespace {

TEST(Paths, ComponentsAndExtensions) {
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutExtension;
    };
    // The extension follows the last dot of the last component and is empty when that dot starts
    // or ends the component; a trailing slash is dropped first, as "/a/b/" shows.
    const Case cases[] = {
        {"/Library/Application Support/ZEB/Tarn Presets/Studio.tarn", "Studio.tarn", "tarn",
         "/Library/Application Support/ZEB/Tarn Presets/Studio"},
        {"/a/b.tar.gz", "b.tar.gz", "gz", "/a/b.tar"},
        {"/a/b/", "b", "", "/a/b"},
        {"/a.d/b", "b", "", "/a.d/b"},
        {"/a/.profile", ".profile", "", "/a/.profile"},
        {"/a/name.", "name.", "", "/a/name."},
        {"plain", "plain", "", "plain"},
        {"/", "/", "", "/"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fnd::lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(fnd::pathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(fnd::deletingPathExtension(c.path), c.withoutExtension) << c.path;
    }
}

TEST(Paths, Appending) {
    struct Case {
        const char* path;
        const char* component;
        const char* joined;
    };
    // Exactly one slash joins the parts: a trailing slash on the path or a leading one on the
    // component is absorbed, and an empty side leaves the other unchanged.
    const Case cases[] = {
        {"/Library/QuickTime", "Tarn.component", "/Library/QuickTime/Tarn.component"},
        {"/Library/", "/QuickTime", "/Library/QuickTime"},
        {"/", "Applications", "/Applications"},
        {"", "name", "name"},
        {"/a", "", "/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fnd::appendingPathComponent(c.path, c.component), c.joined) << c.path << " + " << c.component;
    }
    EXPECT_EQ(fnd::appendingPathExtension("/p/Studio", "tarn"), "/p/Studio.tarn");
    // The trailing slash is dropped before the extension goes on.
    EXPECT_EQ(fnd::appendingPathExtension("/p/Studio/", "tarn"), "/p/Studio.tarn");
}

class Files : public ::testing::Test {
protected:
    fnd::ScopedTestRoot root;
    std::string at(const std::string& name) const { return root.path() + "/" + name; }
};

// A new file is no more open than the umask allows.
TEST_F(Files, AnAtomicWriteMakesANewFileNoMoreOpenThanTheUmaskAllows) {
    struct Case {
        mode_t umask;
        mode_t newMode;
    };
    // Each case restores the old umask before any assertion can return early; a new file gets 0666
    // with the umask bits cleared, e.g. 0666 & ~027 is 0640.
    for (const Case c : {Case{077, 0600}, Case{022, 0644}, Case{027, 0640}}) {
        const mode_t previous = ::umask(c.umask);
        EXPECT_EQ(fnd::currentUmask(), c.umask);
        const std::string path = at(fnd::format("new-%03o", unsigned(c.umask)));
        const bool written = fnd::writeFileAtomically(path, "bytes");
        ::umask(previous);
        ASSERT_TRUE(written);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.newMode) << "umask " << std::oct << c.umask;
    }
}

// A replaced file gives its mode only when it is a regular file of the user's own, met as itself, and never a
// set-id or sticky bit; a link, or what another user left at the name, gives none.
TEST_F(Files, AnAtomicWriteTakesNoModeFromALinkOrAnotherUsersFile) {
    struct Case {
        const char* name;
        bool link;
        uid_t owner;
        mode_t was;
        mode_t mode;  // under umask 077
    };
    // Modes expected under umask 077: a file given no mode gets 0600, while a mode taken over
    // loses only its set-id and sticky bits, so 06755 becomes 0755 and 0640 stays.
    const Case kCases[] = {
        {"a link to a file open to all", true, ::geteuid(), 0666, 0600},
        {"a link to a set-id file", true, ::geteuid(), 06777, 0600},
        {"another user's file", false, 4343, 0666, 0600},
        {"the user's own set-id file", false, ::geteuid(), 06755, 0755},
        {"the user's own file", false, ::geteuid(), 0640, 0640},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.owner != ::geteuid() && ::geteuid() != 0) continue;  // giving a file away needs root
        const std::string path = at("prefs.plist"), target = at("target");
        std::filesystem::remove(path);
        // In link cases the old file is written at target, and the name becomes a symlink to it
        // just below.
        ASSERT_TRUE(fnd::writeFileAtomically(c.link ? target : path, "old"));
        const std::string planted = c.link ? target : path;
        ASSERT_EQ(::chown(planted.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(planted.c_str(), c.was), 0);
        if (c.link) {
            ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        }
        const mode_t previous = ::umask(077);
        const bool written = fnd::writeFileAtomically(path, "new");
        ::umask(previous);
        ASSERT_TRUE(written);
        struct stat st {};
        // lstat looks at the name itself, so a link left in place would fail the mode check; the
        // write must replace it with a regular file.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.link) {
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.was) << "the link's target changed";
        }
    }
}

TEST_F(Files, ExistenceFoldersAndLinks) {
    ASSERT_TRUE(fnd::createDirectory(at("folder")));
    EXPECT_FALSE(fnd::createDirectory(at("folder")));
    EXPECT_FALSE(fnd::createDirectory(at("missing/child")));
    ASSERT_TRUE(fnd::writeFileAtomically(at("file"), "bytes"));
    ASSERT_EQ(::symlink("folder", at("link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);

    struct Case {
        const char* name;
        bool followLinks;
        bool exists;
        bool isFolder;
    };
    // Following links, a link to a folder is a folder and a dangling link does not exist; not
    // following, both links exist and neither is a folder.
    const Case cases[] = {
        {"folder", true, true, true},   {"file", true, true, false},
        {"link", true, true, true},     {"link", false, true, false},
        {"dangling", true, false, false}, {"dangling", false, true, false},
        {"missing", true, false, false},
    };
    for (const auto& c : cases) {
        // isFolder starts opposite to the expected answer, so each case proves fileExists wrote
        // it, including false for a missing path.
        bool isFolder = !c.isFolder;
        EXPECT_EQ(fnd::fileExists(at(c.name), &isFolder, c.followLinks), c.exists) << c.name;
        EXPECT_EQ(isFolder, c.isFolder) << c.name << " follow " << c.followLinks;
    }
}

TEST_F(Files, FolderContentsAreOneLevelWithoutDots) {
    ASSERT_TRUE(fnd::createDirectory(at("scan")));
    ASSERT_TRUE(fnd::createDirectory(at("scan/Blackmagic Startup")));
    ASSERT_TRUE(fnd::writeFileAtomically(at("scan/Blackmagic Startup/inner"), ""));
    ASSERT_TRUE(fnd::writeFileAtomically(at("scan/Deck Control"), ""));
    auto names = fnd::directoryContents(at("scan"));
    ASSERT_TRUE(names);
    // Sorted first because the order of directory entries is unspecified.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"Blackmagic Startup", "Deck Control"}));
    // A missing path and a plain file both give no list, not an empty one.
    EXPECT_FALSE(fnd::directoryContents(at("missing")));
    EXPECT_FALSE(fnd::directoryContents(at("scan/Deck Control")));
}

TEST_F(Files, ModificationDatesOfFilesAndLinks) {
    ASSERT_TRUE(fnd::writeFileAtomically(at("file"), "x"));
    ASSERT_EQ(::symlink("file", at("link").c_str()), 0);
    // Access and modification times are both set to 1000000000 seconds so the file's date is
    // known.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("file").c_str(), times, 0), 0);
    EXPECT_EQ(fnd::modificationDate(at("file"), false), 1000000000);
    EXPECT_EQ(fnd::modificationDate(at("link"), true), 1000000000);
    // Without following, the link's own date, set when it was made just above, is read instead of
    // the file's.
    EXPECT_NE(fnd::modificationDate(at("link"), false), 1000000000);
    // A missing path gives no date at all.
    EXPECT_FALSE(fnd::modificationDate(at("missing"), true));
}

TEST(FormatLocalTime, UsesTheGivenPattern) {
    std::tm local {};
    local.tm_year = 2005 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 9;
    local.tm_min = 5;
    // tm_mon counts from 0, so 2 prints as 03; tm_isdst of -1 lets mktime settle daylight saving
    // so the local time comes back as 09:05.
    local.tm_isdst = -1;
    EXPECT_EQ(fnd::formatLocalTime(std::mktime(&local), "%m/%d/%Y %H:%M"), "03/07/2005 09:05");
}

TEST_F(Files, ReadFileGivesTheBytesOrNothing) {
    // The bytes include a NUL and 0xff, so the read must be byte-exact rather than stop at a
    // terminator.
    const std::string bytes("a\0b\xff", 4);
    ASSERT_TRUE(fnd::writeFileAtomically(at("file"), bytes));
    EXPECT_EQ(fnd::readFile(at("file"), 1 << 20), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(fnd::writeFileAtomically(at("empty"), ""));
    EXPECT_EQ(fnd::readFile(at("empty"), 1 << 20), std::vector<uint8_t>{});
    EXPECT_FALSE(fnd::readFile(at("missing"), 1 << 20));
    ASSERT_TRUE(fnd::createDirectory(at("folder")));
    // A folder is not a regular file and gives nothing.
    EXPECT_FALSE(fnd::readFile(at("folder"), 1 << 20));
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(fnd::readFile(at("fifo"), 1 << 20));   // and does not wait for a writer
}

TEST_F(Files, ReadFileRefusesMoreThanItsBoundBeforeReading) {
    ASSERT_TRUE(fnd::writeFileAtomically(at("four"), "1234"));
    std::string error;
    // The bound is inclusive: a 4-byte file reads with a bound of 4 and is refused at 3, with the
    // reason left in error.
    EXPECT_TRUE(fnd::readFile(at("four"), 4, &error));
    EXPECT_FALSE(fnd::readFile(at("four"), 3, &error));
    EXPECT_EQ(error, "too large");
    // A sparse file far larger than memory is refused, not reserved.
    ASSERT_EQ(::truncate(at("four").c_str(), off_t{100} << 30), 0);
    EXPECT_FALSE(fnd::readFile(at("four"), 4 << 20, &error));
    EXPECT_EQ(error, "too large");
}

TEST_F(Files, AtomicWriteReplacesAndKeepsTheMode) {
    ASSERT_TRUE(fnd::writeFileAtomically(at("file"), "old"));
    struct stat st {};
    ASSERT_EQ(::stat(at("file").c_str(), &st), 0);
    // A new file is 0666 less the umask; after a chmod to 0600 the replacement keeps 0600.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~fnd::currentUmask());
    ASSERT_EQ(::chmod(at("file").c_str(), 0600), 0);
    ASSERT_TRUE(fnd::writeFileAtomically(at("file"), "new"));
    ASSERT_EQ(::stat(at("file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fnd::readFile(at("file"), 1 << 20), (std::vector<uint8_t>{'n', 'e', 'w'}));
    // A missing parent folder makes the write fail.
    EXPECT_FALSE(fnd::writeFileAtomically(at("missing/file"), "x"));
    // Only "file" remains in the root, so neither the successful writes nor the failed one leave
    // anything else behind.
    EXPECT_EQ(fnd::directoryContents(root.path())->size(), 1u);
}

TEST_F(Files, BundleInfoStrings) {
    // Writes a plist dictionary under the root, making its parent folders first.
    const auto info = [&](const std::string& file, const plist::Dict& dict) {
        std::filesystem::create_directories(std::filesystem::path(at(file)).parent_path());
        ASSERT_TRUE(plist::writeAtomically(at(file), dict));
    };
    info("Tarn.kext/Contents/Info.plist", {{"CFBundleShortVersionString", "2.4.1"}});
    // The version is found in Resources/Info.plist as well as in Contents/Info.plist.
    info("Tarn.framework/Resources/Info.plist", {{"CFBundleShortVersionString", "1.0"}});
    info("Numbered.bundle/Contents/Info.plist", {{"CFBundleShortVersionString", 3.0}});
    ASSERT_TRUE(fnd::createDirectory(at("Plain")));
    ASSERT_TRUE(fnd::createDirectory(at("Broken.bundle")));
    ASSERT_TRUE(fnd::createDirectory(at("Broken.bundle/Contents")));
    ASSERT_TRUE(fnd::writeFileAtomically(at("Broken.bundle/Contents/Info.plist"), "<plist><dict>"));
    ASSERT_TRUE(fnd::writeFileAtomically(at("file"), ""));

    struct Case {
        const char* bundle;
        std::optional<std::string> version;
    };
    // Only string values count: the number 3.0 gives nothing, as do a folder with no Info.plist,
    // an unparsable plist, a plain file and a missing path.
    const Case cases[] = {
        {"Tarn.kext", "2.4.1"},         {"Tarn.framework", "1.0"},
        {"Numbered.bundle", std::nullopt}, {"Plain", std::nullopt},
        {"Broken.bundle", std::nullopt},   {"file", std::nullopt},
        {"Missing.app", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fnd::bundleInfoString(at(c.bundle), "CFBundleShortVersionString"), c.version) << c.bundle;
    }
    // A key the plist lacks gives nothing.
    EXPECT_FALSE(fnd::bundleInfoString(at("Tarn.kext"), "CFBundleVersion"));
}

TEST(Log, CapturedMessagesAreKeptAsGiven) {
    fnd::LogCapture outer;
    fnd::log("outer");
    {
        // While the inner capture lives it alone takes messages; the outer one resumes afterwards,
        // so it holds "outer" and "after" but none of the inner lines.
        fnd::LogCapture inner;
        fnd::log(fnd::format("connectToHardware(): Couldn't open the hardware board?!\n"));
        fnd::log(fnd::format("Unknown Save type: %d ??\n", 7));
        // Captured messages keep their trailing newline exactly as logged.
        EXPECT_EQ(inner.messages(), (std::vector<std::string>{
                                        "connectToHardware(): Couldn't open the hardware board?!\n",
                                        "Unknown Save type: 7 ??\n"}));
    }
    fnd::log("after");
    EXPECT_EQ(outer.messages(), (std::vector<std::string>{"outer", "after"}));
    EXPECT_TRUE(outer.contains("aft"));
    EXPECT_FALSE(outer.contains("Unknown"));
}

TEST(Log, UncapturedMessagesGoToStandardErrorOnOneLine) {
    ::testing::internal::CaptureStderr();
    fnd::log("no line end");
    fnd::log("one line end\n");
    const std::string text = ::testing::internal::GetCapturedStderr();
    // Each line ends its prefix with "] " and gets exactly one newline, added when missing and not
    // doubled when present, so two messages give two newlines.
    EXPECT_NE(text.find("] no line end\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] one line end\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST(Format, PrintfSemantics) {
    // %4.0f rounds 59.94 to 60 and pads it to four columns.
    EXPECT_EQ(fnd::format("%s %d %02x %4.0f", "Tarn", -3, 10, 59.94), "Tarn -3 0a   60");
    // A 1000-character result must come back whole.
    EXPECT_EQ(fnd::format("%s", std::string(1000, 'x').c_str()).size(), 1000u);
    EXPECT_EQ(fnd::format("%s", ""), "");
}

}  // namespace
