// The window while another program holds the card: Start of the DMA test
// puts one call to the card, which waits a moment only, and says the test
// cannot start; once the card answers, the test runs as ever.
#include <filesystem>

#include "iokit/ioreturn.h"
#include "support/cardlockholder.h"
#include "systemtestfixture.h"

namespace {

class CardSilence : public SystemTestProgram {
protected:
    ~CardSilence() override {
        quit();
        cardsim::SimBus::Instance().Clear();
    }
    // A TARN 2 whose state lives in a file of the folder, as programs share it.
    cardsim::SimCard& launchOnSharedCard(const std::string& dir) {
        std::filesystem::create_directories(dir);
        cardsim::SimCard& card = cardsim::SimBus::Instance().AddCard(MAVKSimCardConfig(BOARD_ID_TARN2), dir);
        launch(std::nullopt);
        return card;
    }
};

TEST_F(CardSilence, StartOnACardAnotherProgramHoldsWaitsAMomentAndSaysWhy) {
    const std::string dir = root.path() + "/sim";
    cardsim::SimCard& card = launchOnSharedCard(dir);
    chooseTest(kTestTarnDMA);
    controller->TimerIRQ();
    testsupport::CardLockHolder other(dir);

    other.Take();
    card.ClearCalls();
    controller->doStartButton();
    const std::vector<cardsim::SimCall> calls = card.Calls();
    ASSERT_EQ(calls.size(), 1u) << "the calls after the first are not put to a card that did not answer";
    EXPECT_EQ(calls[0].result, iokit::kIOReturnNotResponding);
    EXPECT_EQ(controller->m_descText->stringValue(), "Can't start: the card is not answering.");
    EXPECT_EQ(controller->m_goButton->title(), "Start");
    EXPECT_FALSE(nib.pciThumpThread->threadAlive()) << "no DMA waits on the card";

    other.LetGo();
    controller->TimerIRQ();
    controller->doStartButton();
    EXPECT_EQ(controller->m_descText->stringValue(), "TARN2 DMA: PCI-X");
    ASSERT_TRUE(runToResults());
    EXPECT_EQ(nib.pciThumpThread->totalWriteFrames(), 1000u);
}

}  // namespace
