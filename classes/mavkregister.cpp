// The register map's accessors: each plain setter and getter is one field of
// the map, and the board identity getters.
#include "classes/mavkcard.h"

#include "classes/mavkrequire.h"

namespace {

using F = MAVKField;

// Named to MAVKRequire, together with the text of the failed condition, when a board-identity
// getter finds no open board.
constexpr const char* kUnit = "classes/mavkregister";

// Pairs a board type with the one board ID that counts as sub-type 1 for that type.
struct SubTypeBoard {
    // Matched against GetBoardType on every GetBoardSubType call.
    MAVKBoardType type;
    MAVKBoardID boardID;  // the one board of the type with sub-type 1
};

// Only TSD and THD have a sub-type test. A board of a listed type whose ID differs from the
// entry's answers 0.
constexpr SubTypeBoard kSubTypeBoards[] = {
    {BOARDTYPE_TSD, BOARD_ID_VORN_SD22},
    {BOARDTYPE_THD, BOARD_ID_VORN_HD22},
};

// Boards of any other type answer this sub-type.
constexpr uint32_t kOtherBoardSubType = 2;

// The types GetNumMAVKBoards tries per number, in the opening constructor's order.
constexpr MAVKBoardType kScanTypeOrder[] = {BOARDTYPE_TSD, BOARDTYPE_THD, BOARDTYPE_PAVON,
                                            BOARDTYPE_ZEBTARN};
// The scan tries board numbers 0 to 7 only, so the count never exceeds 8.
constexpr uint16_t kMaxBoardNumbers = 8;

}  // namespace

// Each name's position is its register number, as the index comments mark, so inserting or
// removing one shifts every later name. Unnamed slots are filled as RegReservedN to keep the
// numbering dense. If kMAVKNamedRegisterCount exceeds the 152 names listed, the remaining slots
// hold null pointers.
const char* const CMAVKCard::_mavkRegStrings[kMAVKNamedRegisterCount] = {
    /*   0 */ "RegGlobalControl", "RegCh1Control", "RegCh1PCIAccessFrame", "RegCh1OutputFrame",
    /*   4 */ "RegCh1InputFrame", "RegCh2Control", "RegCh2PCIAccessFrame", "RegCh2OutputFrame",
    /*   8 */ "RegCh2InputFrame", "RegVidProcControl",
    /*  10 */ "RegVidProcXptControl", "RegMixerCoefficient",
    /*  12 */ "RegSplitControl", "RegFlatMattleValue", "RegOutputTimingControl", "RegPanControl",
    /*  16 */ "RegReserved2", "RegFlashProgramReg", "RegLineCount", "RegReserved3",
    /*  20 */ "RegVidIntControl", "RegStatus", "RegInputStatus", "RegAudDetect",
    /*  24 */ "RegAudControl", "RegAudSourceSelect", "RegAudOutputLastAddr", "RegAudInputLastAddr",
    /*  28 */ "RegAudCounter", "RegRP188InOut1DBB",
    /*  30 */ "RegRP188InOut1Bits0_31", "RegRP188InOut1Bits32_63",
    /*  32 */ "RegDMA1HostAddr", "RegDMA1LocalAddr", "RegDMA1XferCount", "RegDMA1NextDesc",
    /*  36 */ "RegDMA2HostAddr", "RegDMA2LocalAddr", "RegDMA2XferCount", "RegDMA2NextDesc",
    /*  40 */ "RegDMA3HostAddr", "RegDMA3LocalAddr", "RegDMA3XferCount", "RegDMA3NextDesc",
    /*  44 */ "RegDMA4HostAddr", "RegDMA4LocalAddr", "RegDMA4XferCount", "RegDMA4NextDesc",
    /*  48 */ "RegDMAControl", "RegDMAIntControl", "RegBoardID", "RegReserved51",
    /*  52 */ "RegReserved52", "RegReserved53", "RegReserved54", "RegReserved55",
    /*  56 */ "RegReserved56", "RegReserved57", "RegReserved58", "RegReserved59",
    /*  60 */ "RegReserved60", "RegReserved61", "RegReserved62", "RegReserved63",
    /*  64 */ "RegRP188InOut2DBB", "RegRP188InOut2Bits0_31",
    /*  66 */ "RegRP188InOut2Bits32_63", "RegReserved67",
    /*  68 */ "RegCh1ColorCorrectioncontrol", "RegCh2ColorCorrectioncontrol",
    /*  70 */ "RegRS422Transmit", "RegRS422Receive",
    /*  72 */ "RegRS422Control", "RegReserved73", "RegReserved74", "RegReserved75",
    /*  76 */ "RegReserved76", "RegReserved77", "RegReserved78", "RegReserved79",
    /*  80 */ "RegReserved80", "RegReserved81", "RegReserved82", "RegReserved83",
    /*  84 */ "RegReserved84", "RegReserved85", "RegReserved86", "RegReserved87",
    /*  88 */ "RegReserved88", "RegReserved89", "RegReserved90", "RegReserved91",
    /*  92 */ "RegReserved92", "RegReserved93", "RegReserved94", "RegReserved95",
    /*  96 */ "RegReserved96", "RegReserved97", "RegReserved98", "RegReserved99",
    /* 100 */ "RegReserved100", "RegReserved101", "RegReserved102", "RegReserved103",
    /* 104 */ "RegReserved104", "RegReserved105", "RegReserved106", "RegReserved107",
    /* 108 */ "RegReserved108", "RegReserved109", "RegReserved110", "RegReserved111",
    /* 112 */ "RegReserved112", "RegReserved113", "RegReserved114", "RegReserved115",
    /* 116 */ "RegReserved116", "RegReserved117", "RegReserved118", "RegReserved119",
    /* 120 */ "RegReserved120", "RegReserved121", "RegReserved122", "RegReserved123",
    /* 124 */ "RegReserved124", "RegReserved125", "RegReserved126", "RegReserved127",
    /* 128 */ "RegT2AnalogOutControl", "RegT2SDIOut1Control",
    /* 130 */ "RegT2SDIOut2Control", "RegT2ConversionControl",
    /* 132 */ "RegT2FrameSync1Control", "RegReserved133",
    /* 134 */ "RegT2FrameSync2Control", "RegReserved135",
    /* 136 */ "Xpt1 COMP CONV CSC LUT", "Xpt2 DLO FS2 FS1 FB1",
    /* 138 */ "Xpt3 X OUT2 OUT1 AVID", "Xpt4 MBK MBV MFK MFV",
    /* 140 */ "Xpt5 CSC2K CSC2 LUT2 FB2", "RegReserved141",
    /* 142 */ "RegT2CSCoefficients1_2", "RegT2CSCoefficients3_4",
    /* 144 */ "RegT2CSCoefficients5_6", "RegT2CSCoefficients7_8",
    /* 146 */ "RegT2CSCoefficients9", "RegT2CS2Coefficients1_2",
    /* 148 */ "RegT2CS2Coefficients3_4", "RegT2CS2Coefficients5_6",
    /* 150 */ "RegT2CS2Coefficients7_8", "RegT2CS2Coefficients9",
};

