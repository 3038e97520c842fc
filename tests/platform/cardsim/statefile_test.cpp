#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
