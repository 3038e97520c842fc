// Mouse and key events as the programs read them: the location in the
// window, the drag deltas, the modifier flags and the typed characters.
#pragma once

#include <string>

#include "appkit/geometry.h"

namespace appkit {

// The platform's flag values, which the programs test directly (Option and
// Command together are 0x180000). Here Ctrl stands for Command, Alt for
// Option and the Meta key for Control.
enum ModifierFlags : unsigned {
    ShiftKeyMask = 1u << 17,
    ControlKeyMask = 1u << 18,
    AlternateKeyMask = 1u << 19,
    CommandKeyMask = 1u << 20,
};

// The platform's codes for function keys in an event's characters.
enum FunctionKey : char16_t {
    UpArrowFunctionKey = 0xF700,
    DownArrowFunctionKey = 0xF701,
    LeftArrowFunctionKey = 0xF702,
    RightArrowFunctionKey = 0xF703,
    HomeFunctionKey = 0xF729,
    EndFunctionKey = 0xF72B,
};

struct Event {
    Point locationInWindow;   // the content view's coordinates, y up
    float deltaX = 0;         // mouse drags: movement since the last event,
    float deltaY = 0;         // deltaY growing downwards as the platform reports it
    unsigned modifierFlags = 0;
    std::u16string characters;  // key events
    // Key events: the Latin character (letters in lower case) the key
    // stands for on every layout, as key equivalents take it; 0 for none.
    char16_t latinKey = 0;

    // The characters as a view's own keys read them: a key that types a
    // character of another script (Russian, Greek) stands for its Latin
    // character, so that the keys act by key on every layout.
    std::u16string keyCharacters() const {
        if (characters.size() == 1 && characters[0] >= 0x80 && latinKey) return std::u16string(1, latinKey);
        return characters;
    }
};

}  // namespace appkit