// Looks up the field's descriptor, lets MAVKFieldRegister choose the register from select (a
// channel, or a frame-sync number), and writes through WriteRegister with the field's mask and
// shift. Fields held in one register are written without a select.
bool CMAVKCard::WriteField(MAVKField field, uint32_t value, uint32_t select) {
    const MAVKRegisterField& f = MAVKRegisterFieldOf(field);
    return WriteRegister(MAVKFieldRegister(f, select), value, f.mask, f.shift);
}

// Uses the same register choice as WriteField, so a getter and a setter given the same field and
// select always address the same bits.
bool CMAVKCard::ReadField(MAVKField field, uint32_t* value, uint32_t select) {
    const MAVKRegisterField& f = MAVKRegisterFieldOf(field);
    return ReadRegister(MAVKFieldRegister(f, select), value, f.mask, f.shift);
}

// Unlike the matching getter, this setter first needs a non-zero board ID, so it also inherits
// GetBoardID's open-board check.
bool CMAVKCard::SetRegisterWritemode(MAVKRegWriteMode mode) {
    if (GetBoardID() == 0) return false;
    return WriteField(F::RegisterWritemode, mode);
}

// boardID starts as BOARD_ID_NOT_FOUND and the read's result is ignored, so the answer is whatever
// the read leaves there. A board that is not open answers BOARD_ID_NOT_FOUND without any read.
MAVKBoardID CMAVKCard::GetBoardID() {
    if (!MAVKRequire(_boardOpened, "_boardOpened", kUnit)) return BOARD_ID_NOT_FOUND;
    uint32_t boardID = BOARD_ID_NOT_FOUND;
    ReadField(F::BoardID, &boardID);
    return static_cast<MAVKBoardID>(boardID);
}

// For a TSD board whose ID is BOARD_ID_VORN_SD22 the answer is 1, and for a TSD board with another
// ID it is 0. A PAVON board, or a board not open, answers kOtherBoardSubType.
uint32_t CMAVKCard::GetBoardSubType() {
    if (!MAVKRequire(_boardOpened, "_boardOpened", kUnit)) return kOtherBoardSubType;
    uint32_t boardID = BOARD_ID_NOT_FOUND;
    ReadField(F::BoardID, &boardID);
    for (const SubTypeBoard& b : kSubTypeBoards) {
        // The first entry whose type matches decides. The ID is read before the type is known,
        // even for types that have no entry.
        if (b.type == GetBoardType()) return boardID == b.boardID ? 1 : 0;
    }
    return kOtherBoardSubType;
}

// Works on its own local card, never on this object's connection. For each number it tries the
// types in kScanTypeOrder and counts the number once any type opens.
uint16_t CMAVKCard::GetNumMAVKBoards() {
    CMAVKCard probe;
    uint16_t count = 0;
    for (; count < kMaxBoardNumbers; ++count) {
        bool opened = false;
        for (const MAVKBoardType type : kScanTypeOrder) {
            if (probe.Open(count, false, type)) {
                // Closes before the next number, so the probe holds at most one board at a time.
                probe.Close();
                opened = true;
                break;
            }
        }
        // The count stops at the first number that no type opens. Boards at 0, 1 and 3 count as 2.
        if (!opened) break;
    }
    return count;
}

// ---- Plain accessors, in the order of the map ----

