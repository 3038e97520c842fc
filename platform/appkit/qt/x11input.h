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
// the server's keymap holds it now; a Latin letter no layout types, the key
// in its place on a US keyboard.
Key keyFor(uint32_t keysym);
void pressKey(uint8_t keycode, bool down);

// The Latin character (0x20 to 0x7E, letters in lower case) the key types
// in the first of the keyboard's layouts that gives it one, else its
// character on a US keyboard, 0 for none: the key a shortcut names when a
// layout of another script (Russian, Greek) is the one in use, as Qt's
// shortcuts and the platform take it.
char16_t latinCharacterOfKey(uint32_t keycode);

// Where the server shows the window (by its X id) on the screen, its
// frame aside; empty when it knows no such window.
QRect windowRect(uint32_t window);

// Asks the window manager to bring the window (by its X id) to the front
// and give it the keys, as a click on it in a task bar does: a manager
// that keeps a program from taking the keys for itself (openbox) grants it.
void activateFromTaskBar(uint32_t window);

// A round trip through the window manager: it is asked the frame it would
// put around an unmapped window of the caller's own (_NET_REQUEST_FRAME_EXTENTS)
// and answers by setting that window's _NET_FRAME_EXTENTS. A manager
// handles what it is sent in turn, so the answer comes after its answers
// to every move, resize and mapping asked of it before: those answers are
// then on their way to the program, ahead of this one.
class ManagerRoundTrip {
public:
    ManagerRoundTrip();
    ~ManagerRoundTrip();
    ManagerRoundTrip(const ManagerRoundTrip&) = delete;
    ManagerRoundTrip& operator=(const ManagerRoundTrip&) = delete;
    // False, nothing asked, when no window manager runs that answers it.
    bool asked() const { return window_ != 0; }
    // Whether the X event, as Qt's native event filters get it, is the answer.
    bool isAnswer(const void* event) const;

private:
    uint32_t window_ = 0;
    uint32_t extents_ = 0;  // the atom of _NET_FRAME_EXTENTS
};

// The window that has the keyboard now (0 for none), by its X id.
uint32_t keyboardFocus();

// Returns once the server has handled everything sent before.
void sync();

}  // namespace appkit::qt::x11
