/*
 * Maps a Qt key event to the character that key equivalents read: named keys from a table, letters
 * in lower case, other printable ASCII as it stands, else a Latin character found by scan code
 * when asked, or 0.
 */
#include "appkit/qt/keycharacter.h"

#include <QKeyEvent>

#include "appkit/event.h"
#include "appkit/qt/x11input.h"

namespace appkit::qt {

namespace {

struct KeyCharacter {
    int qtKey;
    char16_t character;
};

constexpr KeyCharacter kKeyCharacters[] = {
    {Qt::Key_Return, u'\r'},         {Qt::Key_Enter, u'\r'},
    {Qt::Key_Escape, 0x1B},          {Qt::Key_Backspace, 0x7F},
    {Qt::Key_Up, UpArrowFunctionKey}, {Qt::Key_Down, DownArrowFunctionKey},
    {Qt::Key_Left, LeftArrowFunctionKey}, {Qt::Key_Right, RightArrowFunctionKey},
    {Qt::Key_Home, HomeFunctionKey}, {Qt::Key_End, EndFunctionKey},
};

}  // namespace

char16_t keyCharacter(const QKeyEvent& event, bool latinOnEveryLayout) {
    for (const auto& k : kKeyCharacters)
        if (event.key() == k.qtKey) return k.character;
    const int key = event.key();
    // Checked before the printable range, which also holds Qt's upper-case letter codes: Key_C
    // gives 'a' + 2 = 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return char16_t(u'a' + (key - Qt::Key_A));
    if (key >= 0x20 && key < 0x7F) return char16_t(key);
    return latinOnEveryLayout ? x11::latinCharacterOfKey(event.nativeScanCode()) : 0;
}

}  // namespace appkit::qt
