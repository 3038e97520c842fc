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

// The bits of a register that the card moves rather than holds: registers
// 18 and 28, computed on every read, and the field-ID bits of register 21
// that each vertical toggles. A card of a program runs in real time, so
// these follow how many frames passed while it was set up, which a busy
// machine makes more.
struct MovingBits {
    uint32_t reg;
    uint32_t mask;
};
constexpr MovingBits kMovingBits[] = {{18, ~0u}, {21, 1u << 23 | 1u << 21 | 1u << 19}, {28, ~0u}};

// The register's word without the bits the card moves.
uint32_t Held(uint32_t reg, uint32_t word) {
    for (const MovingBits& moving : kMovingBits) {
        if (moving.reg == reg) return word & ~moving.mask;
    }
    return word;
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
            EXPECT_EQ(Held(reg, booted.Reg(reg)), Held(reg, byHand.Reg(reg))) << name << " register " << reg;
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
