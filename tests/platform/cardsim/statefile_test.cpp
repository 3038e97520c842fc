#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

// Selector 4: whether an interrupt of the kind came within the time.
bool WaitThroughDriver(SimCard& card, uint32_t kind, uint32_t timeoutMs) {
    const uint64_t in[2] = {kind, timeoutMs};
    uint64_t out[1] = {};
    iokit::MethodArguments args{in, 2, nullptr, 0, out, 1, nullptr, 0};
    EXPECT_EQ(card.Call(4, args), iokit::kIOReturnSuccess);
    return out[0] != 0;
}

// A program that holds the card's lock and never lets go: the others' calls
// answer as a card that does not respond after a bounded wait, with the
// reason for their caller to say (a pause of the card, not damage to its
// file, which the card would say itself), a program arriving later refuses
// the state file, and once the lock is let go the card answers again.
TEST_F(SimStateFile, ALockHeldWithoutEndMakesTheStateUnusableUntilLetGo) {
    SimCardConfig config;
    SimCard card(config, dir_, 0);
    const int other = open((dir_ + "/t8-n0.tarnsim").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadRegister9(card), iokit::kIOReturnNotResponding);
    EXPECT_EQ(card.NotAnsweringReason(), "the card's state stays locked by another program");
    try {
        SimCard later(config, dir_, 0);
        ADD_FAILURE() << "a state file locked without end was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("card state is unusable"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    close(other);
    EXPECT_EQ(ReadRegister9(card), iokit::kIOReturnSuccess) << "usable again once let go";
    EXPECT_EQ(card.NotAnsweringReason(), "");
}

// What a crash, a full disk or another program left where version 1 of the
// state kept a pthread mutex and condition variable: a robust
// priority-inheritance owner that does not exist, a wild priority ceiling,
// a live owner that never lets go, random words. None of it may end, hang
// or stop a program: the lock does not live in the file.
struct DamagedLockBytes {
    const char* name;
    size_t offset;
    std::vector<uint32_t> words;
};
const DamagedLockBytes kDamagedLockBytes[] = {
    {"robust priority-inheritance owner that does not exist", 24, {0x3ffffff0, 0, 0x3ffffff0, 1, 0xB0}},
    {"priority-inheritance owner that does not exist", 24, {0x3ffffff0, 0, 0x3ffffff0, 1, 0xA0}},
    {"priority-protect ceiling out of range", 24, {0x7fff0000, 0, 0, 0, 0x40 | 0x80 | (0x7ff << 19)}},
    {"held by process 1", 24, {1, 0, 1, 1, 0x90}},
    {"random lock words", 24, {0x9e3779b9, 0x7f4a7c15, 0xf39cc060, 0x5ced1b2d, 0xa4093822, 0x299f31d0, 0x082efa98,
                                0xec4e6c89, 0x452821e6, 0x38d01377}},
    {"random condition words", 64, {0xbe5466cf, 0x34e90c6c, 0xc0ac29b7, 0xc97c50dd, 0x3f84d5b5, 0xb5470917,
                                     0x9216d5d9, 0x8979fb1b, 0xd1310ba6, 0x98dfb5ac, 0x2ffd72db, 0xd01adfb7}},
};

void Scribble(const std::string& path, const DamagedLockBytes& damage) {
    MappedState other(path);
    ASSERT_TRUE(other.state());
    std::memcpy(reinterpret_cast<uint8_t*>(other.state()) + damage.offset, damage.words.data(),
                damage.words.size() * sizeof(uint32_t));
}

TEST_F(SimStateFile, NoBytesWhereTheLockOnceLayStopAProgram) {
    SimCardConfig config;
    config.clock = cardsim::ClockMode::RealTime;
    const std::string path = dir_ + "/t8-n0.tarnsim";
    for (const DamagedLockBytes& damage : kDamagedLockBytes) {
        SCOPED_TRACE(damage.name);
        std::filesystem::remove(path);
        { SimCard card(config, dir_, 0); }
        // Before a program opens the card, and while one has it open.
        Scribble(path, damage);
        SimCard card(config, dir_, 0);
        EXPECT_FALSE(card.PoweredUpHere()) << "the file is kept: nothing in it is the lock";
        SimCard running(config, dir_, 0);
        Scribble(path, damage);
        EXPECT_EQ(ReadRegister9(card), iokit::kIOReturnSuccess);
        card.SetInputFormat(1, 1);  // a change event
        EXPECT_EQ(ReadRegister9(running), iokit::kIOReturnSuccess);
        // A wait in one program ends at an interrupt another program fires.
        std::thread firer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            running.FireInterrupt(5);
        });
        EXPECT_TRUE(WaitThroughDriver(card, 5, 2000));
        firer.join();
        EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
    }
}

