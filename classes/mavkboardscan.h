// The cards in the machine: every board number of every requested driver
// family is opened in turn, its board ID read and its abilities taken from
// the capability table into one record per board. Between scans the
// scanner holds no connection.
#pragma once

#include <cstdint>
#include <vector>

#include "classes/mavkstatus.h"
#include "classes/mavktypes.h"

// The audio vocabulary of a board record: rates in hertz, channel counts,
// sample widths and the sources' four-character codes.
enum AudioSampleRateEnum : uint32_t {
    k48KHzSampleRate = 48000,
    k96KHzSampleRate = 96000,
};

enum AudioChannelsPerFrameEnum : uint32_t {
    k2ChannelsPerFrame = 2,
    k6ChannelsPerFrame = 6,
    k8ChannelsPerFrame = 8,
};

enum AudioBitsPerSampleEnum : uint32_t {
    k32BitsPerSample = 32,
};

enum AudioSourceEnum : uint32_t {
    kSourceSDI = 'isdi',
    kSourceAES = 'iaes',
    kSourceAnalog = 'ialg',
    kSourceOutput = 'out ',
};

// The stream format of an audio device, as the audio hardware layer gives it.
struct AudioPhysicalFormat {
    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;
};

// One scanned board.
struct OurBoardInfo {
    int32_t boardType = 0;
    uint32_t boardID = 0;
    int32_t boardNumber = 0;
    char boardDescription[20] = {};  // "<display name> - <board number>", always terminated
    uint16_t videoInputCount = 0;
    uint16_t videoOutputCount = 0;
    uint16_t analogVideoOutputCount = 0;
    uint16_t analogVideoInputCount = 0;
    uint16_t inputConverterCount = 0;
    uint16_t outputConverterCount = 0;
    uint16_t upConverterCount = 0;
    uint16_t downConverterCount = 0;
    uint16_t downConverterDelay = 0;
    bool hasDVCProHD = false;
    bool hasQREZ = false;
    bool hasHDV = false;
    bool hasQuarterExpand = false;
    bool hasVideoProcessing = false;
    bool hasDualLink = false;
    bool hasColorCorrection = false;
    bool hasProgrammableCSC = false;
    bool hasRGBPlusAlphaOut = false;
    bool hasBreakoutBox = false;
    bool hasProcAmp = false;
    bool has2KVideo = false;
    std::vector<AudioSampleRateEnum> sampleRates;
    std::vector<AudioChannelsPerFrameEnum> channelCounts;
    std::vector<AudioBitsPerSampleEnum> sampleWidths;
    std::vector<AudioSourceEnum> inputSources;
    std::vector<AudioSourceEnum> outputSources;
    uint16_t analogAudioInChannels = 0;
    uint16_t aesAudioInChannels = 0;
    uint16_t embeddedAudioInChannels = 0;
    uint16_t analogAudioOutChannels = 0;
    uint16_t aesAudioOutChannels = 0;
    uint16_t embeddedAudioOutChannels = 0;
    uint16_t dmaEngineCount = 0;
    uint32_t pingLEDMask = 0;
};

class CMAVKBoardScan {
public:
    // The driver families every application scans: 2, 4 and 8.
    static constexpr uint16_t kAllBoardTypes = BOARDTYPE_TSD | BOARDTYPE_THD | BOARDTYPE_ZEBTARN;

    explicit CMAVKBoardScan(bool scanNow = true, uint16_t boardTypeMask = kAllBoardTypes);
    // Copies take the list, never a connection.
    CMAVKBoardScan(const CMAVKBoardScan& other);
    CMAVKBoardScan& operator=(const CMAVKBoardScan& other);
    ~CMAVKBoardScan();

    // Rebuilds the list from the families of the mask, in the order 2, 4, 8
    // (the bits 1, 16 and 32 are never scanned).
    void ScanHardware(uint16_t boardTypeMask);

    // The first record of that board number, in list order; false leaves
    // the caller's record untouched. A rescan uses all three families.
    bool GetBoardInfo(uint32_t boardNumber, OurBoardInfo& info, bool rescan = false);
    bool BoardTypePresent(MAVKBoardType boardType, bool rescan = false);
    bool BoardIDPresent(MAVKBoardID boardID, bool rescan = false);

    // The records of the last scan, in the order found.
    const std::vector<OurBoardInfo>& GetBoardList() const { return _boardList; }
    uint32_t GetBoardCount() const { return _boardCount; }

    // Debug hooks, silent in this build.
    void DumpBoardInfo(const OurBoardInfo& info);
    void DumpAudioFormatInfo(const AudioPhysicalFormat& format);

    // Fill a record from its board ID; the audio also reads the audio
    // control register through the probe, taken as 0 when it cannot be read.
    void FillVideoAttributes(OurBoardInfo& info);
    void FillAudioAttributes(OurBoardInfo& info);

private:
    std::vector<OurBoardInfo> _boardList;
    uint32_t _boardCount = 0;
    CMAVKStatus _probe;  // open only while one board is being read
};
