#include "model/cmodel.h"

#include "classes/mavkboardfeatures.h"
#include "classes/mavkpreferences.h"
#include "model/cardcall.h"

// A type mask of 0 builds the card base unopened, so that the open below can
// fail, or throw, without taking the model with it.
CModel::CModel(uint16_t boardNumber, MAVKBoardType boardType) : CMAVKVidProc(boardNumber, false, 0) {
    CardCall([&] { return Open(boardNumber, false, boardType); });
    _vidProc = this;
    _openedBoardNumber = boardNumber;
    // Only an open card can say which board it is.
    if (BoardOpened() && MAVKBoardCanDoProcAmp(GetBoardID())) {
        try {
            _procAmp = std::make_unique<CMAVKProcAmp>(boardNumber, false, boardType);
        } catch (long) {
            _procAmp.reset();
        }
        // Nothing can be adjusted through a proc amp that did not open.
        if (_procAmp && !_procAmp->BoardOpened()) _procAmp.reset();
    }
}

CModel::~CModel() {
    RegistrySync();
    _procAmp.reset();
}

bool CModel::RegistrySync() { return RegistrySynchronize(); }

// ---- The settings table's shared logic ---------------------------------------

bool CModel::StoreSetting(ModelSetting setting, int32_t value) {
    const SettingRow& row = ModelSettingRow(setting);
    if (row.order == CardOrder::PreferenceFirst) SetRegistryIntValue(row.key, value);
    const bool applied =
        BoardOpened() && CardCall([&] { return WriteSettingToCard(*this, row, value); });
    if (row.order == CardOrder::CardFirst) SetRegistryIntValue(row.key, value);
    return applied;
}

int CModel::StoreVidProcSetting(ModelSetting setting, int32_t value) {
    StoreSetting(setting, value);
    return SetupVidProcHardware();
}

void CModel::StorePreference(ModelSetting setting, int32_t value) {
    SetRegistryIntValue(ModelSettingRow(setting).key, value);
}

int32_t CModel::ReadSetting(ModelSetting setting, bool hardware) {
    int32_t value = 0;
    if (hardware && ReadCardSetting(setting, &value)) return value;
    return ReadStoredSetting(setting);
}

bool CModel::ReadCardSetting(ModelSetting setting, int32_t* value) {
    const SettingRow& row = ModelSettingRow(setting);
    return BoardOpened() && CardCall([&] { return ReadSettingFromCard(*this, row, value); });
}

int32_t CModel::ReadStoredSetting(ModelSetting setting) {
    const SettingRow& row = ModelSettingRow(setting);
    return GetRegistryIntValue(row.key, row.defaultValue);
}

void CModel::StoreDouble(ModelSetting setting, double value) {
    SetRegistryDoubleValue(ModelSettingRow(setting).key, value);
}

double CModel::ReadStoredDouble(ModelSetting setting, double defaultValue) {
    return GetRegistryDoubleValue(ModelSettingRow(setting).key, defaultValue);
}

double CModel::ReadStoredDouble(ModelSetting setting) {
    return ReadStoredDouble(setting, ModelSettingRow(setting).doubleDefault);
}
