// Card objects with their connection fields in view, and the cards of a test.
#pragma once

#include <gtest/gtest.h>

#include "cardsim/simbus.h"
#include "classes/mavkcard.h"
#include "classes/mavksimcards.h"
#include "iokit/faults.h"

class ProbeCard : public CMAVKCard {
public:
    using CMAVKCard::CMAVKCard;
    int BoardType() const { return _boardType; }
    uint32_t BoardID() const { return _boardID; }
    uint16_t BoardNumber() const { return _boardNumber; }
    uint32_t DataPort() const { return mDataPort; }
    uint32_t FrameBufferSize() const { return _ulFrameBufferSize; }
    uint32_t FrameBuffers() const { return _ulNumFrameBuffers; }
    uint32_t* FrameBase() const { return _pFrameBaseAddress; }
    uint32_t* Ch1Base() const { return _pCh1FrameBaseAddress; }
    uint32_t* Ch2Base() const { return _pCh2FrameBaseAddress; }
    uint32_t* RegisterBase() const { return _pRegisterBaseAddress; }
    uint32_t* FlashBase() const { return _pVorn2FlashBaseAddress; }
    uint32_t ChannelTwoOffset() const { return _ulChannelTwoOffset; }
    uint32_t*& VerticalHandle() { return _hVerticalInterruptEvent; }
    static int32_t RefCount(int type, uint16_t number) {
        const auto found = sOpenBoards.find({type, number});
        return found == sOpenBoards.end() ? 0 : found->second.refCount;
    }
};

// Every test leaves no connection, no handle and no card behind.
class DriverTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(cardsim::SimBus::Instance().OpenConnections(), 0u);
        EXPECT_EQ(iokit::LiveObjectCount(), 0u);
        cardsim::SimBus::Instance().Clear();
        iokit::ClearFailures();
    }

    cardsim::SimCard& Add(MAVKBoardID id) {
        return cardsim::SimBus::Instance().AddCard(MAVKSimCardConfig(id));
    }
    cardsim::SimCard& Add(cardsim::SimCardConfig config) {
        return cardsim::SimBus::Instance().AddCard(config);
    }
};
