#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "cardsim/simcard.h"

namespace {

using cardsim::SimCard;
using cardsim::SimCardConfig;

class SimStateFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarn-simstate-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
};

TEST_F(SimStateFile, TwoCardsOnOneFileAreOneCard) {
    SimCardConfig config;
    SimCard first(config, dir_, 0);
    first.PokeReg(9, 0x1234);
    first.FrameMemory()[100] = 0x77;
    first.PokeVReg(10005, 5);

    // The second finds the card as the first left it, not powered up anew.
    config.initialRate = 1;
    SimCard second(config, dir_, 0);
    EXPECT_EQ(second.Reg(9), 0x1234u);
    EXPECT_EQ(second.FrameMemory()[100], 0x77);
    EXPECT_EQ(second.VReg(10005), 5u);
    EXPECT_EQ(second.Reg(0) & 7, 0u);
    second.FireInterrupt(0, 2);
    EXPECT_EQ(first.InterruptCount(0), 2u);

    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/t8-n0.tarnsim").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SimStateFile, UnsafeOrForeignStateIsRefused) {
    SimCardConfig config;
    { SimCard card(config, dir_, 0); }

    SimCardConfig other = config;
    other.boardID = 0x10133900;
    EXPECT_THROW(SimCard(other, dir_, 0), std::runtime_error) << "another board's file";

    std::ofstream(dir_ + "/t8-n1.tarnsim") << "not a card";
    chmod((dir_ + "/t8-n1.tarnsim").c_str(), 0600);
    EXPECT_THROW(SimCard(config, dir_, 1), std::runtime_error) << "no state header";

    ASSERT_EQ(symlink((dir_ + "/t8-n0.tarnsim").c_str(), (dir_ + "/t8-n2.tarnsim").c_str()), 0);
    EXPECT_THROW(SimCard(config, dir_, 2), std::runtime_error) << "a symbolic link";

    chmod((dir_ + "/t8-n0.tarnsim").c_str(), 0644);
    EXPECT_THROW(SimCard(config, dir_, 0), std::runtime_error) << "a file others can read";

    chmod(dir_.c_str(), 0777);
    EXPECT_THROW(SimCard(config, dir_, 3), std::runtime_error) << "a folder others can write";
    chmod(dir_.c_str(), 0700);
    EXPECT_THROW(SimCard(config, dir_ + "/missing", 0), std::runtime_error);
}

// Another program's view of a card's state file.
class MappedState {
public:
    explicit MappedState(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        base_ = mmap(nullptr, sizeof(cardsim::SimCardState), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    }
    ~MappedState() {
        if (base_ != MAP_FAILED) munmap(base_, sizeof(cardsim::SimCardState));
        if (fd_ >= 0) close(fd_);
    }
    MappedState(const MappedState&) = delete;
    MappedState& operator=(const MappedState&) = delete;
    cardsim::SimCardState* state() const {
        return base_ == MAP_FAILED ? nullptr : static_cast<cardsim::SimCardState*>(base_);
    }

private:
    int fd_;
    void* base_ = MAP_FAILED;
};

iokit::IOReturn ReadRegister9(SimCard& card) {
    const uint64_t in[2] = {9, 0xFFFFFFFF};
    uint64_t out[1] = {};
    iokit::MethodArguments args{in, 2, nullptr, 0, out, 1, nullptr, 0};
    return card.Call(2, args);
}

// A program that holds the card's lock and never lets go: the others' calls
// answer as a card that does not respond after a bounded wait, a program
// arriving later refuses the state file, and both are said.
TEST_F(SimStateFile, ALockHeldWithoutEndMakesTheStateUnusable) {
    SimCardConfig config;
    SimCard card(config, dir_, 0);
    MappedState other(dir_ + "/t8-n0.tarnsim");
    ASSERT_TRUE(other.state());
    std::promise<void> held, release;
    std::thread holder([&] {
        pthread_mutex_lock(&other.state()->mutex);
        held.set_value();
        release.get_future().wait();
        pthread_mutex_unlock(&other.state()->mutex);
    });
    held.get_future().wait();

    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadRegister9(card), iokit::kIOReturnNotResponding);
    try {
        SimCard later(config, dir_, 0);
        ADD_FAILURE() << "a state file locked without end was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("card state is unusable"), std::string::npos) << e.what();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("its state file is unusable"), std::string::npos) << said;

    release.set_value();
    holder.join();
    EXPECT_EQ(ReadRegister9(card), iokit::kIOReturnSuccess) << "usable again once let go";
}

TEST_F(SimStateFile, BytesThatAreNoLockMakeTheStateUnusable) {
    SimCardConfig config;
    { SimCard card(config, dir_, 0); }
    {
        MappedState other(dir_ + "/t8-n0.tarnsim");
        ASSERT_TRUE(other.state());
        std::memset(&other.state()->mutex, 0x5A, sizeof other.state()->mutex);
    }
    try {
        SimCard card(config, dir_, 0);
        ADD_FAILURE() << "a state file without a lock was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("card state is unusable"), std::string::npos) << e.what();
    }
}

}  // namespace

