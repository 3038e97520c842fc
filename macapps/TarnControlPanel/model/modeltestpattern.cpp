// The test patterns the card shows in test-pattern mode, drawn from the
// stored choices.
#include "model/cardcall.h"
#include "model/cmodel.h"

namespace {

// The 2K formats, whose channel-1 pattern is drawn in 10-bit DPX.
bool Is2KFormat(MAVKVideoFormat format) {
    return (format >= MAVK_FORMAT_1080p_2K_2398 && format <= MAVK_FORMAT_1080psf_2K_2400) ||
           (format >= MAVK_FORMAT_2K_1498 && format <= MAVK_FORMAT_2K_2400);
}

}  // namespace

bool CModel::ExportTestPattern(MAVKChannel channel) {
    if (!BoardOpened()) return false;
    const bool first = channel == MAVK_CHANNEL1;
    const TestPatternSelect choice = first ? GetCh1TestPatternChoice() : GetCh2TestPatternChoice();
    // The choices above the stored patterns are image files, drawn by the Control tab.
    if (choice > MAVK_TESTPATTERN_BORDER) return true;
    const MAVKFrameBufferFormat format =
        first && Is2KFormat(GetVideoFormat(false)) ? MAVK_FBF_10BIT_DPX : MAVK_FBF_10BIT_YCBCR;
    const uint32_t mask = first ? GetCh1SignalMask(false) : GetCh2SignalMask(false);
    SetChannel(first ? MAVK_CHANNEL1 : MAVK_CHANNEL2);
    _bDMAtoBoard = true;
    SetTestPatternFrameBufferFormat(format);
    SetSignalMask(static_cast<uint16_t>(mask));
    CardCall([&] {
        DownloadTestPattern(static_cast<uint16_t>(choice));
        return true;
    });
    return true;
}

bool CModel::InitTestPattern() {
    SetDefaultVideoOutMode(kDefaultVideoOutTestPattern);
    // Stores every choice, so that missing ones are created with their defaults.
    SetCh1TestPatternChoice(GetCh1TestPatternChoice());
    SetCh2TestPatternChoice(GetCh2TestPatternChoice());
    SetCh1SignalMask(GetCh1SignalMask(false));
    SetCh2SignalMask(GetCh2SignalMask(false));
    const uint32_t frame = GetTestPatternFrame(MAVK_CHANNEL1);
    if (BoardOpened()) {
        CardCall([&] { return SetOutputFrame(MAVK_CHANNEL1, frame); });
        CardCall([&] { return SetPCIAccessFrame(MAVK_CHANNEL1, frame, true); });
    }
    return ExportTestPattern(MAVK_CHANNEL1);
}
