// Preset files, opened from anywhere: any property list the reader takes,
// turned into the settings a preset applies. Every real handed on must be
// finite and fit the kind its setter stores.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "TarnControlPanel/presets/presetkeys.h"
#include "foundation/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = plist::parse({data, size});
    const auto* presets = value ? std::get_if<plist::Dict>(&*value) : nullptr;
    if (!presets) return 0;
    for (const bool capable : {false, true}) {
        for (const PresetSetting& setting : PresetSettingsToApply(*presets, capable, capable)) {
            if (setting.row->number == PresetNumber::Integer) continue;
            if (!std::isfinite(setting.real)) std::abort();
            if (setting.row->number == PresetNumber::Float && std::fabs(setting.real) > FLT_MAX) std::abort();
        }
    }
    return 0;
}
