#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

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

}  // namespace
