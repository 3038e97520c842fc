// The auto-circulate commands: each fills a command block and hands it to
// the driver connection.
#include "classes/mavkautocirculate.h"

#include "classes/mavkcard.h"
#include "classes/mavkrequire.h"

namespace {

// The unit name handed to MAVKRequire with the open-board check in SendAutoCirculate.
constexpr const char* kUnit = "classes/mavkautocirculate";

// Value-initialising the block zeroes every word and pointer a command does not set, so the driver
// sees zeros in the unused slots and in any flags or pointers the caller leaves alone.
AUTOCIRCULATE_DATA Command(AUTO_CIRC_COMMAND command, MAVKCrosspoint channelSpec) {
    AUTOCIRCULATE_DATA data{};
    data.eCommand = command;
    data.channelSpec = channelSpec;
    return data;
}

}  // namespace

// Every command below goes through here: when the check on _boardOpened fails, false comes back
// and AutoCirculate is never called.
bool CMAVKCard::SendAutoCirculate(AUTOCIRCULATE_DATA& data) {
    if (!MAVKRequire(_boardOpened, "_boardOpened", kUnit)) return false;
    return AutoCirculate(data);
}

bool CMAVKCard::InitAutoCirculate(MAVKCrosspoint channelSpec, int32_t lVal1, int32_t lVal2,
                                  bool bVal1, bool bVal2, bool bVal3, bool bVal4, bool bVal5,
                                  bool bVal6, bool bVal7) {
    AUTOCIRCULATE_DATA data = Command(eInitAutoCirc, channelSpec);
    data.lVal1 = lVal1;
    // Any negative second integer is sent as 10; for example, -1 becomes 10, while 0 is sent as 0.
    data.lVal2 = lVal2 < 0 ? 10 : lVal2;
    data.bVal1 = bVal1;
    data.bVal2 = bVal2;
    data.bVal3 = bVal3;
    data.bVal4 = bVal4;
    data.bVal5 = bVal5;
    data.bVal6 = bVal6;
    data.bVal7 = bVal7;
    return SendAutoCirculate(data);
}

bool CMAVKCard::StartAutoCirculate(MAVKCrosspoint channelSpec) {
    AUTOCIRCULATE_DATA data = Command(eStartAutoCirc, channelSpec);
    return SendAutoCirculate(data);
}

bool CMAVKCard::StartAutoCirculateAtTime(MAVKCrosspoint channelSpec, uint64_t startTime) {
    AUTOCIRCULATE_DATA data = Command(eStartAutoCircAtTime, channelSpec);
    // The 64-bit time is split into high and low words. For example, 0x0000000100000002 sends
    // lVal1 = 1 and lVal2 = 2, and a low word of 0x80000000 keeps its bits but reads as negative.
    data.lVal1 = static_cast<int32_t>(startTime >> 32);
    data.lVal2 = static_cast<int32_t>(startTime & 0xFFFFFFFF);
    return SendAutoCirculate(data);
}

// A stop lets the channel run out over two verticals; one still busy then is aborted.
bool CMAVKCard::StopAutoCirculate(MAVKCrosspoint channelSpec) {
    AUTOCIRCULATE_DATA data = Command(eStopAutoCirc, channelSpec);
    if (!SendAutoCirculate(data)) return false;
    WaitForVerticalInterrupt();
    WaitForVerticalInterrupt();
    // The status is zeroed before the read, so a read that writes nothing leaves state at 0 and
    // the stop returns true without an abort.
    AUTOCIRCULATE_STATUS_STRUCT status{};
    GetAutoCirculate(channelSpec, &status);
    if (status.state != 0) return AbortAutoCirculate(channelSpec);
    return true;
}

bool CMAVKCard::PauseAutoCirculate(MAVKCrosspoint channelSpec, bool pause) {
    AUTOCIRCULATE_DATA data = Command(ePauseAutoCirc, channelSpec);
    data.bVal1 = pause;
    return SendAutoCirculate(data);
}

bool CMAVKCard::GetAutoCirculate(MAVKCrosspoint channelSpec, AUTOCIRCULATE_STATUS_STRUCT* status) {
    AUTOCIRCULATE_DATA data = Command(eGetAutoCirc, channelSpec);
    // The driver gets the record by pointer, so the channel is written into the record as well as
    // into the block.
    status->channelSpec = channelSpec;
    data.pvVal1 = status;
    return SendAutoCirculate(data);
}

bool CMAVKCard::GetFrameStamp(MAVKCrosspoint channelSpec, uint32_t frameNumber,
                              FRAME_STAMP_STRUCT* frameStamp) {
    AUTOCIRCULATE_DATA data = Command(eGetFrameStamp, channelSpec);
    // The frame number travels twice, in lVal1 and in the frame-stamp record the driver fills.
    data.lVal1 = static_cast<int32_t>(frameNumber);
    frameStamp->channelSpec = channelSpec;
    frameStamp->frame = frameNumber;
    data.pvVal1 = frameStamp;
    return SendAutoCirculate(data);
}

bool CMAVKCard::FlushAutoCirculate(MAVKCrosspoint channelSpec) {
    AUTOCIRCULATE_DATA data = Command(eFlushAutoCirculate, channelSpec);
    return SendAutoCirculate(data);
}

bool CMAVKCard::PrerollAutoCirculate(MAVKCrosspoint channelSpec, uint32_t frameCount) {
    AUTOCIRCULATE_DATA data = Command(ePrerollAutoCirculate, channelSpec);
    data.lVal1 = static_cast<int32_t>(frameCount);
    return SendAutoCirculate(data);
}

bool CMAVKCard::AbortAutoCirculate(MAVKCrosspoint channelSpec) {
    AUTOCIRCULATE_DATA data = Command(eAbortAutoCirc, channelSpec);
    return SendAutoCirculate(data);
}

bool CMAVKCard::TransferWithAutoCirculate(AUTOCIRCULATE_TRANSFER_STRUCT* transfer,
                                          AUTOCIRCULATE_TRANSFER_STATUS_STRUCT* transferStatus) {
    // Both transfer commands name channel 1 in the block, whatever the transfer record holds.
    AUTOCIRCULATE_DATA data = Command(eTransferAutoCirculate, MAVK_CROSSPOINT_CHANNEL1);
    data.pvVal1 = transfer;
    data.pvVal2 = transferStatus;
    return SendAutoCirculate(data);
}

bool CMAVKCard::TransferWithAutoCirculateEx(AUTOCIRCULATE_TRANSFER_STRUCT* transfer,
                                            AUTOCIRCULATE_TRANSFER_STATUS_STRUCT* transferStatus,
                                            Vorn2RoutingTable* routingTable) {
    AUTOCIRCULATE_DATA data = Command(eTransferAutoCirculateEx, MAVK_CROSSPOINT_CHANNEL1);
    data.pvVal1 = transfer;
    data.pvVal2 = transferStatus;
    // This is the only difference from TransferWithAutoCirculate: the routing table goes in the
    // third pointer slot.
    data.pvVal3 = routingTable;
    return SendAutoCirculate(data);
}
