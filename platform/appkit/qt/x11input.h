// The X server's keyboard as the key equivalents read it, and input sent
// through the server for the test harness on the xcb platform: the XTEST
// extension has the server deliver pointer and key events as it delivers a
// person's, so Qt meets real grabs, mapping, focus and keyboard layouts.
// On any other platform there is no server: nothing is found or sent.
#pragma once

#include <QPoint>
#include <QRect>
#include <cstdint>

namespace appkit::qt::x11 {

// Whether the application runs on an X server that takes XTEST input.
bool available();

void movePointer(QPoint global);
// Presses or releases a mouse button (1 the first, 3 the right one) where
// the pointer is.
void pressButton(bool down, uint8_t button = 1);

struct Key {
    uint8_t code = 0;  // 0: no key types the symbol
    bool shifted = false;
};
// The key that types the X key symbol in the keyboard's first layout, as
// the server's keymap holds it now.
Key keyFor(uint32_t keysym);
void pressKey(uint8_t keycode, bool down);

// The Latin character (0x20 to 0x7E, letters in lower case) the key types
// in the first of the keyboard's layouts that gives it one, 0 for none: the
// key a shortcut names when a layout of another script (Russian, Greek) is
// the one in use, as Qt's shortcuts and the platform take it.
char16_t latinCharacterOfKey(uint32_t keycode);

// Where the server shows the window (by its X id) on the screen, its
// frame aside; empty when it knows no such window.
QRect windowRect(uint32_t window);

// Asks the window manager to bring the window (by its X id) to the front
// and give it the keys, as a click on it in a task bar does: a manager
// that keeps a program from taking the keys for itself (openbox) grants it.
void activateFromTaskBar(uint32_t window);

// The window that has the keyboard now (0 for none), by its X id.
uint32_t keyboardFocus();

// Returns once the server has handled everything sent before.
void sync();

}  // namespace appkit::qt::x11