bool CMAVKCard::WriteGlobalControl(uint32_t value) { return WriteField(F::GlobalControl, value); }
// The plain accessors do no open check of their own, unlike GetBoardID. What happens without a
// board rests on ReadRegister and WriteRegister.
bool CMAVKCard::ReadGlobalControl(uint32_t* value) { return ReadField(F::GlobalControl, value); }
bool CMAVKCard::GetFrameGeometry(MAVKFrameGeometry* geometry) {
    return ReadField(F::FrameGeometry, geometry);
}
// The enum goes through as the raw value with no range check; only the field's mask and shift,
// given to WriteRegister, bound it.
bool CMAVKCard::SetStandard(MAVKStandard standard) { return WriteField(F::Standard, standard); }
bool CMAVKCard::GetStandard(MAVKStandard* standard) { return ReadField(F::Standard, standard); }
bool CMAVKCard::SetReferenceVoltage(MAVKRefVoltage voltage) {
    return WriteField(F::ReferenceVoltage, voltage);
}
bool CMAVKCard::GetReferenceVoltage(MAVKRefVoltage* voltage) {
    return ReadField(F::ReferenceVoltage, voltage);
}
bool CMAVKCard::SetSmpte372(uint32_t dualLink) { return WriteField(F::Smpte372, dualLink); }
bool CMAVKCard::GetSmpte372(uint32_t* dualLink) { return ReadField(F::Smpte372, dualLink); }
bool CMAVKCard::SetLEDState(uint32_t state) { return WriteField(F::LEDState, state); }
bool CMAVKCard::GetLEDState(uint32_t* state) { return ReadField(F::LEDState, state); }
bool CMAVKCard::GetRegisterWritemode(MAVKRegWriteMode* mode) {
    return ReadField(F::RegisterWritemode, mode);
}
// The bool converts to 1 or 0 before WriteField places it with the field's mask and shift.
bool CMAVKCard::SetDualLinkInputEnable(bool enable) {
    return WriteField(F::DualLinkInputEnable, enable);
}
bool CMAVKCard::GetDualLinkInputEnable(bool* enable) {
    return ReadField(F::DualLinkInputEnable, enable);
}
bool CMAVKCard::SetDualLinkOutputEnable(bool enable) {
    return WriteField(F::DualLinkOutputEnable, enable);
}
bool CMAVKCard::GetDualLinkOutputEnable(bool* enable) {
    return ReadField(F::DualLinkOutputEnable, enable);
}
bool CMAVKCard::SetColorCorrectionHostAccessBank(MAVKColorCorrectionHostAccessBank bank) {
    return WriteField(F::ColorCorrectionHostAccessBank, bank);
}
bool CMAVKCard::GetColorCorrectionHostAccessBank(MAVKColorCorrectionHostAccessBank* bank) {
    return ReadField(F::ColorCorrectionHostAccessBank, bank);
}
// Channel 1 and channel 2 control share the ChannelControl field and differ only in select, so
// both go through the one map entry.
bool CMAVKCard::WriteCh1Control(uint32_t value) {
    return WriteField(F::ChannelControl, value, MAVK_CHANNEL1);
}
bool CMAVKCard::ReadCh1Control(uint32_t* value) {
    return ReadField(F::ChannelControl, value, MAVK_CHANNEL1);
}
bool CMAVKCard::WriteCh2Control(uint32_t value) {
    return WriteField(F::ChannelControl, value, MAVK_CHANNEL2);
}
bool CMAVKCard::ReadCh2Control(uint32_t* value) {
    return ReadField(F::ChannelControl, value, MAVK_CHANNEL2);
}
// The channel is the select, so channel 1 and channel 2 each read their own register.
bool CMAVKCard::GetMode(MAVKChannel channel, MAVKMode* mode) {
    return ReadField(F::Mode, mode, channel);
}
bool CMAVKCard::GetFrameBufferFormat(MAVKChannel channel, MAVKFrameBufferFormat* format) {
    return ReadField(F::FrameBufferFormat, format, channel);
}
bool CMAVKCard::SetAlphaFromInput2Bit(uint32_t value) {
    return WriteField(F::AlphaFromInput2Bit, value);
}
bool CMAVKCard::GetAlphaFromInput2Bit(uint32_t* value) {
    return ReadField(F::AlphaFromInput2Bit, value);
}
// There is no select here: the field exists once, so no channel choice applies.
bool CMAVKCard::SetChannel2Disable(bool disable) { return WriteField(F::Channel2Disable, disable); }
bool CMAVKCard::GetChannel2Disable(bool* disable) { return ReadField(F::Channel2Disable, disable); }
// The channel picks the register, as with every other per-channel frame-buffer field.
bool CMAVKCard::SetFrameBufferOrientation(MAVKChannel channel, MAVKVideoFrameBufferOrientation value) {
    return WriteField(F::FrameBufferOrientation, value, channel);
}
bool CMAVKCard::GetFrameBufferOrientation(MAVKChannel channel, MAVKVideoFrameBufferOrientation* value) {
    return ReadField(F::FrameBufferOrientation, value, channel);
}
bool CMAVKCard::SetFrameBufferQuarterSizeMode(MAVKChannel channel, MAVKT2QuarterSizeExpandMode mode) {
    return WriteField(F::FrameBufferQuarterSizeMode, mode, channel);
}
bool CMAVKCard::GetFrameBufferQuarterSizeMode(MAVKChannel channel, MAVKT2QuarterSizeExpandMode* mode) {
    return ReadField(F::FrameBufferQuarterSizeMode, mode, channel);
}
bool CMAVKCard::SetFrameBufferMode(MAVKChannel channel, MAVKFrameBufferMode mode) {
    return WriteField(F::FrameBufferMode, mode, channel);
}
bool CMAVKCard::GetFrameBufferMode(MAVKChannel channel, MAVKFrameBufferMode* mode) {
    return ReadField(F::FrameBufferMode, mode, channel);
}
bool CMAVKCard::SetNoxDownconvertInput(bool enable) {
    return WriteField(F::NoxDownconvertInput, enable);
}
bool CMAVKCard::GetNoxDownconvertInput(bool* enable) {
    return ReadField(F::NoxDownconvertInput, enable);
}
bool CMAVKCard::SetTMiraInputSelect(MAVKInputSource source) {
    return WriteField(F::TMiraInputSelect, source);
}
bool CMAVKCard::GetTMiraInputSelect(MAVKInputSource* source) {
    return ReadField(F::TMiraInputSelect, source);
}
bool CMAVKCard::SetDitherFor8BitInputs(MAVKChannel channel, uint32_t dither) {
    return WriteField(F::DitherFor8BitInputs, dither, channel);
}
bool CMAVKCard::GetDitherFor8BitInputs(MAVKChannel channel, uint32_t* dither) {
    return ReadField(F::DitherFor8BitInputs, dither, channel);
}
bool CMAVKCard::SetT2FrameBufferSize(MAVKChannel channel, MAVKT2Framesize size) {
    return WriteField(F::T2FrameBufferSize, size, channel);
}
bool CMAVKCard::GetT2FrameBufferSize(MAVKChannel channel, MAVKT2Framesize* size) {
    return ReadField(F::T2FrameBufferSize, size, channel);
}
// Reaches the same register as the fixed-channel forms: GetPCIAccessFrame(MAVK_CHANNEL1, p) reads
// what ReadCh1PCIAccessFrame(p) reads.
bool CMAVKCard::GetPCIAccessFrame(MAVKChannel channel, uint32_t* frame) {
    return ReadField(F::PCIAccessFrame, frame, channel);
}
bool CMAVKCard::WriteCh1PCIAccessFrame(uint32_t frame) {
    return WriteField(F::PCIAccessFrame, frame, MAVK_CHANNEL1);
}
bool CMAVKCard::ReadCh1PCIAccessFrame(uint32_t* frame) {
    return ReadField(F::PCIAccessFrame, frame, MAVK_CHANNEL1);
}
bool CMAVKCard::WriteCh2PCIAccessFrame(uint32_t frame) {
    return WriteField(F::PCIAccessFrame, frame, MAVK_CHANNEL2);
}
bool CMAVKCard::ReadCh2PCIAccessFrame(uint32_t* frame) {
    return ReadField(F::PCIAccessFrame, frame, MAVK_CHANNEL2);
}
// SetOutputFrame(MAVK_CHANNEL2, n) writes the same field and register as WriteCh2OutputFrame(n).
bool CMAVKCard::SetOutputFrame(MAVKChannel channel, uint32_t frame) {
    return WriteField(F::OutputFrame, frame, channel);
}
bool CMAVKCard::GetOutputFrame(MAVKChannel channel, uint32_t* frame) {
    return ReadField(F::OutputFrame, frame, channel);
}
bool CMAVKCard::WriteCh1OutputFrame(uint32_t frame) {
    return WriteField(F::OutputFrame, frame, MAVK_CHANNEL1);
}
bool CMAVKCard::ReadCh1OutputFrame(uint32_t* frame) {
    return ReadField(F::OutputFrame, frame, MAVK_CHANNEL1);
}
bool CMAVKCard::WriteCh2OutputFrame(uint32_t frame) {
    return WriteField(F::OutputFrame, frame, MAVK_CHANNEL2);
}
bool CMAVKCard::ReadCh2OutputFrame(uint32_t* frame) {
    return ReadField(F::OutputFrame, frame, MAVK_CHANNEL2);
}
// The input-frame accessors follow the same pattern: the channel form and the Ch1 and Ch2 forms
// resolve through the single InputFrame entry.
bool CMAVKCard::SetInputFrame(MAVKChannel channel, uint32_t frame) {
    return WriteField(F::InputFrame, frame, channel);
}
bool CMAVKCard::GetInputFrame(MAVKChannel channel, uint32_t* frame) {
    return ReadField(F::InputFrame, frame, channel);
}
bool CMAVKCard::WriteCh1InputFrame(uint32_t frame) {
    return WriteField(F::InputFrame, frame, MAVK_CHANNEL1);
}
bool CMAVKCard::ReadCh1InputFrame(uint32_t* frame) {
    return ReadField(F::InputFrame, frame, MAVK_CHANNEL1);
}
bool CMAVKCard::WriteCh2InputFrame(uint32_t frame) {
    return WriteField(F::InputFrame, frame, MAVK_CHANNEL2);
}
bool CMAVKCard::ReadCh2InputFrame(uint32_t* frame) {
    return ReadField(F::InputFrame, frame, MAVK_CHANNEL2);
}
bool CMAVKCard::WriteVideoProcessingControl(uint32_t value) {
    return WriteField(F::VideoProcessingControl, value);
}
bool CMAVKCard::ReadVideoProcessingControl(uint32_t* value) {
    return ReadField(F::VideoProcessingControl, value);
}
// Limiting is held in its own field, so writing it goes only through that field's mask and shift.
bool CMAVKCard::SetVideoLimiting(MAVKVideoLimiting limiting) {
    return WriteField(F::VideoLimiting, limiting);
}
bool CMAVKCard::GetVideoLimiting(MAVKVideoLimiting* limiting) {
    return ReadField(F::VideoLimiting, limiting);
}
bool CMAVKCard::WriteVideoProcessingControlCrosspoint(uint32_t value) {
    return WriteField(F::VideoProcessingControlCrosspoint, value);
}
bool CMAVKCard::ReadVideoProcessingControlCrosspoint(uint32_t* value) {
    return ReadField(F::VideoProcessingControlCrosspoint, value);
}
bool CMAVKCard::WriteMixerCoefficient(uint32_t value) {
    return WriteField(F::MixerCoefficient, value);
}
bool CMAVKCard::ReadMixerCoefficient(uint32_t* value) {
    return ReadField(F::MixerCoefficient, value);
}
bool CMAVKCard::WriteSplitControl(uint32_t value) { return WriteField(F::SplitControl, value); }
bool CMAVKCard::ReadSplitControl(uint32_t* value) { return ReadField(F::SplitControl, value); }
bool CMAVKCard::WriteFlatMatteValue(uint32_t value) { return WriteField(F::FlatMatteValue, value); }
bool CMAVKCard::ReadFlatMatteValue(uint32_t* value) { return ReadField(F::FlatMatteValue, value); }
bool CMAVKCard::WriteOutputTimingControl(uint32_t value) {
    return WriteField(F::OutputTimingControl, value);
}
bool CMAVKCard::ReadOutputTimingControl(uint32_t* value) {
    return ReadField(F::OutputTimingControl, value);
}
bool CMAVKCard::WritePanControl(uint32_t value) { return WriteField(F::PanControl, value); }
bool CMAVKCard::ReadPanControl(uint32_t* value) { return ReadField(F::PanControl, value); }
// Only a reader is given here for the flash-program field.
bool CMAVKCard::ReadFlashProgramControl(uint32_t* value) {
    return ReadField(F::FlashProgramControl, value);
}
// Only a reader is given here for the line count.
bool CMAVKCard::ReadLineCount(uint32_t* value) { return ReadField(F::LineCount, value); }
// Both status words are only read here.
bool CMAVKCard::ReadStatusRegister(uint32_t* value) { return ReadField(F::StatusRegister, value); }
bool CMAVKCard::ReadInputStatusRegister(uint32_t* value) {
    return ReadField(F::InputStatusRegister, value);
}
// Forcing and autodetection are separate fields. Get64BitAutodetect reads Autodetect64Bit, not the
// value written by SetForce64.
bool CMAVKCard::SetForce64(uint32_t force) { return WriteField(F::Force64, force); }
bool CMAVKCard::GetForce64(uint32_t* force) { return ReadField(F::Force64, force); }
bool CMAVKCard::Get64BitAutodetect(uint32_t* detected) {
    return ReadField(F::Autodetect64Bit, detected);
}
bool CMAVKCard::WriteAudioControl(uint32_t value) { return WriteField(F::AudioControl, value); }
bool CMAVKCard::ReadAudioControl(uint32_t* value) { return ReadField(F::AudioControl, value); }
bool CMAVKCard::SetAudioLoopBack(MAVKAudioLoopBack loopBack) {
    return WriteField(F::AudioLoopBack, loopBack);
}
bool CMAVKCard::GetAudioLoopBack(MAVKAudioLoopBack* loopBack) {
    return ReadField(F::AudioLoopBack, loopBack);
}
bool CMAVKCard::SetAudioRate(MAVKAudioRate rate) { return WriteField(F::AudioRate, rate); }
bool CMAVKCard::GetAudioRate(MAVKAudioRate* rate) { return ReadField(F::AudioRate, rate); }
bool CMAVKCard::SetAudioAnalogLevel(MAVKAudioLevel level) {
    return WriteField(F::AudioAnalogLevel, level);
}
bool CMAVKCard::GetAudioAnalogLevel(MAVKAudioLevel* level) {
    return ReadField(F::AudioAnalogLevel, level);
}
bool CMAVKCard::SetAudioBufferSize(MAVKAudioBufferSize size) {
    return WriteField(F::AudioBufferSize, size);
}
bool CMAVKCard::GetAudioBufferSize(MAVKAudioBufferSize* size) {
    return ReadField(F::AudioBufferSize, size);
}
bool CMAVKCard::WriteAudioSource(uint32_t value) { return WriteField(F::AudioSource, value); }
bool CMAVKCard::ReadAudioSource(uint32_t* value) { return ReadField(F::AudioSource, value); }
// The last-address fields go one way each: the output one is only written here, and the input one
// only read.
bool CMAVKCard::WriteAudioLastOut(uint32_t value) { return WriteField(F::AudioLastOut, value); }
bool CMAVKCard::ReadAudioLastIn(uint32_t* value) { return ReadField(F::AudioLastIn, value); }
// RP188 source is per channel, so the channel is passed as the select.
bool CMAVKCard::SetRP188Source(MAVKChannel channel, uint32_t source) {
    return WriteField(F::RP188Source, source, channel);
}
bool CMAVKCard::GetRP188Source(MAVKChannel channel, uint32_t* source) {
    return ReadField(F::RP188Source, source, channel);
}
// The colour-correction saturation, output bank and mode each take the channel as the select.
bool CMAVKCard::SetColorCorrectionSaturation(MAVKChannel channel, uint32_t saturation) {
    return WriteField(F::ColorCorrectionSaturation, saturation, channel);
}
bool CMAVKCard::GetColorCorrectionSaturation(MAVKChannel channel, uint32_t* saturation) {
    return ReadField(F::ColorCorrectionSaturation, saturation, channel);
}
bool CMAVKCard::SetColorCorrectionOutputBank(MAVKChannel channel, uint32_t bank) {
    return WriteField(F::ColorCorrectionOutputBank, bank, channel);
}
bool CMAVKCard::GetColorCorrectionOutputBank(MAVKChannel channel, uint32_t* bank) {
    return ReadField(F::ColorCorrectionOutputBank, bank, channel);
}
bool CMAVKCard::SetColorCorrectionMode(MAVKChannel channel, MAVKColorCorrectionMode mode) {
    return WriteField(F::ColorCorrectionMode, mode, channel);
}
bool CMAVKCard::GetColorCorrectionMode(MAVKChannel channel, MAVKColorCorrectionMode* mode) {
    return ReadField(F::ColorCorrectionMode, mode, channel);
}
bool CMAVKCard::SetT2VideoDACMode(MAVKT2VideoDACMode mode) {
    return WriteField(F::T2VideoDACMode, mode);
}
bool CMAVKCard::GetT2VideoDACMode(MAVKT2VideoDACMode* mode) {
    return ReadField(F::T2VideoDACMode, mode);
}
bool CMAVKCard::SetNoxAnalogOutputSelect(MAVKNoxOutputSelect select) {
    return WriteField(F::NoxAnalogOutputSelect, select);
}
bool CMAVKCard::GetNoxAnalogOutputSelect(MAVKNoxOutputSelect* select) {
    return ReadField(F::NoxAnalogOutputSelect, select);
}
bool CMAVKCard::SetT2AnalogOutHTiming(uint32_t timing) {
    return WriteField(F::T2AnalogOutHTiming, timing);
}
bool CMAVKCard::GetT2AnalogOutHTiming(uint32_t* timing) {
    return ReadField(F::T2AnalogOutHTiming, timing);
}
// The Mira ADC mode is only read here.
bool CMAVKCard::GetMiraVideoADCMode(MAVKMiraVideoADCMode* mode) {
    return ReadField(F::MiraVideoADCMode, mode);
}
// SDI outputs 1 and 2 have separate fields, not one field with a select.
bool CMAVKCard::SetT2SDI1OutStandard(MAVKStandard standard) {
    return WriteField(F::T2SDI1OutStandard, standard);
}
bool CMAVKCard::GetT2SDI1OutStandard(MAVKStandard* standard) {
    return ReadField(F::T2SDI1OutStandard, standard);
}
bool CMAVKCard::SetNoxSDIOutput1Select(MAVKNoxOutputSelect select) {
    return WriteField(F::NoxSDIOutput1Select, select);
}
bool CMAVKCard::GetNoxSDIOutput1Select(MAVKNoxOutputSelect* select) {
    return ReadField(F::NoxSDIOutput1Select, select);
}
bool CMAVKCard::SetT2SDI1OutHTiming(uint32_t timing) {
    return WriteField(F::T2SDI1OutHTiming, timing);
}
bool CMAVKCard::GetT2SDI1OutHTiming(uint32_t* timing) {
    return ReadField(F::T2SDI1OutHTiming, timing);
}
bool CMAVKCard::SetT2SDI2OutStandard(MAVKStandard standard) {
    return WriteField(F::T2SDI2OutStandard, standard);
}
bool CMAVKCard::GetT2SDI2OutStandard(MAVKStandard* standard) {
    return ReadField(F::T2SDI2OutStandard, standard);
}
bool CMAVKCard::SetNoxSDIOutput2Select(MAVKNoxOutputSelect select) {
    return WriteField(F::NoxSDIOutput2Select, select);
}
bool CMAVKCard::GetNoxSDIOutput2Select(MAVKNoxOutputSelect* select) {
    return ReadField(F::NoxSDIOutput2Select, select);
}
bool CMAVKCard::SetT2SDI2OutHTiming(uint32_t timing) {
    return WriteField(F::T2SDI2OutHTiming, timing);
}
bool CMAVKCard::GetT2SDI2OutHTiming(uint32_t* timing) {
    return ReadField(F::T2SDI2OutHTiming, timing);
}
bool CMAVKCard::SetT2ConverterInStandard(MAVKStandard standard) {
    return WriteField(F::T2ConverterInStandard, standard);
}
bool CMAVKCard::GetT2ConverterInStandard(MAVKStandard* standard) {
    return ReadField(F::T2ConverterInStandard, standard);
}
bool CMAVKCard::SetT2DownConvertMode(MAVKT2DownConvertMode mode) {
    return WriteField(F::T2DownConvertMode, mode);
}
bool CMAVKCard::GetT2DownConvertMode(MAVKT2DownConvertMode* mode) {
    return ReadField(F::T2DownConvertMode, mode);
}
bool CMAVKCard::SetT2ConverterPulldown(uint32_t pulldown) {
    return WriteField(F::T2ConverterPulldown, pulldown);
}
bool CMAVKCard::GetT2ConverterPulldown(uint32_t* pulldown) {
    return ReadField(F::T2ConverterPulldown, pulldown);
}
bool CMAVKCard::SetT2UpConvertMode(MAVKT2UpConvertMode mode) {
    return WriteField(F::T2UpConvertMode, mode);
}
bool CMAVKCard::GetT2UpConvertMode(MAVKT2UpConvertMode* mode) {
    return ReadField(F::T2UpConvertMode, mode);
}
bool CMAVKCard::SetT2ConverterOutStandard(MAVKStandard standard) {
    return WriteField(F::T2ConverterOutStandard, standard);
}
bool CMAVKCard::GetT2ConverterOutStandard(MAVKStandard* standard) {
    return ReadField(F::T2ConverterOutStandard, standard);
}
// The frame-sync selector takes the place a channel takes elsewhere, so it reaches
// MAVKFieldRegister as the select.
bool CMAVKCard::SetT2FrameSyncControlFrameFormat(MAVKT2FrameSyncSelect sync, MAVKFrameBufferFormat format) {
    return WriteField(F::T2FrameSyncControlFrameFormat, format, sync);
}
bool CMAVKCard::GetT2FrameSyncControlFrameFormat(MAVKT2FrameSyncSelect sync, MAVKFrameBufferFormat* format) {
    return ReadField(F::T2FrameSyncControlFrameFormat, format, sync);
}
bool CMAVKCard::SetT2FrameSyncControlGeometry(MAVKT2FrameSyncSelect sync, MAVKFrameGeometry geometry) {
    return WriteField(F::T2FrameSyncControlGeometry, geometry, sync);
}
bool CMAVKCard::GetT2FrameSyncControlGeometry(MAVKT2FrameSyncSelect sync, MAVKFrameGeometry* geometry) {
    return ReadField(F::T2FrameSyncControlGeometry, geometry, sync);
}
bool CMAVKCard::SetT2FrameSyncControlStandard(MAVKT2FrameSyncSelect sync, MAVKStandard standard) {
    return WriteField(F::T2FrameSyncControlStandard, standard, sync);
}
bool CMAVKCard::GetT2FrameSyncControlStandard(MAVKT2FrameSyncSelect sync, MAVKStandard* standard) {
    return ReadField(F::T2FrameSyncControlStandard, standard, sync);
}
bool CMAVKCard::SetT2FrameSyncControlFrameDelay(MAVKT2FrameSyncSelect sync, uint32_t frames) {
    return WriteField(F::T2FrameSyncControlFrameDelay, frames, sync);
}
bool CMAVKCard::GetT2FrameSyncControlFrameDelay(MAVKT2FrameSyncSelect sync, uint32_t* frames) {
    return ReadField(F::T2FrameSyncControlFrameDelay, frames, sync);
}
// Each crosspoint selection is its own field with no select; the map places it in its register.
bool CMAVKCard::SetT2Xpt1CompressionModInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt1CompressionModInputSelect, source);
}
bool CMAVKCard::GetT2Xpt1CompressionModInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt1CompressionModInputSelect, source);
}
bool CMAVKCard::SetT2Xpt1ConversionModInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt1ConversionModInputSelect, source);
}
bool CMAVKCard::GetT2Xpt1ConversionModInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt1ConversionModInputSelect, source);
}
bool CMAVKCard::SetT2Xpt1ColorSpaceConverterInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt1ColorSpaceConverterInputSelect, source);
}
bool CMAVKCard::GetT2Xpt1ColorSpaceConverterInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt1ColorSpaceConverterInputSelect, source);
}
bool CMAVKCard::SetT2Xpt1LUTInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt1LUTInputSelect, source);
}
bool CMAVKCard::GetT2Xpt1LUTInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt1LUTInputSelect, source);
}
bool CMAVKCard::SetT2Xpt2DuallinkOutInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt2DuallinkOutInputSelect, source);
}
bool CMAVKCard::GetT2Xpt2DuallinkOutInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt2DuallinkOutInputSelect, source);
}
bool CMAVKCard::SetT2Xpt2FrameSync2InputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt2FrameSync2InputSelect, source);
}
bool CMAVKCard::GetT2Xpt2FrameSync2InputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt2FrameSync2InputSelect, source);
}
bool CMAVKCard::SetT2Xpt2FrameSync1InputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt2FrameSync1InputSelect, source);
}
bool CMAVKCard::GetT2Xpt2FrameSync1InputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt2FrameSync1InputSelect, source);
}
bool CMAVKCard::SetT2Xpt2FrameBuffer1InputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt2FrameBuffer1InputSelect, source);
}
bool CMAVKCard::GetT2Xpt2FrameBuffer1InputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt2FrameBuffer1InputSelect, source);
}
// The Xpt3 selectors share a field layout only through the map entries they name.
bool CMAVKCard::SetT2Xpt3CSC1KeyInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt3CSC1KeyInputSelect, source);
}
bool CMAVKCard::GetT2Xpt3CSC1KeyInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt3CSC1KeyInputSelect, source);
}
bool CMAVKCard::SetT2Xpt3SDIOut2InputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt3SDIOut2InputSelect, source);
}
bool CMAVKCard::GetT2Xpt3SDIOut2InputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt3SDIOut2InputSelect, source);
}
bool CMAVKCard::SetT2Xpt3SDIOut1InputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt3SDIOut1InputSelect, source);
}
bool CMAVKCard::GetT2Xpt3SDIOut1InputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt3SDIOut1InputSelect, source);
}
bool CMAVKCard::SetT2Xpt3AnalogOutInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt3AnalogOutInputSelect, source);
}
bool CMAVKCard::GetT2Xpt3AnalogOutInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt3AnalogOutInputSelect, source);
}
bool CMAVKCard::SetT2Xpt4MixerBGKeyInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt4MixerBGKeyInputSelect, source);
}
bool CMAVKCard::GetT2Xpt4MixerBGKeyInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt4MixerBGKeyInputSelect, source);
}
bool CMAVKCard::SetT2Xpt4MixerBGVidInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt4MixerBGVidInputSelect, source);
}
bool CMAVKCard::GetT2Xpt4MixerBGVidInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt4MixerBGVidInputSelect, source);
}
bool CMAVKCard::SetT2Xpt4MixerFGKeyInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt4MixerFGKeyInputSelect, source);
}
bool CMAVKCard::GetT2Xpt4MixerFGKeyInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt4MixerFGKeyInputSelect, source);
}
bool CMAVKCard::SetT2Xpt4MixerFGVidInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt4MixerFGVidInputSelect, source);
}
bool CMAVKCard::GetT2Xpt4MixerFGVidInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt4MixerFGVidInputSelect, source);
}
bool CMAVKCard::SetT2Xpt5CSC2KeyInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt5CSC2KeyInputSelect, source);
}
bool CMAVKCard::GetT2Xpt5CSC2KeyInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt5CSC2KeyInputSelect, source);
}
bool CMAVKCard::SetT2Xpt5CSC2VidInputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt5CSC2VidInputSelect, source);
}
bool CMAVKCard::GetT2Xpt5CSC2VidInputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt5CSC2VidInputSelect, source);
}
bool CMAVKCard::SetT2Xpt5XptLUT2InputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt5XptLUT2InputSelect, source);
}
bool CMAVKCard::GetT2Xpt5XptLUT2InputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt5XptLUT2InputSelect, source);
}
bool CMAVKCard::SetT2Xpt5FrameBuffer2InputSelect(MAVKT2CrosspointSelections source) {
    return WriteField(F::T2Xpt5FrameBuffer2InputSelect, source);
}
bool CMAVKCard::GetT2Xpt5FrameBuffer2InputSelect(MAVKT2CrosspointSelections* source) {
    return ReadField(F::T2Xpt5FrameBuffer2InputSelect, source);
}
// These colour-space accessors take the channel last, but it is still passed to WriteField as the
// select.
bool CMAVKCard::SetT2ColorSpaceMakeAlphaFromKey(uint32_t makeAlpha, MAVKChannel channel) {
    return WriteField(F::T2ColorSpaceMakeAlphaFromKey, makeAlpha, channel);
}
bool CMAVKCard::GetT2ColorSpaceMakeAlphaFromKey(uint32_t* makeAlpha, MAVKChannel channel) {
    return ReadField(F::T2ColorSpaceMakeAlphaFromKey, makeAlpha, channel);
}
bool CMAVKCard::SetT2ColorSpaceMatrixSelect(MAVKT2ColorSpaceMatrixType type, MAVKChannel channel) {
    return WriteField(F::T2ColorSpaceMatrixSelect, type, channel);
}
bool CMAVKCard::GetT2ColorSpaceMatrixSelect(MAVKT2ColorSpaceMatrixType* type, MAVKChannel channel) {
    return ReadField(F::T2ColorSpaceMatrixSelect, type, channel);
}
bool CMAVKCard::SetT2ColorSpaceUseCustomCoefficient(uint32_t useCustom, MAVKChannel channel) {
    return WriteField(F::T2ColorSpaceUseCustomCoefficient, useCustom, channel);
}
bool CMAVKCard::GetT2ColorSpaceUseCustomCoefficient(uint32_t* useCustom, MAVKChannel channel) {
    return ReadField(F::T2ColorSpaceUseCustomCoefficient, useCustom, channel);
}
bool CMAVKCard::SetT2ColorSpaceRGBBlackRange(MAVKT2RGBBlackRange range, MAVKChannel channel) {
    return WriteField(F::T2ColorSpaceRGBBlackRange, range, channel);
}
bool CMAVKCard::GetT2ColorSpaceRGBBlackRange(MAVKT2RGBBlackRange* range, MAVKChannel channel) {
    return ReadField(F::T2ColorSpaceRGBBlackRange, range, channel);
}
// The sync-fail state is read only, and per channel.
bool CMAVKCard::GetT2ColorSpaceVideoKeySyncFail(bool* syncFail, MAVKChannel channel) {
    return ReadField(F::T2ColorSpaceVideoKeySyncFail, syncFail, channel);
}
bool CMAVKCard::GetT2InputVideoSelect(MAVKT2InputVideoSelect* select) {
    return ReadField(F::T2InputVideoSelect, select);
}
bool CMAVKCard::GetT2SecondaryVideoFormat(MAVKVideoFormat* format) {
    return ReadField(F::T2SecondaryVideoFormat, format);
}
// Written by CMAVKProcAmp after it sets up the SD defaults, only while the board is open. Its
// reader there treats any non-zero word as initialised.
bool CMAVKCard::WriteSDProcAmpControlsInitialized(uint32_t value) {
    return WriteField(F::SDProcAmpControlsInitialized, value);
}
bool CMAVKCard::ReadSDProcAmpControlsInitialized(uint32_t* value) {
    return ReadField(F::SDProcAmpControlsInitialized, value);
}
// The SD adjustment writers take the register word as given. CMAVKProcAmp passes negative
// brightness and hue values as two's-complement words.
bool CMAVKCard::WriteSDBrightnessAdjustment(uint32_t value) {
    return WriteField(F::SDBrightnessAdjustment, value);
}
bool CMAVKCard::ReadSDBrightnessAdjustment(uint32_t* value) {
    return ReadField(F::SDBrightnessAdjustment, value);
}
bool CMAVKCard::WriteSDContrastAdjustment(uint32_t value) {
    return WriteField(F::SDContrastAdjustment, value);
}
bool CMAVKCard::ReadSDContrastAdjustment(uint32_t* value) {
    return ReadField(F::SDContrastAdjustment, value);
}
bool CMAVKCard::WriteSDSaturationAdjustment(uint32_t value) {
    return WriteField(F::SDSaturationAdjustment, value);
}
bool CMAVKCard::ReadSDSaturationAdjustment(uint32_t* value) {
    return ReadField(F::SDSaturationAdjustment, value);
}
bool CMAVKCard::WriteSDHueAdjustment(uint32_t value) {
    return WriteField(F::SDHueAdjustment, value);
}
bool CMAVKCard::ReadSDHueAdjustment(uint32_t* value) {
    return ReadField(F::SDHueAdjustment, value);
}
// SetupDefaultProcAmpSD writes 128 to both SD offset registers.
bool CMAVKCard::WriteSDCbOffsetAdjustment(uint32_t value) {
    return WriteField(F::SDCbOffsetAdjustment, value);
}
bool CMAVKCard::ReadSDCbOffsetAdjustment(uint32_t* value) {
    return ReadField(F::SDCbOffsetAdjustment, value);
}
bool CMAVKCard::WriteSDCrOffsetAdjustment(uint32_t value) {
    return WriteField(F::SDCrOffsetAdjustment, value);
}
bool CMAVKCard::ReadSDCrOffsetAdjustment(uint32_t* value) {
    return ReadField(F::SDCrOffsetAdjustment, value);
}
// The HD initialised flag is written and read the same way as the SD one, through its own field.
bool CMAVKCard::WriteHDProcAmpControlsInitialized(uint32_t value) {
    return WriteField(F::HDProcAmpControlsInitialized, value);
}
bool CMAVKCard::ReadHDProcAmpControlsInitialized(uint32_t* value) {
    return ReadField(F::HDProcAmpControlsInitialized, value);
}
// HD values arrive already mapped onto the register ranges in the CMAVKProcAmp table, for example
// 0..1022 for brightness.
bool CMAVKCard::WriteHDBrightnessAdjustment(uint32_t value) {
    return WriteField(F::HDBrightnessAdjustment, value);
}
bool CMAVKCard::ReadHDBrightnessAdjustment(uint32_t* value) {
    return ReadField(F::HDBrightnessAdjustment, value);
}
bool CMAVKCard::WriteHDContrastAdjustment(uint32_t value) {
    return WriteField(F::HDContrastAdjustment, value);
}
bool CMAVKCard::ReadHDContrastAdjustment(uint32_t* value) {
    return ReadField(F::HDContrastAdjustment, value);
}
// Cb and Cr saturation are separate fields, so each can hold its own value.
bool CMAVKCard::WriteHDSaturationAdjustmentCb(uint32_t value) {
    return WriteField(F::HDSaturationAdjustmentCb, value);
}
bool CMAVKCard::ReadHDSaturationAdjustmentCb(uint32_t* value) {
    return ReadField(F::HDSaturationAdjustmentCb, value);
}
bool CMAVKCard::WriteHDSaturationAdjustmentCr(uint32_t value) {
    return WriteField(F::HDSaturationAdjustmentCr, value);
}
bool CMAVKCard::ReadHDSaturationAdjustmentCr(uint32_t* value) {
    return ReadField(F::HDSaturationAdjustmentCr, value);
}
// SetupDefaultProcAmpHD writes 512 here and to the Cr offset, each only when its saturation
// control is present.
bool CMAVKCard::WriteHDCbOffsetAdjustment(uint32_t value) {
    return WriteField(F::HDCbOffsetAdjustment, value);
}
bool CMAVKCard::ReadHDCbOffsetAdjustment(uint32_t* value) {
    return ReadField(F::HDCbOffsetAdjustment, value);
}
bool CMAVKCard::WriteHDCrOffsetAdjustment(uint32_t value) {
    return WriteField(F::HDCrOffsetAdjustment, value);
}
bool CMAVKCard::ReadHDCrOffsetAdjustment(uint32_t* value) {
    return ReadField(F::HDCrOffsetAdjustment, value);
}
