// Simulated cards that a program finds through TARN_SIM_CARDS boot as the
// start-up item boots a real card: set up from the stored settings.
#include <cstdlib>
#include <filesystem>

#include "model/simcardstartup.h"
#include "modeltest.h"

namespace {

class SimCardStartup : public ModelTest {
protected:
    void TearDown() override {
        unsetenv("TARN_SIM_CARDS");
        cardsim::SimBus::Instance().Clear();
        ModelTest::TearDown();
    }
};

// Registers the card computes on every read rather than holds.
constexpr uint32_t kCountingRegisters[] = {18, 28};

bool Counting(uint32_t reg) {
    for (uint32_t counting : kCountingRegisters) {
        if (counting == reg) return true;
    }
    return false;
}

TEST_F(SimCardStartup, AFreshCardIsWhatInitBoardMakesOfIt) {
    for (const char* name : {"TARNNOX", "TARN2", "TARNMIRA", "VORN_HD"}) {
        const uint32_t type = std::string(name) == "VORN_HD" ? BOARDTYPE_THD : BOARDTYPE_ZEBTARN;
        setenv("TARN_SIM_CARDS", (std::to_string(type) + ":" + name).c_str(), 1);
        AddSimCardsAndBoot();
        const cardsim::SimCard& booted = *cardsim::SimBus::Instance().Find(type, 0);
        ASSERT_TRUE(booted.PoweredUpHere());

        // The same board, powered up and set up by hand.
        cardsim::SimCardConfig config = booted.Config();
        cardsim::SimCard& byHand = cardsim::SimBus::Instance().AddCard(config);
        {
            SetRegistryDomain(kTarnPreferencesDomain);
            CModel model(1, static_cast<MAVKBoardType>(type));
            testing::internal::CaptureStdout();
            EXPECT_TRUE(model.InitBoard()) << name;
            testing::internal::GetCapturedStdout();
        }
        for (uint32_t reg = 0; reg < cardsim::kRegisterCount; ++reg) {
            if (Counting(reg)) continue;
            EXPECT_EQ(booted.Reg(reg), byHand.Reg(reg)) << name << " register " << reg;
        }
        for (uint32_t reg = 10000; reg < 10000 + cardsim::kVirtualRegisterCount; ++reg) {
            EXPECT_EQ(booted.VReg(reg), byHand.VReg(reg)) << name << " virtual register " << reg;
        }
        cardsim::SimBus::Instance().Clear();
    }
}

TEST_F(SimCardStartup, ANoxShowsItsProcAmpAtUnityFromTheFirstLaunch) {
    setenv("TARN_SIM_CARDS", "8:TARNNOX", 1);
    testing::internal::CaptureStdout();
    AddSimCardsAndBoot();
    testing::internal::GetCapturedStdout();
    SetRegistryDomain(kTarnPreferencesDomain);
    CModel model(0, BOARDTYPE_ZEBTARN);
    for (const SLIDER_TYPE slider : {SLIDER_SD, SLIDER_HD}) {
        EXPECT_DOUBLE_EQ(model.GetProcAmpContrast(slider, nullptr, true), 1.0) << int(slider);
        EXPECT_DOUBLE_EQ(model.GetProcAmpSaturation(slider, nullptr, true), 1.0) << int(slider);
    }
}

TEST_F(SimCardStartup, ACardFoundInAnotherProgramsStateIsNotBootedAgain) {
    const std::string dir = root.path() + "/cards";
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    setenv("TARN_SIM_CARDS", "8:TARNNOX", 1);
    setenv("TARN_SIM_STATE_DIR", dir.c_str(), 1);
    AddSimCardsAndBoot();
    EXPECT_TRUE(cardsim::SimBus::Instance().Find(BOARDTYPE_ZEBTARN, 0)->PoweredUpHere());
    cardsim::SimBus::Instance().Clear();
    AddSimCardsAndBoot();
    EXPECT_FALSE(cardsim::SimBus::Instance().Find(BOARDTYPE_ZEBTARN, 0)->PoweredUpHere())
        << "the second program finds the card booted";
    EXPECT_FALSE(cardsim::SimBus::Instance().Find(BOARDTYPE_ZEBTARN, 0)->PoweredUpHere());
    unsetenv("TARN_SIM_STATE_DIR");
}

}  // namespace
