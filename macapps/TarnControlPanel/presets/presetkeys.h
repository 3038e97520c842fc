// The keys of a preset file: each setting's key, the kind of number stored,
// which boards carry it, how it is read from the settings model and which
// controller setter applies it, so that a preset goes through the same
// guards and card actions as the user's own choice. Rows are in the order
// the settings are gathered; the apply order is a list of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/plist.h"

class CModel;
class MyController;

enum class PresetNumber { Integer, Double, Float };

enum class PresetBoards { All, With2KVideo, WithColorCorrection };

struct PresetKey {
    std::string_view key;
    PresetNumber number;
    PresetBoards boards;
    // Read with the getter's hardware flag set.
    plist::Value (*read)(CModel& model);
    // Integer rows take the value's low 32 bits; the others a finite double
    // already within the stored kind's range.
    void (*applyInteger)(MyController& c, int32_t value);
    void (*applyReal)(MyController& c, double value);
};

// In the order getCurrentSettings gathers them.
std::span<const PresetKey> PresetKeys();
// The keys in the order setHardwareWithPresets applies them: the default
// output mode first, since the format and test-pattern setters consult it.
std::span<const std::string_view> PresetApplyOrder();
const PresetKey* FindPresetKey(std::string_view key);
bool PresetKeyOnBoard(const PresetKey& row, bool has2KVideo, bool hasColorCorrection);

// A key of a preset file with its value converted as its setter takes it.
struct PresetSetting {
    const PresetKey* row;
    int32_t integer = 0;  // integer rows
    double real = 0;      // the others: finite, within the stored kind's range
};

// What a preset applies on a board, in the apply order. A file is outside
// input: keys that are absent, unknown or not for the board are left out,
// and so are values that are no number (a text, an array) or a NaN.
// Integers give their low 32 bits, booleans 0 or 1, and reals are clamped
// to the target's range before they are converted.
std::vector<PresetSetting> PresetSettingsToApply(const plist::Dict& presets, bool has2KVideo, bool hasColorCorrection);
