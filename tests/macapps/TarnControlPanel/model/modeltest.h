// The settings model's tests: each works in a fresh root with the control
// panel's preference domain, and opens its models on simulated cards.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "cardsim/simbus.h"
#include "classes/mavkpreferences.h"
#include "classes/mavksimcards.h"
#include "foundation/preferences.h"
#include "foundation/testroot.h"
#include "iokit/ioreturn.h"
#include "model/cmodel.h"

constexpr fnd::PreferenceScope kAnyUserCurrentHost{fnd::PreferenceUser::Any,
                                                   fnd::PreferenceHost::Current};

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryDomain(kTarnPreferencesDomain); }
    void TearDown() override {
        SetRegistryDomain(kRegistryCurrentApplication);
        EXPECT_EQ(cardsim::SimBus::Instance().OpenConnections(), 0u);
    }

    // What another program finds in the domain's file.
    static std::optional<plist::Value> OnDisk(const std::string& key) {
        fnd::PreferenceDomain reader(kTarnPreferencesDomain);
        return reader.value(key, kAnyUserCurrentHost);
    }
    // The stored integer as the model would read it, without storing anything.
    static std::optional<int64_t> StoredInt(const std::string& key) {
        fnd::PreferenceDomain probe(kTarnPreferencesDomain);
        EXPECT_TRUE(RegistrySynchronize());
        return probe.integerValue(key, kAnyUserCurrentHost);
    }

    fnd::ScopedTestRoot root;
};

// A model on board 0 of one simulated card; the model goes before the card.
struct ModelOn {
    explicit ModelOn(MAVKBoardID boardID) : ModelOn(MAVKSimCardConfig(boardID)) {}
    explicit ModelOn(const cardsim::SimCardConfig& config)
        : sims{config}, model(0, static_cast<MAVKBoardType>(config.boardType)) {}
    cardsim::SimCard& sim() const { return sims[0]; }

    cardsim::ScopedSimCards sims;
    CModel model;
};

// A register field of the card as the simulated card holds it.
inline uint32_t CardField(const cardsim::SimCard& sim, uint32_t reg, uint32_t mask) {
    if (reg >= 10000) return sim.VReg(reg);
    return (sim.Reg(reg) & mask) >> std::countr_zero(mask);
}

inline void PokeField(cardsim::SimCard& sim, uint32_t reg, uint32_t mask, uint32_t value) {
    if (reg >= 10000) {
        sim.PokeVReg(reg, value);
    } else {
        sim.PokeReg(reg, (sim.Reg(reg) & ~mask) | ((value << std::countr_zero(mask)) & mask));
    }
}
