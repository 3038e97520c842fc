// The window while another program holds the card: the poll, a tab click and
// a change each reach the card at most once and never wait out the card's
// own wait; the window keeps what it last read, says since when the card is
// silent, tells a change it could not apply once, and goes back when the
// card answers. The hold is an flock taken on the card's state file through
// an open file of its own, as another program takes it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/log.h"
#include "iokit/ioreturn.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

class CardSilence : public ControlPanelTest {
protected:
    ~CardSilence() override {
        letGo();
        quit();
        cardsim::SimBus::Instance().Clear();
    }

    // A TARN 2 whose state lives in a file, at 1080i29.97 with that input.
    void launchOnSharedCard() {
        const std::string dir = root.path() + "/sim";
        std::filesystem::create_directories(dir);
        card_ = &cardsim::SimBus::Instance().AddCard(MAVKSimCardConfig(BOARD_ID_TARN2), dir);
        card_->SetInputFormat(1, MAVK_FORMAT_1080i_5994);
        card_->SetReferenceFormat(MAVK_FORMAT_1080i_5994);
        for (const auto& entry : std::filesystem::directory_iterator(dir)) stateFile_ = entry.path();
        launch();
        controller->stopTimer();
    }
    void hold() {
        holder_ = open(stateFile_.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder_, 0);
        ASSERT_EQ(flock(holder_, LOCK_EX), 0);
    }
    void letGo() {
        if (holder_ >= 0) close(holder_);
        holder_ = -1;
    }
    // The driver calls that reached the card since the last look, and how
    // many of them it could not answer.
    size_t callsReached() {
        const size_t n = card_->Calls().size();
        card_->ClearCalls();
        return n;
    }
    size_t notAnswered() const {
        size_t n = 0;
        for (const cardsim::SimCall& call : card_->Calls()) n += call.result == iokit::kIOReturnNotResponding;
        return n;
    }
    void tick() { controller->TimerIRQ(); }
    std::string line() const { return controller->m_boardName->stringValue(); }

    cardsim::SimCard* card_ = nullptr;
    std::filesystem::path stateFile_;
    int holder_ = -1;
};

TEST_F(CardSilence, TheWindowAsksAHeldCardOnceAPollAndGoesBackWhenItAnswers) {
    launchOnSharedCard();
    chooseTab("Format");
    tick();
    ASSERT_EQ(line(), "");
    const BoardState before = controller->m_currentBoardState;
    fnd::LogCapture log;

    hold();
    callsReached();
    tick();
    EXPECT_EQ(notAnswered(), 1u) << "the poll's first call waits for the card, and only it";
    EXPECT_EQ(callsReached(), 1u) << "the calls after it are not put to a card that did not answer";
    EXPECT_NE(line().find("The card has not answered since "), std::string::npos) << line();
    EXPECT_EQ(controller->m_boardName->textColor(), appkit::Color::redColor());
    EXPECT_FALSE(BoardStateChanged(controller->m_currentBoardState, before)) << "the snapshot stays as last read";

    // Tabs answer without the card; the next poll asks it once again.
    for (const char* tab : {"Inputs", "Control", "Format"}) {
        const std::vector<std::string> titles = cellTitles();
        const auto cell = std::find(titles.begin(), titles.end(), tab);
        ASSERT_NE(cell, titles.end()) << tab;
        clickCell(int(cell - titles.begin()));
        EXPECT_EQ(litCell(), tab);
    }
    EXPECT_EQ(callsReached(), 0u);
    tick();
    EXPECT_EQ(callsReached(), 1u);
    EXPECT_TRUE(modalServices.alerts().empty()) << "nothing was changed, so nothing is refused";

    letGo();
    tick();
    EXPECT_EQ(notAnswered(), 0u);
    EXPECT_GT(callsReached(), 1u) << "the poll reads the card whole again";
    EXPECT_EQ(line(), "");
    const std::vector<std::string> lines = log.messages();
    ASSERT_EQ(lines.size(), 2u) << "one line each way";
    EXPECT_EQ(lines[0].rfind("The card stopped answering", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("The card answers again", 0), 0u) << lines[1];
}

TEST_F(CardSilence, AChangeWhileTheCardIsHeldReachesItAtMostOnceAndIsToldOnce) {
    launchOnSharedCard();
    chooseTab("Format");
    tick();
    const uint32_t formatRegister = card_->Reg(0);
    hold();
    callsReached();
    // The hold begins between two polls: the change's first card call waits
    // for the card, the rest give up at once.
    ChoosePopupItem(*controller->m_primaryFormatPopup, 33);
    EXPECT_EQ(callsReached(), 1u);
    ASSERT_EQ(modalServices.alerts().size(), 1u);
    EXPECT_EQ(modalServices.alerts()[0].alert.messageText, "Note:");
    EXPECT_NE(modalServices.alerts()[0].alert.informativeText.find("the change was not applied"), std::string::npos);
    EXPECT_NE(line().find("The card has not answered since "), std::string::npos) << line();

    ChoosePopupItem(*controller->m_primaryFormatPopup, 33);
    EXPECT_EQ(callsReached(), 0u) << "a card that did not answer is asked by the poll alone";
    EXPECT_EQ(modalServices.alerts().size(), 1u) << "told once while the card is silent";

    letGo();
    tick();
    EXPECT_EQ(line(), "");
    EXPECT_EQ(card_->Reg(0), formatRegister) << "the card kept its format";
    EXPECT_EQ(controller->m_currentBoardState.primaryFormat, int32_t(MAVK_FORMAT_1080i_5994));
    EXPECT_EQ(SelectedTag(*controller->m_primaryFormatPopup), int32_t(MAVK_FORMAT_1080i_5994))
        << "the tab shows the card's format again";
}

}  // namespace
