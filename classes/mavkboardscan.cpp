/*
 * Builds one OurBoardInfo record per installed board. ScanHardware opens each board number of each
 * selected family through the member probe, reads the board's name and ID, and fills the video and
 * audio fields from the capability queries keyed by that ID. It then closes the probe before
 * trying the next number. The lookup methods search the list the last scan left, optionally
 * rescanning all three families first.
 */
#include "classes/mavkboardscan.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "classes/mavkboardfeatures.h"

namespace {

// The families a scan walks, in order; the mask's other bits are never scanned.
constexpr MAVKBoardType kScanOrder[] = {BOARDTYPE_TSD, BOARDTYPE_THD, BOARDTYPE_ZEBTARN};

// Bit 21 of the audio control register; when it is set, AES joins the record's input sources.
constexpr uint32_t kAESInputPresent = 1u << 21;  // of the audio control register

// Keeps the low 16 bits of a table count, so 0x10002 would store as 2; the record's count fields
// are 16-bit.
uint16_t Count(uint32_t value) { return static_cast<uint16_t>(value); }

}  // namespace

// With scanNow false the list stays empty and the count stays 0 until ScanHardware is called.
CMAVKBoardScan::CMAVKBoardScan(bool scanNow, uint16_t boardTypeMask) {
    if (scanNow) ScanHardware(boardTypeMask);
}

// The probe is not copied; the copy keeps its own default-constructed probe, so two scanners never
// share a connection.
CMAVKBoardScan::CMAVKBoardScan(const CMAVKBoardScan& other)
    : _boardList(other._boardList), _boardCount(other._boardCount) {}

CMAVKBoardScan& CMAVKBoardScan::operator=(const CMAVKBoardScan& other) {
    if (this != &other) {
        _boardList = other._boardList;
        _boardCount = other._boardCount;
    }
    return *this;
}

CMAVKBoardScan::~CMAVKBoardScan() = default;

void CMAVKBoardScan::ScanHardware(uint16_t boardTypeMask) {
    // Clearing first makes each scan a full replacement, so a board gone since the last scan drops
    // out of the list.
    _boardList.clear();
    _boardCount = 0;
    for (const MAVKBoardType type : kScanOrder) {
        // A family whose bit is absent from the mask is skipped whole, and bits outside kScanOrder
        // are never looked at.
        if ((boardTypeMask & type) == 0) continue;
        // Numbers run upward from 0 with no gap allowed: if board 1 of a family fails to open,
        // board 2 is never tried.
        for (uint16_t number = 0;; ++number) {
            // A board that cannot be opened, for whatever reason, ends its family.
            try {
                if (!_probe.Open(number, false, type)) break;
            } catch (long) {
                break;
            }
            ++_boardCount;
            OurBoardInfo info;
            info.boardType = static_cast<int32_t>(type);
            info.boardNumber = number;
            std::string name;
            _probe.GetBoardString(name);
            // The output is cut to 19 characters plus the terminator. A 16-character name with
            // board 3 gives 20 characters, so the number itself is lost.
            std::snprintf(info.boardDescription, sizeof info.boardDescription, "%s - %d", name.c_str(),
                          static_cast<int>(number));
            // The ID is read while the probe is still open because both fills key every query on
            // it, and the audio fill also reads a register through the probe.
            info.boardID = _probe.GetBoardID();
            FillVideoAttributes(info);
            FillAudioAttributes(info);
            _boardList.push_back(info);
            // Closing after each board lets the next Open start fresh and leaves no connection
            // once the scan ends.
            _probe.Close();
            // number is 16-bit, so without this stop ++number would wrap to 0 and the family would
            // be walked again from board 0.
            if (number == UINT16_MAX) break;
        }
    }
}

bool CMAVKBoardScan::GetBoardInfo(uint32_t boardNumber, OurBoardInfo& info, bool rescan) {
    // A rescan always uses all three families, replacing a list that was built from a narrower
    // mask.
    if (rescan) ScanHardware(kAllBoardTypes);
    // Each family numbers its boards from 0, so records can share a number; the first in scan
    // order (TSD, then THD, then ZEBTARN) wins.
    const auto found = std::find_if(_boardList.begin(), _boardList.end(), [boardNumber](const OurBoardInfo& b) {
        return static_cast<uint32_t>(b.boardNumber) == boardNumber;
    });
    if (found == _boardList.end()) return false;
    info = *found;
    return true;
}

bool CMAVKBoardScan::BoardTypePresent(MAVKBoardType boardType, bool rescan) {
    if (rescan) ScanHardware(kAllBoardTypes);
    return std::any_of(_boardList.begin(), _boardList.end(), [boardType](const OurBoardInfo& b) {
        return static_cast<uint32_t>(b.boardType) == boardType;
    });
}

bool CMAVKBoardScan::BoardIDPresent(MAVKBoardID boardID, bool rescan) {
    if (rescan) ScanHardware(kAllBoardTypes);
    return std::any_of(_boardList.begin(), _boardList.end(),
                       [boardID](const OurBoardInfo& b) { return b.boardID == boardID; });
}

