/*
 * These tests cover DiskThumpThread, the engine that times writing and reading frames to a test
 * file on a volume or reads a user's file. They run it on a folder turned into a Volume inside a
 * scoped test root. Each test configures an engine. It sets the state to kThumpIdle, starts the
 * thread, and then sets kThumpRunning. It polls until the worker reports kThumpNotRunning, joins
 * the thread, and reads the counters, speeds, errors and file list. files::ScopedTransferHooks
 * delay or fail single requests, so that stops, errors and setting changes land inside a phase.
 * Most tests also check that no .dtt file is left in the folder.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "TarnSystemTest/diskthumpthread.h"
#include "files/testhooks.h"
#include "foundation/testroot.h"

namespace {

namespace fs = std::filesystem;

// The fixture gives each test a fresh folder under its own root and a shared Volume over it.
// TearDown then requires that no asynchronous I/O thread outlives the test.
class DiskEngine : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = root_.path() + "/Volumes/Disk";
        fs::create_directories(folder_);
        volume_ = std::make_shared<Volume>(Volume::folder(folder_, 1ull << 30, 1ull << 34));
    }
    // Fails any test that ends with transfer I/O still running, for example after a missed join.
    void TearDown() override { EXPECT_FALSE(files::asyncIOThreadRunning()); }

    // Sets the six settings a volume test needs. The read-file tests set the type and path
    // themselves.
    void configure(DiskThumpThread& engine, int32_t test, int32_t api, bool noCache, uint32_t frame, uint64_t file) {
        engine.setVolume(volume_);
        engine.setTestType(test);
        engine.setIoAPI(api);
        engine.setCacheDisable(noCache);
        engine.setFrameSize(frame);
        engine.setFileSize(file);
    }
    // Every test but RunsWithStandardInputClosed uses this order: Idle before startThread, Running
    // only after the thread is up.
    static void start(DiskThumpThread& engine) {
        engine.setState(kThumpIdle);
        ASSERT_TRUE(engine.startThread(nullptr));
        engine.setState(kThumpRunning);
    }
    // Polls up to 2000 times at 5 ms, about ten seconds, for the worker to finish. It then joins,
    // so the thread is gone before results are read or the engine is destroyed.
    static void waitEnd(DiskThumpThread& engine) {
        for (int i = 0; i < 2000 && engine.state() != kThumpNotRunning; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(engine.state(), kThumpNotRunning);
        engine.joinThread();
    }
    // Generous for sanitizer builds on a busy machine; success ends the wait at once.
    static bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Checks again after the deadline, so a condition met during the final sleep still counts
        // as success.
        return done();
    }
    // Names only files with the .dtt extension the engine gives its test files, such as
    // DiskThumpTest0.dtt, so a user file like footage.mov is not reported. The folder must exist
    // when this is called.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            if (entry.path().extension() == ".dtt") names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Members are destroyed in reverse order, so volume_ goes before the root that holds its
    // folder.
    fnd::ScopedTestRoot root_;
    std::string folder_;
    std::shared_ptr<Volume> volume_;
};

// Each call moves the run clock a second and the microsecond counter ten.
DiskThumpClock steppingClock(std::shared_ptr<std::atomic<uint64_t>> micro, std::shared_ptr<std::atomic<int>> seconds) {
    // Each lambda captures its shared counter by value, so the clock keeps the counters alive
    // while the test reads them. The microsecond calls return 10, 20, 30 and the second calls 1.0,
    // 2.0, 3.0.
    return {[micro] { return micro->fetch_add(10) + 10; }, [seconds] { return static_cast<double>(++*seconds); }};
}

}  // namespace

// Covers both I/O interfaces, cache on and off, and every volume test type, with a full run of
// each. Each run must write and read n frames, keep no error, and remove its files.
TEST_F(DiskEngine, EveryInterfaceAndCacheSettingWritesReadsAndCleansUp) {
    struct Case {
        int32_t test;
        int32_t api;
        bool noCache;
        uint32_t frame;
        uint64_t file;
    };
    const Case cases[] = {
        {kTestOuter, kMacAPI, true, 65536, 1 << 20},   {kTestOuter, kMacAPI, false, 16384, 1 << 20},
        {kTestOuter, kUnixAPI, true, 65536, 2 << 20},  {kTestOuter, kUnixAPI, false, 4096, 1 << 20},
        {kTestMiddle, kMacAPI, true, 32768, 1 << 20},  {kTestInner, kUnixAPI, true, 65536, 1 << 20},
        {kTestSweepFile, kMacAPI, true, 40000, 1 << 20},
    };
    for (const auto& c : cases) {
        DiskThumpThread engine;
        configure(engine, c.test, c.api, c.noCache, c.frame, c.file);
        start(engine);
        waitEnd(engine);
        // Integer division keeps only whole frames: 1048576 / 65536 = 16, and 1048576 / 40000 = 26
        // with the remainder never transferred.
        const uint64_t n = c.file / c.frame;
        EXPECT_EQ(engine.writeDataSize(), static_cast<int32_t>(n)) << "test " << c.test << " api " << c.api;
        EXPECT_EQ(engine.readDataSize(), static_cast<int32_t>(n));
        // Progress stops at the index of the last frame over the frame count, for example 15/16 =
        // 0.9375 for sixteen frames.
        EXPECT_FLOAT_EQ(engine.progress(), static_cast<float>(n - 1) / n);
        EXPECT_GT(engine.writeSpeed(), 0);
        EXPECT_GT(engine.readSpeed(), 0);
        EXPECT_EQ(engine.writeError(), 0);
        EXPECT_TRUE(leftovers().empty()) << "test " << c.test << " api " << c.api;
        EXPECT_TRUE(engine.testFiles().empty());
    }
}

TEST_F(DiskEngine, SpeedsFollowTheRunClock) {
    auto micro = std::make_shared<std::atomic<uint64_t>>(0);
    auto seconds = std::make_shared<std::atomic<int>>(0);
    DiskThumpThread engine(steppingClock(micro, seconds));
    // Eight frames of 64 KiB give eight write transactions and eight read transactions on the
    // stepping clock.
    configure(engine, kTestOuter, kMacAPI, true, 65536, 8 * 65536);
    start(engine);
    waitEnd(engine);
    // One second per transaction and one for the flush, less the measured
    // resolution of one second: n seconds for n frames.
    EXPECT_FLOAT_EQ(engine.writeSpeed(), 65536.0f / 1048576.0f);
    // 65536 / 1048576 = 0.0625 MiB per second, one 64 KiB frame each second.
    EXPECT_FLOAT_EQ(engine.readSpeed(), 65536.0f / 1048576.0f);
    const auto log = engine.writeDataArray();
    ASSERT_EQ(log.size(), 8u);
    // Each frame's start and end come from successive clock calls, so the end is always later.
    for (const auto& stamp : log) EXPECT_GT(stamp.end, stamp.start);
}

// A 5 ms delay per request stretches the write phase to 256 frames of 16 KiB, and the stop after
// three frames lands inside it. The read phase must then never begin, and both interfaces must
// clean up.
TEST_F(DiskEngine, StopDuringTheWritePhaseSkipsTheReadPhase) {
    files::ScopedTransferHooks hooks;
    hooks.setRequestDelay(std::chrono::milliseconds(5));
    for (int32_t api : {kMacAPI, kUnixAPI}) {
        DiskThumpThread engine;
        configure(engine, kTestOuter, api, true, 16384, 4 << 20);
        start(engine);
        ASSERT_TRUE(waitFor([&] { return engine.writeDataSize() >= 3; }));
        EXPECT_FALSE(engine.testFiles().empty()) << "the running test lists its files";
        // requestStop returns true only while a test is running.
        EXPECT_TRUE(engine.requestStop());
        waitEnd(engine);
        EXPECT_FALSE(engine.requestStop()) << "a finished test is not revived";
        EXPECT_EQ(engine.state(), kThumpNotRunning);
        EXPECT_LT(engine.writeDataSize(), 256);
        EXPECT_EQ(engine.readDataSize(), 0);
        EXPECT_GT(engine.writeSpeed(), 0) << "the speed reached is kept";
        EXPECT_EQ(engine.readSpeed(), 0);
        EXPECT_TRUE(leftovers().empty());
    }
}

// The user's file is 1 MiB plus a 1000-byte tail, so 16 whole frames of 64 KiB are read and the
// tail is skipped. A repeating byte pattern makes any change to the file show in the final
// comparison.
TEST_F(DiskEngine, ReadingAnExistingFileLeavesItAsItWas) {
    const std::string user = folder_ + "/footage.mov";
    std::vector<char> content(1 << 20);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
    content.resize(content.size() + 1000);  // a tail shorter than one frame
    std::ofstream(user, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    // With the file read-only, any write to it by the engine would fail.
    chmod(user.c_str(), 0440);  // read-only: the test only reads

    files::ScopedTransferHooks hooks;
    hooks.setRequestDelay(std::chrono::milliseconds(2));
    for (int32_t api : {kMacAPI, kUnixAPI}) {
        DiskThumpThread engine;
        engine.setIoAPI(api);
        engine.setTestType(kTestReadFile);
        engine.setFilePath(&user);
        engine.setFrameSize(65536);
        EXPECT_FALSE(engine.fileIsDirectory());
        // fileSize reports the whole file, tail included, even though only whole frames are read.
        EXPECT_EQ(engine.fileSize(), content.size());
        start(engine);
        ASSERT_TRUE(waitFor([&] { return engine.readDataSize() >= 2; }));
        // Another test chosen mid-run gives the engine a volume: the running
        // test still treats the user's file as the user's.
        engine.setTestType(kTestOuter);
        engine.setVolume(volume_);
        waitEnd(engine);
        EXPECT_EQ(engine.readDataSize(), 16) << "whole frames only";
        EXPECT_EQ(engine.writeDataSize(), 0);
        std::ifstream in(user, std::ios::binary);
        const std::vector<char> after{std::istreambuf_iterator<char>(in), {}};
        // The file read back must equal what was written, byte for byte.
        EXPECT_EQ(after, content) << "api " << api;
    }
}

// A symbolic link carries the name of the first test file and points outside the folder. The
// engine must transfer nothing, leave the target's text unchanged, and leave the link in place.
TEST_F(DiskEngine, ALinkNamedLikeATestFileIsRefused) {
    const std::string target = root_.path() + "/precious";
    std::ofstream(target) << "precious";
    ASSERT_EQ(symlink(target.c_str(), (folder_ + "/DiskThumpTest0.dtt").c_str()), 0);
    for (int32_t api : {kUnixAPI, kMacAPI}) {
        DiskThumpThread engine;
        configure(engine, kTestOuter, api, true, 65536, 1 << 20);
        start(engine);
        waitEnd(engine);
        EXPECT_EQ(engine.writeDataSize(), 0);
        std::ifstream in(target);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "precious") << "api " << api;
        EXPECT_TRUE(fs::is_symlink(folder_ + "/DiskThumpTest0.dtt")) << "not someone else's to delete";
    }
}

// The hook fails only the next request, with EIO. Each case checks four things: the error shown
// for the write phase, that no frame counts as written, that the speed stays zero, and how far the
// read phase gets for each interface.
TEST_F(DiskEngine, AFailedWriteEndsTheWritePhaseWithItsError) {
    struct Case {
        int32_t api;
        uint64_t file;
        int32_t error;
        int32_t reads;
    };
    // One transaction: the error of the last request of the phase is shown.
    // A fork that reported an error takes no further requests, so the Mac
    // interface's read phase ends at its first read.
    const Case cases[] = {{kUnixAPI, 1 << 20, 61, 16}, {kMacAPI, 1 << 20, ioErr, 0}, {kMacAPI, 65536, ioErr, 0}};
    for (const auto& c : cases) {
        files::ScopedTransferHooks hooks;
        hooks.failNextRequest(EIO);
        DiskThumpThread engine;
        configure(engine, kTestOuter, c.api, true, 65536, c.file);
        start(engine);
        waitEnd(engine);
        EXPECT_EQ(engine.writeError(), c.error) << "api " << c.api;
        EXPECT_EQ(engine.writeDataSize(), 0);
        EXPECT_EQ(engine.writeSpeed(), 0) << "a failing disk shows no speed";
        EXPECT_EQ(engine.readDataSize(), c.reads) << "api " << c.api;
        EXPECT_TRUE(leftovers().empty());
    }
}

// A test that cannot make or open its file ends before any transfer and
// keeps the reason for the window: the write text's for a volume, the read
// text's for an existing file.
TEST_F(DiskEngine, ATestThatCannotBeginKeepsItsReason) {
    const std::string user = folder_ + "/footage.mov";
    struct Case {
        const char* what;
        int32_t api;
        bool existingFile;
        uint64_t file;
        int32_t writeError;
        int32_t readError;
    };
    // A pebibyte does not fit: the file system refuses to size the file.
    const Case cases[] = {
        {"volume full", kMacAPI, false, 1ull << 50, dskFulErr, 0},
        {"volume full", kUnixAPI, false, 1ull << 50, dskFulErr, 0},
        {"folder gone", kMacAPI, false, 1 << 20, fnfErr, 0},
        {"folder gone", kUnixAPI, false, 1 << 20, 42, 0},
        {"file gone", kMacAPI, true, 0, 0, fnfErr},
        {"file gone", kUnixAPI, true, 0, 0, 42},
    };
    for (const auto& c : cases) {
        // The folder is made again for each case, because the "folder gone" cases delete it.
        fs::create_directories(folder_);
        DiskThumpThread engine;
        configure(engine, kTestOuter, c.api, true, 65536, c.file);
        // The file exists while the path is set and is removed before start, so only the opening
        // inside the run fails.
        if (c.existingFile) {
            std::ofstream(user) << "footage";
            engine.setTestType(kTestReadFile);
            engine.setFilePath(&user);
            fs::remove(user);
        } else if (c.writeError != dskFulErr) {
            fs::remove_all(folder_);
        }
        start(engine);
        waitEnd(engine);
        EXPECT_EQ(engine.writeError(), c.writeError) << c.what << " api " << c.api;
        EXPECT_EQ(engine.readError(), c.readError) << c.what << " api " << c.api;
        // No frame may count as transferred in either phase.
        EXPECT_EQ(engine.writeDataSize() + engine.readDataSize(), 0) << c.what;
        // The folder is restored before leftovers() lists it, since a "folder gone" case leaves it
        // missing.
        fs::create_directories(folder_);
        EXPECT_TRUE(leftovers().empty()) << c.what;
    }
}

// The run starts with 1 MiB in 16 KiB frames, 64 frames. The change to 4 MiB frames of an 8 MiB
// file, which would be 2 frames, comes mid-run. The counts stay at 64 and testFrameSize stays at
// 16384.
TEST_F(DiskEngine, SettingsChangedMidRunApplyToTheNextTest) {
    files::ScopedTransferHooks hooks;
    hooks.setRequestDelay(std::chrono::milliseconds(1));
    DiskThumpThread engine;
    configure(engine, kTestOuter, kMacAPI, true, 16384, 1 << 20);
    start(engine);
    ASSERT_TRUE(waitFor([&] { return engine.writeDataSize() >= 2; }));
    engine.setFrameSize(4 << 20);
    engine.setFileSize(8 << 20);
    waitEnd(engine);
    EXPECT_EQ(engine.writeDataSize(), 64);
    EXPECT_EQ(engine.readDataSize(), 64);
    EXPECT_EQ(engine.testFrameSize(), 16384u);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DiskEngine, FrameSizeZeroAndFileSmallerThanAFrameMakeNoTransactions) {
    // A zero frame and a frame of 2 MiB, larger than the 1 MiB file, both give zero whole frames.
    // The run must end with nothing written or read, no speed, and no file left.
    for (uint32_t frame : {0u, 2u << 20}) {
        DiskThumpThread engine;
        configure(engine, kTestOuter, kMacAPI, true, frame, 1 << 20);
        start(engine);
        waitEnd(engine);
        EXPECT_EQ(engine.writeDataSize(), 0);
        EXPECT_EQ(engine.readDataSize(), 0);
        EXPECT_EQ(engine.writeSpeed(), 0);
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(DiskEngine, TooLittleFreeSpaceIsReportedExceptForAnExistingFile) {
    DiskThumpThread engine;
    // With a volume made from 3 << 20, a 1 MiB test fits and a 2 MiB test does not. A read-file
    // test stays possible on the same volume.
    auto small = std::make_shared<Volume>(Volume::folder(folder_, 3 << 20, 1ull << 34));
    engine.setVolume(small);
    engine.setFileSize(1 << 20);
    EXPECT_TRUE(engine.volumeHasEnoughFreeSpaceForTest());
    engine.setFileSize(2 << 20);
    EXPECT_FALSE(engine.canDoTest());
    engine.setTestType(kTestReadFile);
    EXPECT_TRUE(engine.canDoTest());
}

// Leaving the scope destroys the engine in the middle of a test. The destructor must join the
// worker and delete its files. While the worker runs, a second startThread is refused.
TEST_F(DiskEngine, DestructionMidTestJoinsAndRemovesTheFiles) {
    files::ScopedTransferHooks hooks;
    hooks.setRequestDelay(std::chrono::milliseconds(5));
    {
        DiskThumpThread engine;
        configure(engine, kTestMiddle, kUnixAPI, true, 16384, 4 << 20);
        start(engine);
        ASSERT_TRUE(waitFor([&] { return engine.writeDataSize() >= 1; }));
        EXPECT_FALSE(engine.startThread(nullptr)) << "one thread per engine";
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DiskEngine, RemovingTheListedFilesOfAStuckTest) {
    files::ScopedTransferHooks hooks;
    hooks.setRequestDelay(std::chrono::milliseconds(5));
    DiskThumpThread engine;
    configure(engine, kTestOuter, kMacAPI, true, 16384, 4 << 20);
    start(engine);
    ASSERT_TRUE(waitFor([&] { return engine.writeDataSize() >= 1; }));
    // The files are deleted while the worker still has them open. The test then stops the engine
    // and waits, so TearDown finds no I/O thread.
    engine.removeTestFiles();
    EXPECT_TRUE(leftovers().empty()) << "gone while the worker still holds them open";
    engine.requestStop();
    waitEnd(engine);
}

TEST_F(DiskEngine, RunsWithStandardInputClosed) {
    // Runs in a forked child with descriptor 0 closed. POSIX open returns the lowest free
    // descriptor, so the test file can get descriptor 0. runThread runs the test on the child's
    // own thread, with no startThread.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(0);
        DiskThumpThread engine;
        configure(engine, kTestOuter, kUnixAPI, true, 65536, 1 << 20);
        engine.setState(kThumpRunning);
        engine.runThread(nullptr);
        const bool ok = engine.readDataSize() == 16 && engine.writeError() == 0 && leftovers().empty();
        // _exit ends the child without running the test framework's exit handlers. Its status
        // tells the parent whether sixteen frames were read with no error and no file left.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The child must exit normally with status 0; a crash or a nonzero status fails the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
