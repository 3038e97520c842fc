/*
 * Tests the preference store against a fresh scratch root that the fixture's ScopedTestRoot gives
 * each test. A PreferenceDomain keeps changes in memory for each scope until synchronize merges
 * them with that scope's file on disk. The tests check that merge and that the four scopes stay
 * apart. They also check that unreadable files are moved aside, that locked or linked folders are
 * handled, and that a failed write keeps its changes for the next synchronize. Every test reads
 * and writes through kDomain, so the filePath helper's dereference always has a path to take.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "foundation/files.h"
#include "foundation/folderlock.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/plist.h"
#include "foundation/preferences.h"
#include "foundation/root.h"
#include "foundation/testroot.h"
#include "support/anotheruser.h"
#include "support/outsidefolder.h"

namespace {

using fnd::PreferenceDomain;
using fnd::PreferenceHost;
using fnd::PreferenceScope;
using fnd::PreferenceUser;

// The scope most tests use; it is also the third entry of kAllScopes.
constexpr PreferenceScope kAnyUserCurrentHost{PreferenceUser::Any, PreferenceHost::Current};
// Every pairing of user and host. Tests index it by position: scope i gets value i, index 3 is any
// user and any host, and index 1 is the current user and any host.
constexpr PreferenceScope kAllScopes[] = {
    {PreferenceUser::Current, PreferenceHost::Current},
    {PreferenceUser::Current, PreferenceHost::Any},
    {PreferenceUser::Any, PreferenceHost::Current},
    {PreferenceUser::Any, PreferenceHost::Any},
};
const std::string kDomain = "com.zeb.TarnPreferences";

// Dereferences the optional that PreferenceDomain::filePath returns, so it fits only names that
// filePath accepts; the unusable-name test checks the empty result directly instead.
std::string filePath(PreferenceScope scope) { return *PreferenceDomain::filePath(kDomain, scope); }

// ScopedTestRoot makes a new root the rootDirectory while it lives and removes it afterwards, so
// no test sees another test's files.
class Preferences : public ::testing::Test {
protected:
    fnd::ScopedTestRoot root;
};

TEST_F(Preferences, ScopesAreKeptApartInMemoryAndOnDisk) {
    {
        // The writing object ends with this block, so the values read below must come from disk
        // and not from its cache.
        PreferenceDomain domain(kDomain);
        // Each scope stores its own index, so a read that reaches the wrong file shows up as a
        // mismatch, such as scope 2 answering 3.
        for (int i = 0; i < 4; ++i) domain.setValue("Video Format", int64_t{i}, kAllScopes[i]);
        for (const auto& scope : kAllScopes) EXPECT_TRUE(domain.synchronize(scope));
    }
    PreferenceDomain fresh(kDomain);
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fresh.integerValue("Video Format", kAllScopes[i]), i) << "scope " << i;
        paths.push_back(filePath(kAllScopes[i]));
        // rfind with position 0 is a prefix test: every file must lie under the root path plus a
        // slash.
        EXPECT_EQ(paths.back().rfind(root.path() + "/", 0), 0u) << paths.back();
    }
    // After sorting, std::unique returns end only if no two neighbours are equal, so the four
    // scopes must name four different files.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
}

TEST_F(Preferences, AppValueSearchesFromTheMostSpecificScope) {
    PreferenceDomain domain(kDomain);
    // Only the least specific scope holds k, so appValue falls through to it.
    domain.setValue("k", "any user, any host", kAllScopes[3]);
    EXPECT_EQ(domain.appValue("k"), plist::Value("any user, any host"));
    // The same key in a more specific scope now hides the any-user value; a key found in no scope
    // gives an empty result.
    domain.setValue("k", "current user, any host", kAllScopes[1]);
    EXPECT_EQ(domain.appValue("k"), plist::Value("current user, any host"));
    EXPECT_FALSE(domain.appValue("missing"));
}

TEST_F(Preferences, NothingReachesDiskBeforeSynchronize) {
    PreferenceDomain domain(kDomain);
    // The value stays in this object's memory: no file exists yet, and a second object on the same
    // domain finds nothing.
    domain.setValue("Matte Color", int64_t{0x20080200}, kAnyUserCurrentHost);
    EXPECT_FALSE(fnd::fileExists(filePath(kAnyUserCurrentHost)));
    EXPECT_FALSE(PreferenceDomain(kDomain).value("Matte Color", kAnyUserCurrentHost));
    ASSERT_TRUE(domain.synchronize(kAnyUserCurrentHost));
    // Only after synchronize can a new object read the value from disk.
    EXPECT_EQ(PreferenceDomain(kDomain).integerValue("Matte Color", kAnyUserCurrentHost), 0x20080200);
}

TEST_F(Preferences, TwoObjectsOnOneDomainMergeAtSynchronize) {
    PreferenceDomain first(kDomain);
    PreferenceDomain second(kDomain);
    first.setValue("shared", int64_t{1}, kAnyUserCurrentHost);
    first.setValue("first only", "a", kAnyUserCurrentHost);
    first.setValue("to remove", true, kAnyUserCurrentHost);
    ASSERT_TRUE(first.synchronize(kAnyUserCurrentHost));

    // The second object loaded nothing before; it now changes one key and
    // removes another, leaving the rest of the first object's keys alone.
    second.setValue("second only", 2.5, kAnyUserCurrentHost);
    // Both objects now hold "shared"; first wrote 1, and second changes it to 2 after that.
    second.setValue("shared", int64_t{2}, kAnyUserCurrentHost);
    second.removeValue("to remove", kAnyUserCurrentHost);
    ASSERT_TRUE(second.synchronize(kAnyUserCurrentHost));

    // The first sees the second's changes once it synchronises.
    EXPECT_EQ(first.integerValue("shared", kAnyUserCurrentHost), 1);
    // first has no pending changes, so its synchronize merges without writing its cached 1 back
    // over second's 2.
    ASSERT_TRUE(first.synchronize(kAnyUserCurrentHost));
    // The union of both objects' keys, with second's value for "shared" and no "to remove",
    // because second removed it.
    const plist::Dict expected{{"shared", int64_t{2}}, {"first only", "a"}, {"second only", 2.5}};
    EXPECT_EQ(plist::readDict(filePath(kAnyUserCurrentHost)), expected);
    EXPECT_EQ(first.integerValue("shared", kAnyUserCurrentHost), 2);
    EXPECT_FALSE(first.value("to remove", kAnyUserCurrentHost));
    EXPECT_EQ(first.doubleValue("second only", kAnyUserCurrentHost), 2.5);
}

// Each thread, with its own object, adds 15 keys of its own and synchronises after each one. If
// any synchronize dropped another writer's keys, the file would hold fewer than 4 × 15 = 60
// entries.
TEST_F(Preferences, ConcurrentWritersLoseNoKey) {
    constexpr int kWriters = 4;
    constexpr int kKeysEach = 15;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w] {
            PreferenceDomain domain(kDomain);   // each its own cache, as separate programs
            for (int k = 0; k < kKeysEach; ++k) {
                domain.setValue(fnd::format("writer %d key %d", w, k), int64_t{k}, kAnyUserCurrentHost);
                EXPECT_TRUE(domain.synchronize(kAnyUserCurrentHost));
            }
        });
    }
    for (auto& writer : writers) writer.join();
    const auto stored = plist::readDict(filePath(kAnyUserCurrentHost));
    // Stop before dereferencing an empty result.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), size_t{kWriters * kKeysEach});
}

TEST_F(Preferences, TypedReadsSayMissingOrOfAnotherType) {
    PreferenceDomain domain(kDomain);
    domain.setValue("int", int64_t{-3}, kAnyUserCurrentHost);
    domain.setValue("real", 0.25, kAnyUserCurrentHost);
    domain.setValue("text", "Tarn", kAnyUserCurrentHost);
    struct Case {
        const char* key;
        std::optional<int64_t> integer;
        std::optional<double> number;
        std::optional<std::string> text;
    };
    // An integer also reads as a double (-3 gives -3.0), a real does not read as an integer, and
    // text answers only stringValue; a missing key gives nullopt from all three readers.
    const Case cases[] = {
        {"int", -3, -3.0, std::nullopt},
        {"real", std::nullopt, 0.25, std::nullopt},
        {"text", std::nullopt, std::nullopt, "Tarn"},
        {"missing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(domain.integerValue(c.key, kAnyUserCurrentHost), c.integer) << c.key;
        EXPECT_EQ(domain.doubleValue(c.key, kAnyUserCurrentHost), c.number) << c.key;
        EXPECT_EQ(domain.stringValue(c.key, kAnyUserCurrentHost), c.text) << c.key;
    }
}

TEST_F(Preferences, ACorruptFileIsSetAsideNotOverwritten) {
    const std::string file = filePath(kAnyUserCurrentHost);
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(file).parent_path()));
    // The XML ends in the middle of a key, so it cannot be parsed.
    const std::string garbage = "<?xml version=\"1.0\"?><plist><dict><key>Video";
    ASSERT_TRUE(fnd::writeFileAtomically(file, garbage));

    // LogCapture gathers log messages while it lives, so the test can look for the report about
    // the bad file.
    fnd::LogCapture log;
    PreferenceDomain domain(kDomain);
    // The unreadable file reads as empty rather than failing the object.
    EXPECT_FALSE(domain.value("Video Format", kAnyUserCurrentHost));
    EXPECT_TRUE(log.contains("set aside"));
    domain.setValue("Video Format", int64_t{5}, kAnyUserCurrentHost);
    ASSERT_TRUE(domain.synchronize(kAnyUserCurrentHost));

    // The bound of 1 << 20 bytes is ample for the short garbage; the copy set aside must hold the
    // original bytes exactly.
    const auto aside = fnd::readFile(file + ".corrupt", 1 << 20);
    ASSERT_TRUE(aside);
    EXPECT_EQ(std::string(aside->begin(), aside->end()), garbage);
    // The synchronize wrote a new, readable file where the bad one was.
    EXPECT_EQ(PreferenceDomain(kDomain).integerValue("Video Format", kAnyUserCurrentHost), 5);

    // A second corrupt file does not replace the first one set aside.
    ASSERT_TRUE(fnd::writeFileAtomically(file, "second"));
    PreferenceDomain again(kDomain);
    EXPECT_FALSE(again.value("Video Format", kAnyUserCurrentHost));
    // The second bad file goes to ".corrupt.2", while ".corrupt" still holds the first file's
    // bytes.
    EXPECT_TRUE(fnd::fileExists(file + ".corrupt.2"));
    EXPECT_TRUE(fnd::readFile(file + ".corrupt", 1 << 20) == aside);
}

// Another program holds the folder's lock and never lets go: reads go on
// without it, writes are refused after a bounded wait and kept for later.
TEST_F(Preferences, AFolderLockedWithoutEndIsReportedAndNothingIsWritten) {
    {
        PreferenceDomain first(kDomain);
        first.setValue("a", int64_t{1}, kAnyUserCurrentHost);
        ASSERT_TRUE(first.synchronize(kAnyUserCurrentHost));
    }
    // The folder comes from the earlier save, which created it.
    const std::string folder = std::filesystem::path(filePath(kAnyUserCurrentHost)).parent_path();
    // Opens the lock file under the name FolderLock uses and takes a write lock over the whole
    // file; l_start and l_len are zero from value initialisation. An open-file-description lock
    // belongs to this descriptor, not to the process, so it stands for another program's hold.
    const int held = ::open((folder + "/" + fnd::FolderLock::kFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);

    fnd::LogCapture log;
    PreferenceDomain domain(kDomain);
    // Reading goes on without the lock and finds "a" from the earlier save.
    EXPECT_EQ(domain.integerValue("a", kAnyUserCurrentHost), 1);
    domain.setValue("b", int64_t{2}, kAnyUserCurrentHost);
    // The write is refused after a bounded wait, and the log names the folder.
    EXPECT_FALSE(domain.synchronize(kAnyUserCurrentHost));
    EXPECT_TRUE(log.contains(folder + " stays locked by another program"));

    ::close(held);
    // Once the lock is released, the same object writes its kept change to "b".
    EXPECT_TRUE(domain.synchronize(kAnyUserCurrentHost));
    EXPECT_EQ(PreferenceDomain(kDomain).integerValue("b", kAnyUserCurrentHost), 2);
}

// Another user who may only read the preference folder (0755, as usual) takes
// the locks it can on it: preferences are still saved, without waiting.
TEST_F(Preferences, AUserWhoMayOnlyReadTheFolderCannotStopASave) {
    // Acting as another user needs root, so the test is skipped otherwise.
    if (!testsupport::MayActAsAnotherUser()) GTEST_SKIP() << "acting as another user needs root (CI runs as root)";
    PreferenceDomain domain(kDomain);
    domain.setValue("a", int64_t{1}, kAnyUserCurrentHost);
    ASSERT_TRUE(domain.synchronize(kAnyUserCurrentHost));
    const std::filesystem::path folder = std::filesystem::path(filePath(kAnyUserCurrentHost)).parent_path();
    // Sets each folder from the preference folder up to the root itself to 0755, stopping once the
    // path is shorter than the root's path. The other user can then open the folders to read but
    // cannot write in them.
    for (std::filesystem::path at = folder; at.string().size() >= root.path().size(); at = at.parent_path()) {
        ASSERT_EQ(::chmod(at.c_str(), 0755), 0) << at;
    }
    // The lambda opens the folder read-only and asks for an exclusive flock without waiting; flock
    // needs no write permission, so the other user can hold it.
    const testsupport::AnotherUsersHold reader(4343, [&] {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    });
    ASSERT_EQ(reader.Holding(), "");
    const fnd::LogCapture log;
    domain.setValue("b", int64_t{2}, kAnyUserCurrentHost);
    // On failure, prints the captured messages to show why the save was refused.
    EXPECT_TRUE(domain.synchronize(kAnyUserCurrentHost)) << ::testing::PrintToString(log.messages());
    EXPECT_EQ(PreferenceDomain(kDomain).integerValue("b", kAnyUserCurrentHost), 2);
}

// A preference folder that is a link out of the root, in either scope of the
// host: nothing is read through it or written where it points.
TEST_F(Preferences, AFolderLinkedOutOfTheRootIsNeitherReadNorWritten) {
    // Each scope gets its own outside folder, and the link is removed at the end of each pass.
    for (const PreferenceScope scope : kAllScopes) {
        testsupport::OutsideFolder outside;
        const std::filesystem::path folder = std::filesystem::path(filePath(scope)).parent_path();
        // Replaces the scope's preference folder with a link to the outside folder.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder.parent_path());
        std::filesystem::create_directory_symlink(outside.path(), folder);
        const std::string name = std::filesystem::path(filePath(scope)).filename();
        // A readable file holding a = 7 waits where the link points, so any read through the link
        // would find it.
        ASSERT_TRUE(fnd::writeFileAtomically((outside.path() / name).string(),
                                             *plist::toXml(plist::Value(plist::Dict{{"a", int64_t{7}}}))));

        fnd::LogCapture log;
        PreferenceDomain domain(kDomain);
        EXPECT_FALSE(domain.value("a", scope)) << folder;
        domain.setValue("b", int64_t{2}, scope);
        EXPECT_FALSE(domain.synchronize(scope)) << folder;
        EXPECT_TRUE(log.contains("is not a folder inside the root")) << folder;
        // The outside folder still holds only the file placed there, so nothing was written
        // through the link.
        EXPECT_EQ(fnd::directoryContents(outside.path().string())->size(), 1u) << folder;
        // std::filesystem::remove deletes the link itself, not the folder it points at.
        std::filesystem::remove(folder);
    }
}

// A write that fails says why: here the file-size limit stands for a full disk.
TEST_F(Preferences, AFailedWriteSaysWhy) {
    PreferenceDomain domain(kDomain);
    // A 4096-byte value makes the file larger than the 1024-byte limit set below.
    domain.setValue("a", std::string(4096, 'x'), kAnyUserCurrentHost);
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    const sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the saved limit can be restored.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    fnd::LogCapture log;
    const bool written = domain.synchronize(kAnyUserCurrentHost);
    // The limit and handler are restored before any check, so the later checks and tests run
    // normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    // The message must name the file and the system's text for EFBIG.
    EXPECT_TRUE(log.contains("could not write " + filePath(kAnyUserCurrentHost) + " (" + std::strerror(EFBIG) + ")"))
        << (log.messages().empty() ? "" : log.messages().back());
}

// A root gone missing under a running program is not taken for a folder
// with no settings yet: the changes are not taken as written, and the log
// says why.
TEST_F(Preferences, ARootGoneMissingIsSaid) {
    testsupport::OutsideFolder outside;
    // setRootDirectory returns the previous root, restored below. The new root lies two levels
    // inside a folder that does not exist.
    const std::string previous = fnd::setRootDirectory((outside.path() / "gone" / "root").string());
    fnd::LogCapture log;
    PreferenceDomain domain(kDomain);
    domain.setValue("a", int64_t{1}, kAnyUserCurrentHost);
    const bool written = domain.synchronize(kAnyUserCurrentHost);
    fnd::setRootDirectory(previous);
    EXPECT_FALSE(written);
    // The log must carry the system's text for ENOENT.
    EXPECT_TRUE(log.contains(std::strerror(ENOENT))) << log.messages().size();
}

TEST_F(Preferences, ACorruptFileFoundAtSynchronizeIsSetAsideToo) {
    PreferenceDomain domain(kDomain);
    domain.setValue("a", int64_t{1}, kAnyUserCurrentHost);
    ASSERT_TRUE(domain.synchronize(kAnyUserCurrentHost));
    // Someone else breaks the file after this object loaded it.
    ASSERT_TRUE(fnd::writeFileAtomically(filePath(kAnyUserCurrentHost), "bplist00 broken"));
    domain.setValue("b", int64_t{2}, kAnyUserCurrentHost);
    fnd::LogCapture log;
    // At synchronize the bad file reads as empty and is moved to ".corrupt". The new file holds
    // only "b": "a" was already written before and is not written again.
    ASSERT_TRUE(domain.synchronize(kAnyUserCurrentHost));
    EXPECT_TRUE(fnd::fileExists(filePath(kAnyUserCurrentHost) + ".corrupt"));
    EXPECT_EQ(plist::readDict(filePath(kAnyUserCurrentHost)), (plist::Dict{{"b", int64_t{2}}}));
}

TEST_F(Preferences, UnusableDomainNamesAreRefused) {
    // Empty, dot, dot-dot, a name that climbs out, and a name with a slash.
    for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_FALSE(PreferenceDomain::filePath(name, kAnyUserCurrentHost)) << name;
        // The object still works in memory even though it has no file.
        PreferenceDomain domain(name);
        domain.setValue("k", int64_t{1}, kAnyUserCurrentHost);
        EXPECT_EQ(domain.integerValue("k", kAnyUserCurrentHost), 1) << name;
        fnd::LogCapture log;
        EXPECT_FALSE(domain.synchronize(kAnyUserCurrentHost)) << name;
    }
    // None of the names created anything under the root.
    EXPECT_EQ(fnd::directoryContents(root.path()), std::vector<std::string>{});
}

TEST_F(Preferences, SynchronizeWithNothingStoredWritesNothing) {
    PreferenceDomain domain(kDomain);
    // With nothing stored, synchronize succeeds without creating a file.
    EXPECT_TRUE(domain.synchronize(kAnyUserCurrentHost));
    EXPECT_FALSE(fnd::fileExists(filePath(kAnyUserCurrentHost)));
}

TEST_F(Preferences, AFailedWriteKeepsTheChangesForTheNextSynchronize) {
    PreferenceDomain domain(kDomain);
    domain.setValue("a", int64_t{1}, kAnyUserCurrentHost);
    // A file where the folder should be stops the write.
    const std::string library = root.path() + "/Library";
    ASSERT_TRUE(fnd::writeFileAtomically(library, "in the way"));
    fnd::LogCapture log;
    EXPECT_FALSE(domain.synchronize(kAnyUserCurrentHost));
    ASSERT_EQ(::unlink(library.c_str()), 0);
    // With the obstacle gone, the change kept from the failed synchronize is written.
    EXPECT_TRUE(domain.synchronize(kAnyUserCurrentHost));
    EXPECT_EQ(PreferenceDomain(kDomain).integerValue("a", kAnyUserCurrentHost), 1);
}

}  // namespace