// A file that is no card state of this version (a crash while it was made, a
// full disk, another program): set aside under a name of its own, said in
// one line, and the card powers up afresh.
TEST_F(SimStateFile, AStateFileWithoutItsHeaderIsSetAsideAndTheCardStartsAfresh) {
    SimCardConfig config;
    const std::string path = dir_ + "/t8-n0.tarnsim";
    struct Damage {
        const char* name;
        std::function<void()> apply;
        const char* reason;
    };
    const Damage damages[] = {
        {"a file of the wrong size", [&] { std::ofstream(path) << "not a card"; }, "10 bytes where a card state has"},
        {"a header of another version",
         [&] {
             MappedState other(path);
             other.state()->version = 1;
         },
         "no card state header of this version"},
        {"the header a crash left unwritten",
         [&] {
             MappedState other(path);
             other.state()->magic = 0;
         },
         "no card state header of this version"},
    };
    int setAside = 0;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        {
            SimCard card(config, dir_, 0);
            card.PokeReg(9, 0x1234);
        }
        damage.apply();
        chmod(path.c_str(), 0600);
        testing::internal::CaptureStderr();
        SimCard card(config, dir_, 0);
        const std::string said = testing::internal::GetCapturedStderr();
        ++setAside;
        const std::string aside = path + (setAside == 1 ? ".corrupt" : ".corrupt." + std::to_string(setAside));
        EXPECT_TRUE(card.PoweredUpHere());
        EXPECT_EQ(card.Reg(9), 0u);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(damage.reason), std::string::npos) << said;
        EXPECT_NE(said.find("set aside as " + aside), std::string::npos) << said;
        EXPECT_TRUE(std::filesystem::exists(aside)) << "kept, never overwritten";
    }
}