namespace {

// A register read as the driver connection makes it: selector 2.
iokit::IOReturn ReadThroughDriver(SimCard& card, uint32_t reg) {
    const uint64_t in[] = {reg, 0xFFFFFFFF};
    uint64_t out[1] = {};
    iokit::MethodArguments args;
    args.scalarsIn = in;
    args.scalarInCount = 2;
    args.scalarsOut = out;
    args.scalarOutCount = 1;
    return card.Call(2, args);
}

}  // namespace

TEST_F(SimStateFile, AStateFileCutShortWhileInUseIsSaidNotACrash) {
    SimCardConfig config;
    SimCard card(config, dir_, 0);
    card.PokeReg(9, 0x1234);
    card.FrameMemory()[100] = 0x77;
    EXPECT_EQ(ReadThroughDriver(card, 9), iokit::kIOReturnSuccess);

    ASSERT_EQ(truncate((dir_ + "/t8-n0.tarnsim").c_str(), 0), 0);
    testing::internal::CaptureStderr();
    // Plain memory, as the mapped register and frame windows are read: the
    // lost pages come back as this program's own, and it goes on.
    EXPECT_EQ(card.FrameMemory()[100], 0);
    EXPECT_EQ(card.Reg(9), 0u);
    // The driver answers as a card that does not respond, and says why.
    EXPECT_EQ(ReadThroughDriver(card, 9), iokit::kIOReturnNotResponding);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("t8-n0.tarnsim was cut short while in use"), std::string::npos) << said;
    EXPECT_NE(said.find("0 of "), std::string::npos) << said;
}

TEST_F(SimStateFile, AFileCutShortBeforeAnyTouchIsRefusedByTheDriver) {
    SimCardConfig config;
    SimCard card(config, dir_, 0);
    ASSERT_EQ(truncate((dir_ + "/t8-n0.tarnsim").c_str(), 4096), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadThroughDriver(card, 0), iokit::kIOReturnNotResponding);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("(4096 of "), std::string::npos) << said;
}

// A state folder on a full disk: the new file's space is reserved before it
// is mapped, so the card is refused with a reason instead of the program
// ending at its first store. Needs a mount of its own: a small tmpfs in a
// mount namespace of a child process.
TEST_F(SimStateFile, AFullDiskRefusesTheCardWhenItsFileIsMade) {
    constexpr int kNoMount = 77;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool isolated = unshare(CLONE_NEWNS) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        if (!isolated || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0) {
            _exit(kNoMount);
        }
        try {
            SimCard card(SimCardConfig{}, dir_, 0);
        } catch (const std::runtime_error& e) {
            const std::string reason = e.what();
            _exit(reason.find("cannot reserve the disk space") != std::string::npos &&
                          reason.find(std::strerror(ENOSPC)) != std::string::npos
                      ? 0
                      : 2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the card was made; 2: refused for another reason";
}
