// The free-running Muxer on a card whose lock another program takes: a hold
// is noticed within 2 s of the lock taken, with the streams stopped and one
// line; a brief one is ridden through. The other program takes the lock
// through an open file of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "cardsim/simbus.h"
#include "simmuxertest.h"
#include "support/cardlockholder.h"

namespace simmuxertest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Another program on the card: takes its lock when told, says when it had
// it, and keeps it until told to let go or killed. The child makes only
// system calls, as a child of a program with threads may.
class LockHolder {
public:
    explicit LockHolder(const std::string& stateFile) {
        const int file = open(stateFile.c_str(), O_RDWR | O_CLOEXEC);
        int toChild[2], fromChild[2];
        if (file < 0 || pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            char go;
            if (read(toChild[0], &go, 1) != 1 || flock(file, LOCK_EX) != 0) _exit(1);
            timespec taken{};
            clock_gettime(CLOCK_MONOTONIC, &taken);
            if (write(fromChild[1], &taken, sizeof taken) != sizeof taken) _exit(1);
            read(toChild[0], &go, 1);  // to let go, or the parent's end closed
            _exit(0);
        }
        close(file);
        close(toChild[0]);
        close(fromChild[1]);
        toChild_ = toChild[1];
        fromChild_ = fromChild[0];
    }
    ~LockHolder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (toChild_ >= 0) close(toChild_);
        if (fromChild_ >= 0) close(fromChild_);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // When the child had the lock, by the monotonic clock; nullopt when it
    // could not take it.
    std::optional<Clock::time_point> Take() {
        timespec taken{};
        if (pid_ <= 0 || write(toChild_, "t", 1) != 1 || read(fromChild_, &taken, sizeof taken) != sizeof taken)
            return std::nullopt;
        return Clock::time_point(std::chrono::seconds(taken.tv_sec) + std::chrono::nanoseconds(taken.tv_nsec));
    }
    // Returns once the lock is free again.
    void LetGo() {
        if (pid_ <= 0) return;
        if (write(toChild_, "g", 1) == 1) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

class HeldCardMuxerTest : public SimMuxerTest {
protected:
    // A free-running Muxer capturing 720p at 60 on a card in a state file.
    void StartCapturingOnSharedCard() {
        dir_ = CardInStateFolder(cardsim::ClockMode::RealTime);
        ASSERT_FALSE(dir_.empty());
        card_ = cardsim::SimBus::Instance().Find(8, 0);
        muxersim::SimMuxerOptions options;
        options.mode = muxersim::SimMuxerMode::Free;
        muxer_ = std::make_unique<muxersim::ScopedSimMuxer>(options);
        ASSERT_TRUE(*muxer_);
        QYX::Brisa::Settings settings = SettingsFor(MAVK_FORMAT_720p_6000, MAVK_FBF_8BIT_YCBCR, MAVK_FBF_8BIT_YCBCR);
        muxer().ApplySettings(0, kMuxerInput, settings);
        holder_.emplace(dir_ + "/t8-n0.tarnsim");
    }
    void TearDown() override {
        holder_.reset();
        SimMuxerTest::TearDown();
        if (!dir_.empty()) RemoveStateFolder(dir_);
    }
    // Waits for the condition, up to a bound far past any it is asserted
    // against, so that a Muxer that never gets there fails rather than hangs.
    template <typename Condition>
    static std::optional<Clock::time_point> WhenTrue(Condition condition) {
        const auto deadline = Clock::now() + 30s;
        while (!condition()) {
            if (Clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(1ms);
        }
        return Clock::now();
    }
    std::vector<std::string> LinesWith(const std::string& text) {
        std::vector<std::string> lines;
        for (const muxersim::LoggedLine& line : muxer().LoggedLines()) {
            if (line.text.find(text) != std::string::npos) lines.push_back(line.text);
        }
        return lines;
    }

    std::string dir_;
    cardsim::SimCard* card_ = nullptr;
    std::optional<LockHolder> holder_;
};

// The lock is taken where each of the Muxer's threads waits longest for it:
// the Muxer thread between setting the card's input frame and reading the
// picture out of it (held here where the card's input draws the signal), the
// vertical thread in its wait for the next vertical. The streams have
// stopped, and the line said it, within 2 s of the lock taken; let go, the
// card is taken up again.
TEST_F(HeldCardMuxerTest, AHoldIsNoticedWithinTwoSecondsOfTheLockTaken) {
    constexpr uint32_t kInputFrameRegister = 4;  // channel 1's
    StartCapturingOnSharedCard();
    std::optional<FakeClient> input;
    std::optional<Clock::time_point> taken;
    muxer().ChangeSignal([&](muxersim::InputSignal&) {
        const size_t framesSet = card_->FieldWrites(kInputFrameRegister, 0xFFFFFFFF).size();
        input.emplace(muxer(), kMuxerInput, 1);
        ASSERT_TRUE(WhenTrue([&] { return card_->FieldWrites(kInputFrameRegister, 0xFFFFFFFF).size() > framesSet; }));
        taken = holder_->Take();
    });
    ASSERT_TRUE(taken) << "the other program took the card's lock";
    const std::optional<Clock::time_point> stopped = WhenTrue([&] { return muxer().HasStreamError(); });
    ASSERT_TRUE(stopped) << "the streams stop";
    EXPECT_LT(*stopped - *taken, 2s) << "noticed "
                                     << std::chrono::duration<double>(*stopped - *taken).count() << " s after";
    EXPECT_THAT(LinesWith("stopped answering"), testing::SizeIs(1));

    holder_->LetGo();
    EXPECT_TRUE(WhenTrue([&] { return !muxer().HasStreamError(); })) << "taken up again";
    const size_t captured = input->Events().size();
    EXPECT_TRUE(WhenTrue([&] { return input->Events().size() >= captured + 3; })) << "capture goes on";
    EXPECT_THAT(LinesWith("answer"), testing::ElementsAre(testing::HasSubstr("the card stopped answering"),
                                                          testing::HasSubstr("the card answers again")));
    input.reset();
}

// Another program playing or capturing holds the lock for moments only; a
// hold far shorter than the wait is ridden through, the streams running on.
TEST_F(HeldCardMuxerTest, ABriefHoldIsRiddenThrough) {
    StartCapturingOnSharedCard();
    FakeClient input(muxer(), kMuxerInput, 1);
    ASSERT_TRUE(WhenTrue([&] { return input.Events().size() >= 3; }));
    testsupport::CardLockHolder(dir_).HoldFor(*card_, 12);  // 0.2 s
    const size_t captured = input.Events().size();
    ASSERT_TRUE(WhenTrue([&] { return input.Events().size() >= captured + 3; })) << "capture goes on";
    EXPECT_THAT(LinesWith("answer"), testing::IsEmpty());
    EXPECT_FALSE(muxer().HasStreamError());
}

}  // namespace
}  // namespace simmuxertest