void CMAVKBoardScan::DumpBoardInfo(const OurBoardInfo&) {}

void CMAVKBoardScan::DumpAudioFormatInfo(const AudioPhysicalFormat&) {}

void CMAVKBoardScan::FillVideoAttributes(OurBoardInfo& info) {
    const auto id = static_cast<MAVKBoardID>(info.boardID);
    info.videoInputCount = Count(MAVKBoardGetNumVideoInputs(id));
    info.videoOutputCount = Count(MAVKBoardGetNumVideoOutputs(id));
    info.analogVideoOutputCount = Count(MAVKBoardGetNumAnlgVideoOutputs(id));
    info.analogVideoInputCount = Count(MAVKBoardGetNumAnlgVideoInputs(id));
    info.inputConverterCount = Count(MAVKBoardGetNumInputConverters(id));
    info.outputConverterCount = Count(MAVKBoardGetNumOutputConverters(id));
    info.upConverterCount = Count(MAVKBoardGetNumUpConverters(id));
    info.downConverterCount = Count(MAVKBoardGetNumDownConverters(id));
    info.downConverterDelay = Count(MAVKBoardGetDownConverterDelay(id));
    info.hasDVCProHD = MAVKBoardCanDoDVCProHD(id);
    info.hasQREZ = MAVKBoardCanDoQREZ(id);
    info.hasHDV = MAVKBoardCanDoHDV(id);
    info.hasQuarterExpand = MAVKBoardCanDoQuarterExpand(id);
    info.hasVideoProcessing = MAVKBoardCanDoVideoProcessing(id);
    info.hasDualLink = MAVKBoardCanDoDualLink(id);
    info.hasColorCorrection = MAVKBoardCanDoColorCorrection(id);
    info.hasProgrammableCSC = MAVKBoardCanDoProgrammableCSC(id);
    info.hasRGBPlusAlphaOut = MAVKBoardCanDoRGBPlusAlphaOut(id);
    info.hasBreakoutBox = MAVKBoardCanDoBreakoutBox(id);
    info.hasProcAmp = MAVKBoardCanDoProcAmp(id);
    info.has2KVideo = MAVKBoardCanDo2KVideo(id);
    info.dmaEngineCount = Count(MAVKGetNumDMAEngines(id));
    info.pingLEDMask = MAVKBoardGetPingLED(id);
}

void CMAVKBoardScan::FillAudioAttributes(OurBoardInfo& info) {
    const auto id = static_cast<MAVKBoardID>(info.boardID);
    // Clearing first keeps a refill of an existing record from appending duplicates.
    info.sampleRates.clear();
    info.channelCounts.clear();
    info.sampleWidths.clear();
    info.inputSources.clear();
    info.outputSources.clear();
    if (MAVKBoardCanDoAudio(id)) {
        uint32_t audioControl = 0;
        try {
            // A false read and a thrown long both leave 0, which only drops AES from the inputs.
            if (!_probe.ReadAudioControl(&audioControl)) audioControl = 0;
        } catch (long) {
            audioControl = 0;
        }
        // Every audio-capable board lists 48 kHz, 32-bit samples, the SDI input and the output
        // source; the other entries depend on the table.
        info.sampleRates.push_back(k48KHzSampleRate);
        if (MAVKBoardCanDoAudio96K(id)) info.sampleRates.push_back(k96KHzSampleRate);
        info.sampleWidths.push_back(k32BitsPerSample);
        info.inputSources.push_back(kSourceSDI);
        if (audioControl & kAESInputPresent) info.inputSources.push_back(kSourceAES);
        if (MAVKBoardCanDoAnalogAudio(id)) info.inputSources.push_back(kSourceAnalog);
        info.outputSources.push_back(kSourceOutput);
        if (MAVKBoardCanDoAudio2Channels(id)) info.channelCounts.push_back(k2ChannelsPerFrame);
        if (MAVKBoardCanDoAudio6Channels(id)) info.channelCounts.push_back(k6ChannelsPerFrame);
        if (MAVKBoardCanDoAudio8Channels(id)) info.channelCounts.push_back(k8ChannelsPerFrame);
    }
    // These channel counts are filled even for a board without audio, straight from the table.
    info.analogAudioInChannels = Count(MAVKBoardGetNumAnalogAudioInputChannels(id));
    info.aesAudioInChannels = Count(MAVKBoardGetNumAESAudioInputChannels(id));
    info.embeddedAudioInChannels = Count(MAVKBoardGetNumEmbeddedAudioInputChannels(id));
    info.analogAudioOutChannels = Count(MAVKBoardGetNumAnalogAudioOutputChannels(id));
    info.aesAudioOutChannels = Count(MAVKBoardGetNumAESAudioOutputChannels(id));
    info.embeddedAudioOutChannels = Count(MAVKBoardGetNumEmbeddedAudioOutputChannels(id));
}