// Two programs find the same damaged file at once: one sets it aside and
// makes the card afresh; the other, having waited for the lock, opens the
// new file instead of the one set aside, so both share one card again.
TEST_F(SimStateFile, ProgramsThatFindOneDamagedFileShareTheFreshCard) {
    SimCardConfig config;
    const std::string path = dir_ + "/t8-n0.tarnsim";
    { SimCard card(config, dir_, 0); }
    {
        MappedState other(path);
        other.state()->magic = 0;
    }
    testing::internal::CaptureStderr();
    std::vector<std::unique_ptr<SimCard>> cards(4);
    {
        std::vector<std::thread> openers;
        for (auto& card : cards) openers.emplace_back([&] { card = std::make_unique<SimCard>(config, dir_, 0); });
        for (auto& opener : openers) opener.join();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt.2"));
    cards[0]->PokeReg(9, 0x77);
    for (const auto& card : cards) EXPECT_EQ(card->Reg(9), 0x77u);
}

// Calls the driver of each card until every one shows the register value,
// a few seconds at most; whether they all came to.
bool AllCome(std::initializer_list<SimCard*> cards, uint32_t value) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        bool all = true;
        for (SimCard* card : cards) all = ReadRegister9(*card) == iokit::kIOReturnSuccess && card->Reg(9) == value && all;
        if (all) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Two programs use a state file another one then finds damaged, sets aside
// and makes afresh: the two move to the new file, each saying so once, and
// all three share one card again, not two.
TEST_F(SimStateFile, ProgramsWhoseFileIsSetAsideMoveToTheNewOne) {
    SimCardConfig config;
    const std::string path = dir_ + "/t8-n0.tarnsim";
    SimCard first(config, dir_, 0), second(config, dir_, 0);
    first.PokeReg(9, 0x11);
    {
        MappedState other(path);
        other.state()->magic = 0;
    }
    testing::internal::CaptureStderr();
    SimCard third(config, dir_, 0);
    ASSERT_TRUE(third.PoweredUpHere());
    third.PokeReg(9, 0x33);
    EXPECT_TRUE(AllCome({&first, &second, &third}, 0x33));
    first.PokeReg(9, 0x44);
    EXPECT_EQ(third.Reg(9), 0x44u) << "one card";
    EXPECT_TRUE(AllCome({&first, &second, &third}, 0x44)) << "said once, not at every look";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;  // set aside, and two moves
    EXPECT_NE(said.find("set aside as " + path + ".corrupt"), std::string::npos) << said;
    size_t moves = 0;
    for (size_t at = said.find("was replaced by another program"); at != std::string::npos;
         at = said.find("was replaced by another program", at + 1))
        ++moves;
    EXPECT_EQ(moves, 2u) << said;
}

// A state file taken away under a program: it goes on with the card, says
// so once, and moves to the file a program started later makes.
TEST_F(SimStateFile, AProgramWhoseFileIsTakenAwayMovesToTheOneMadeNext) {
    SimCardConfig config;
    const std::string path = dir_ + "/t8-n0.tarnsim";
    SimCard first(config, dir_, 0);
    first.PokeReg(9, 0x11);
    ASSERT_EQ(unlink(path.c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(AllCome({&first}, 0x11)) << "it goes on meanwhile";
    SimCard later(config, dir_, 0);
    ASSERT_TRUE(later.PoweredUpHere());
    later.PokeReg(9, 0x22);
    EXPECT_TRUE(AllCome({&first, &later}, 0x22));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("was taken away"), std::string::npos) << said;
    EXPECT_NE(said.find("was replaced by another program"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

// Cards whose files are mapped at once, from several threads, each watched
// under their own name: a file cut short names itself, not another.
TEST_F(SimStateFile, CardsMappedAtOnceEachNameTheirOwnFileWhenCutShort) {
    constexpr uint32_t kCards = 8;
    std::vector<std::unique_ptr<SimCard>> cards(kCards);
    {
        std::vector<std::thread> openers;
        for (uint32_t i = 0; i < kCards; ++i)
            openers.emplace_back([&, i] { cards[i] = std::make_unique<SimCard>(SimCardConfig{}, dir_, i); });
        for (auto& opener : openers) opener.join();
    }
    for (uint32_t i = 0; i < kCards; ++i) {
        const std::string name = "t8-n" + std::to_string(i) + ".tarnsim";
        ASSERT_EQ(truncate((dir_ + "/" + name).c_str(), 0), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(cards[i]->FrameMemory()[100], 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(name + " was cut short while in use"), std::string::npos) << said;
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

// One end of a conversation between a parent and its forked child: a byte
// said, a byte waited for.
class Line {
public:
    Line() {
        if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) throw std::runtime_error("no pipe");
    }
    ~Line() {
        for (int fd : {toChild_[0], toChild_[1], toParent_[0], toParent_[1]}) ::close(fd);
    }
    void TellChild(char c) { [[maybe_unused]] const ssize_t n = ::write(toChild_[1], &c, 1); }
    void TellParent(char c) { [[maybe_unused]] const ssize_t n = ::write(toParent_[1], &c, 1); }
    // The next byte from the other side; 0 when it has gone.
    char FromChild() { return Read(toParent_[0]); }
    char FromParent() { return Read(toChild_[0]); }

private:
    static char Read(int fd) {
        char c = 0;
        return ::read(fd, &c, 1) == 1 ? c : 0;
    }
    int toChild_[2] = {-1, -1}, toParent_[2] = {-1, -1};
};

// The card's lock across fork: a child forked while its parent holds it does
// not hold it too, nor does the child's letting go of the hold it was
// forked in free the parent's; once the parent lets go, the child takes the
// lock for itself, and the others are kept out until it lets go.
TEST_F(SimStateFile, AForkedChildNeitherSharesNorFreesItsParentsLock) {
    const std::string path = dir_ + "/t8-n0.tarnsim";
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    // What another program finds.
    const auto lockedForOthers = [&] {
        const int other = open(path.c_str(), O_RDWR | O_CLOEXEC);
        const bool locked = flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close(other);
        return locked;
    };
    cardsim::CardStateLock lock(file);
    lock.Acquire();
    Line line;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        lock.Release();  // the hold it was forked in
        line.TellParent('r');
        const auto tryLock = [&] {
            try {
                lock.Acquire();
                return 'a';
            } catch (const cardsim::CardStateUnusable&) {
                return 'u';
            }
        };
        line.TellParent(tryLock());  // while the parent holds it
        if (line.FromParent() != 'l') _exit(1);
        line.TellParent(tryLock());  // once the parent has let go
        if (line.FromParent() != 'l') _exit(1);
        lock.Release();
        line.TellParent('r');
        _exit(0);
    }
    ASSERT_EQ(line.FromChild(), 'r');
    EXPECT_TRUE(lockedForOthers()) << "the child's letting go freed its parent's lock";
    EXPECT_EQ(line.FromChild(), 'u') << "the child took the lock its parent holds";
    lock.Release();
    line.TellChild('l');
    EXPECT_EQ(line.FromChild(), 'a') << "the child could not take the lock once its parent let go";
    EXPECT_TRUE(lockedForOthers()) << "the child's lock keeps no one out";
    line.TellChild('l');
    EXPECT_EQ(line.FromChild(), 'r');
    EXPECT_FALSE(lockedForOthers()) << "the child's letting go left the lock held";
    lock.Acquire();
    lock.Release();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(file);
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
