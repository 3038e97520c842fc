// The output LUT: the type the driver has loaded, and the user's custom
// tables built from the stored type, gains and offsets.
#include <memory>

#include "classes/mavklut.h"
#include "model/cardcall.h"
#include "model/cmodel.h"

namespace {

constexpr uint32_t kLUTTypeRegister = 10028;
constexpr MAVKColorCorrectionHostAccessBank kFirstBank{0};
constexpr MAVKColorCorrectionHostAccessBank kSecondBank{1};

// The user LUT types with a table of their own.
enum UserLUTType : int {
    kUserLUTLinearVariable = 0,
    kUserLUTFilmStream = 1,
    kUserLUTLinear = 2,
    kUserLUTSMPTEToFullRange = 3,
    kUserLUTFullRangeToSMPTE = 4,
};

// False for a type that has no table.
bool BuildUserLUT(int type, double gain, double offset, LookUpTable& table) {
    switch (type) {
        case kUserLUTLinearVariable: MakeLinearVariableLUT(table, gain, offset); return true;
        // The film-stream gain is the slider's gain spread eightfold around 1.
        case kUserLUTFilmStream: MakeFilmStreamToLinear10LUT(table, (gain - 1) * 8 + 1, offset); return true;
        case kUserLUTLinear: MakeLinearLUT(table); return true;
        case kUserLUTSMPTEToFullRange: MakeSMPTEToFullRangeLUT(table); return true;
        case kUserLUTFullRangeToSMPTE: MakeFullRangeToSMPTELUT(table); return true;
        default: return false;
    }
}

}  // namespace

bool CModel::SetLUTType(MAVKLutType type) {
    return BoardOpened() && CardCall([&] { return WriteRegister(kLUTTypeRegister, type); });
}

MAVKLutType CModel::GetLUTType() {
    uint32_t type = 0;
    if (!BoardOpened() || !CardCall([&] { return ReadRegister(kLUTTypeRegister, &type); })) return {};
    return static_cast<MAVKLutType>(type);
}

int CModel::UploadUserLUT(CMAVKColorCorrection* corrector) {
    const MAVKGammaType gammaMode = GetGammaMode(true);
    if (gammaMode != MAVK_GAMMA_CUSTOM_LUT) return static_cast<int>(gammaMode);
    if (!BoardOpened()) return 0;

    std::unique_ptr<CMAVKColorCorrection> made;
    if (corrector == nullptr) {
        try {
            made = std::make_unique<CMAVKColorCorrection>(static_cast<uint16_t>(_openedBoardNumber & 0xFFFF),
                                                          false, static_cast<uint16_t>(GetBoardType()));
        } catch (long) {
            return 0;
        }
        corrector = made.get();
    }

    const int type = GetUserLUTType(false);
    const ModelSetting gains[3] = {ModelSetting::UserLUTGainRed, ModelSetting::UserLUTGainGreen,
                                   ModelSetting::UserLUTGainBlue};
    const ModelSetting offsets[3] = {ModelSetting::UserLUTOffsetRed, ModelSetting::UserLUTOffsetGreen,
                                     ModelSetting::UserLUTOffsetBlue};
    LookUpTable tables[3] = {};
    for (int c = 0; c < 3; ++c) {
        if (!BuildUserLUT(type, ReadStoredDouble(gains[c]), ReadStoredSetting(offsets[c]), tables[c])) {
            return 0;
        }
    }
    // Both banks hold the tables, so the LUT is the same whichever the card shows.
    CardCall([&] {
        for (const MAVKColorCorrectionHostAccessBank bank : {kFirstBank, kSecondBank}) {
            corrector->SetColorCorrectionHostAccessBank(bank);
            corrector->SetTablesToHardware(tables[0].data(), tables[1].data(), tables[2].data());
        }
        return true;
    });
    // Type 1 is the one the card's LUT selection leaves alone: the user's tables.
    return SetLUTType(MAVK_LUT_NONE) ? 1 : 0;
}
