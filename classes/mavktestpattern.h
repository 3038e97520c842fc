// Test signals drawn into the frame buffer of one channel: the stored
// patterns (colour bars, ramp, multiburst, line sweep, SDI check field, flat
// field and a five-band combination), black, a one-pixel border, a slanted
// ramp, and a caller's RGBA picture centred in the frame. Each download
// renders the lines in the chosen frame-buffer format, writes them into the
// mapped host-access frame (or sends a host frame by DMA), sets the channel's
// format and orientation and puts the drawn frame on the output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classes/mavkstatus.h"
#include "classes/mavktestpatternlines.h"

// DownloadTestPattern's indexes; choices above these are image files, which
// the control panel draws itself.
enum TestPatternSelect : uint16_t {
    MAVK_TESTPATTERN_COLORBARS_100 = 0,
    MAVK_TESTPATTERN_COLORBARS_75 = 1,
    MAVK_TESTPATTERN_RAMP = 2,
    MAVK_TESTPATTERN_MULTIBURST = 3,
    MAVK_TESTPATTERN_LINESWEEP = 4,
    MAVK_TESTPATTERN_CHECKFIELD = 5,
    MAVK_TESTPATTERN_FLATFIELD = 6,
    MAVK_TESTPATTERN_MULTIPATTERN = 7,
    MAVK_TESTPATTERN_BLACK = 8,
    MAVK_TESTPATTERN_BORDER = 9,
    MAVK_TESTPATTERN_SLANTRAMP = 10,
};

// The engine the driver is asked for when a pattern travels by DMA.
constexpr MAVKDMAEngine kTestPatternDMAEngine = static_cast<MAVKDMAEngine>(7);

class CMAVKTestPattern : public CMAVKStatus {
public:
    CMAVKTestPattern();  // no board
    CMAVKTestPattern(uint16_t boardNumber, bool displayErrors, uint16_t boardType,
                     bool autoRouteOnVorn2);
    ~CMAVKTestPattern() override;

    // Channel 1 or 2; any other value is ignored.
    void SetChannel(MAVKChannel channel);
    MAVKChannel GetChannel() const { return _channel; }
    // Bit 0 keeps Y, bit 1 Cb, bit 2 Cr; a cleared component is drawn black.
    void SetSignalMask(uint16_t mask);
    uint16_t GetSignalMask() const { return _signalMask; }
    void SetTestPatternFrameBufferFormat(MAVKFrameBufferFormat format) { _fbFormat = format; }
    MAVKFrameBufferFormat GetTestPatternFrameBufferFormat() const { return _fbFormat; }
    void SetDualLinkTestPatternOutputEnable(bool enable) { _dualLinkOutputEnable = enable; }
    bool GetDualLinkTestPatternOutputEnable() const { return _dualLinkOutputEnable; }
    const std::vector<std::string>& GetTestPatternList() const { return _testPatternList; }

    // An index above 10, or a name not in the list, draws nothing.
    void DownloadTestPattern(uint16_t index);
    void DownloadTestPattern(const std::string& name);

    void DownloadSegmentedTestPattern(const SegmentTestPatternData& pattern);
    void DownloadBlackTestPattern();
    void DownloadBorderTestPattern();
    void DownloadSlantRampTestPattern();
    // ARGB pixels, rows rowBytes apart, centred in an RGBA frame and clamped
    // to it; the margins are zero.
    void DownloadRGBPicture(const uint8_t* picture, uint32_t width, uint32_t height,
                            uint32_t rowBytes);

    // Pixels and pitch of the 2048x1080 geometry in the current format.
    void AdjustFor2048x1080(uint32_t& pixelsPerLine, uint32_t& linePitch);

protected:
    // Set directly by derived classes.
    bool _bDMAtoBoard = false;
    // For the black pattern: draw into the host-access frame and swap pages
    // (true), or into the output frame without swapping (false).
    bool _flipFlopPage = true;

private:
    struct Frame;
    void Init();
    // The standard, geometry and line layout of the channel's frame; false,
    // reported, without a board.
    bool ReadFrameSetup(Frame& frame);
    // The target of lines lines, mapped or on the host; false, reported,
    // when there is nothing to draw into.
    bool BeginFrame(Frame& frame, uint32_t lines);
    // Sends a host frame, then sets the channel up and shows the frame.
    void FinishFrame(Frame& frame, bool toOutputFrame, bool flip);

    MAVKChannel _channel = MAVK_CHANNEL1;
    std::vector<std::string> _testPatternList;
    uint16_t _signalMask = 7;
    MAVKFrameBufferFormat _fbFormat = MAVK_FBF_10BIT_YCBCR;
    bool _dualLinkOutputEnable = false;
    bool _autoRouteOnVorn2 = false;
};
