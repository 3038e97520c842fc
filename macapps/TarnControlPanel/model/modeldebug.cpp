// The driver's debug settings: message and ping levels, and the include and
// exclude filter texts.
#include <algorithm>
#include <array>
#include <cstring>

#include "classes/mavkpreferences.h"
#include "model/cardcall.h"
#include "model/cmodel.h"

namespace {

using S = ModelSetting;

// The highest debug level. Both setters and stored reads hold levels to it; ping levels are not
// limited.
constexpr uint8_t kMostDebugLevel = 7;
// The driver keeps each filter text in a 128-byte field that may be full
// with no terminating zero; a local copy has room for one.
constexpr size_t kFilterBytes = 128;
using FilterText = std::array<char, kFilterBytes + 1>;

uint8_t Clamped(int32_t level) {
    // The cast to unsigned makes any negative level compare as huge, so it clamps to 7 as well.
    // For example, -1 becomes 0xFFFFFFFF and gives 7, while 5 stays 5.
    return static_cast<uint32_t>(level) > kMostDebugLevel ? kMostDebugLevel : static_cast<uint8_t>(level);
}

// The stored text, or the fallback when none is stored or it is too long.
FilterText StoredFilter(S setting, const char* fallback) {
    // The array starts zeroed, and strncpy copies at most 128 bytes, so the last byte stays zero
    // even when the fallback fills the field.
    FilterText text{};
    if (!GetRegistryStringValue(ModelSettingRow(setting).key, text.data(),
                                static_cast<int32_t>(text.size()))) {
        std::strncpy(text.data(), fallback, kFilterBytes);
    }
    return text;
}

void CopyBounded(char* buffer, int size, const char* text) {
    // size must be at least 1, which ReadDebugFilter checks. With size 4 and text "abcdef", three
    // bytes are copied and buffer holds "abc".
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace

void CModel::SetAppDebugLevel(uint8_t level) {
    // Debug levels are clamped before they are stored; the ping setters below store their level as
    // given.
    StoreSetting(S::AppDebugLevel, std::min(level, kMostDebugLevel));
}
void CModel::SetKernelDebugLevel(uint8_t level) {
    StoreSetting(S::KernelDebugLevel, std::min(level, kMostDebugLevel));
}
void CModel::SetAppPingLevel(uint8_t level) { StoreSetting(S::AppPingLevel, level); }
void CModel::SetKernelPingLevel(uint8_t level) { StoreSetting(S::KernelPingLevel, level); }

uint8_t CModel::GetAppDebugLevel(bool hardware) { return ReadDebugLevel(S::AppDebugLevel, hardware); }
uint8_t CModel::GetKernelDebugLevel(bool hardware) {
    return ReadDebugLevel(S::KernelDebugLevel, hardware);
}

// The card's value as the driver has it; a stored value no higher than 7.
uint8_t CModel::ReadDebugLevel(ModelSetting setting, bool hardware) {
    int32_t level = 0;
    // A level read from the card is passed on unclamped; only the stored value goes through
    // Clamped.
    if (hardware && ReadCardSetting(setting, &level)) return static_cast<uint8_t>(level);
    return Clamped(ReadStoredSetting(setting));
}
uint8_t CModel::GetAppPingLevel(bool hardware) {
    return static_cast<uint8_t>(ReadSetting(S::AppPingLevel, hardware));
}
uint8_t CModel::GetKernelPingLevel(bool hardware) {
    return static_cast<uint8_t>(ReadSetting(S::KernelPingLevel, hardware));
}

bool CModel::SetIncludeString(const char* text) {
    // The include text is stored whether or not a board is open. The driver then gets it together
    // with the stored exclude text, or "" when none is stored. The answer is false on a closed
    // board even though the text was stored.
    const FilterText exclude = StoredFilter(S::ExcludeString, "");
    SetRegistryStringValue(ModelSettingRow(S::IncludeString).key, text);
    return BoardOpened() && CardCall([&] { return SetDebugFilterStrings(text, exclude.data()); });
}

bool CModel::SetExcludeString(const char* text) {
    // This mirrors SetIncludeString, with "*" standing in for an include text that is not stored.
    const FilterText include = StoredFilter(S::IncludeString, "*");
    SetRegistryStringValue(ModelSettingRow(S::ExcludeString).key, text);
    return BoardOpened() && CardCall([&] { return SetDebugFilterStrings(include.data(), text); });
}

void CModel::GetIncludeString(char* buffer, int size, bool hardware) {
    ReadDebugFilter(S::IncludeString, buffer, size, hardware);
}

void CModel::GetExcludeString(char* buffer, int size, bool hardware) {
    ReadDebugFilter(S::ExcludeString, buffer, size, hardware);
}

void CModel::ReadDebugFilter(ModelSetting setting, char* buffer, int size, bool hardware) {
    // A null buffer or a size of zero or less leaves the buffer untouched.
    if (buffer == nullptr || size <= 0) return;
    // Both card buffers are 129 zeroed bytes, so a full 128-byte driver field still ends in a zero
    // before CopyBounded measures it.
    FilterText include{};
    FilterText exclude{};
    if (hardware && BoardOpened() &&
        CardCall([&] { return GetDebugFilterStrings(include.data(), exclude.data()); })) {
        CopyBounded(buffer, size, setting == S::IncludeString ? include.data() : exclude.data());
        return;
    }
    // If the hardware read is not asked for, the board is closed or the driver call fails, the
    // stored text is read straight into the caller's buffer.
    GetRegistryStringValue(ModelSettingRow(setting).key, buffer, size);
}

bool CModel::InitDebugSettingsFromRegistry() {
    if (!BoardOpened()) return false;
    // Passing false makes each getter read the stored value. The two debug levels come back
    // clamped to 7.
    const uint8_t appDebug = GetAppDebugLevel(false);
    const uint8_t kernelDebug = GetKernelDebugLevel(false);
    const uint8_t appPing = GetAppPingLevel(false);
    const uint8_t kernelPing = GetKernelPingLevel(false);
    const FilterText include = StoredFilter(S::IncludeString, "*");
    const FilterText exclude = StoredFilter(S::ExcludeString, "");
    // All five driver settings go out in one CardCall. Only the filter call's result becomes the
    // answer; the results of the four level setters are discarded.
    return CardCall([&] {
        _vidProc->SetUserModeDebugLevel(appDebug);
        _vidProc->SetKernelModeDebugLevel(kernelDebug);
        _vidProc->SetUserModePingLevel(appPing);
        _vidProc->SetKernelModePingLevel(kernelPing);
        return _vidProc->SetDebugFilterStrings(include.data(), exclude.data());
    });
}
