#include "appkit/qt/x11input.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace appkit::qt::x11 {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

void fake(uint8_t type, uint8_t detail, xcb_window_t root = XCB_NONE, QPoint at = {}) {
    xcb_connection_t* c = connection();
    if (!c) return;
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root, int16_t(at.x()), int16_t(at.y()), 0);
    xcb_flush(c);
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// The server's keymap as the core protocol gives it: for each key, the
// symbols of each layout (group) in turn, plain and with Shift.
struct Keymap {
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeReply> reply;
    uint8_t firstKeycode = 0;
    int keys = 0;

    explicit Keymap(xcb_connection_t* c) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        firstKeycode = setup->min_keycode;
        keys = setup->max_keycode - setup->min_keycode + 1;
        reply.reset(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, firstKeycode, uint8_t(keys)),
                                                   nullptr));
    }
    int symbolsPerKey() const { return reply ? reply->keysyms_per_keycode : 0; }
    xcb_keysym_t symbol(int key, int column) const {
        return xcb_get_keyboard_mapping_keysyms(reply.get())[key * symbolsPerKey() + column];
    }
};

}  // namespace

bool available() {
    xcb_connection_t* c = connection();
    if (!c) return false;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    return xtest && xtest->present;
}

void movePointer(QPoint global) {
    if (xcb_connection_t* c = connection()) fake(XCB_MOTION_NOTIFY, 0, rootWindow(c), global);
}

void pressButton(bool down, uint8_t button) { fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button); }

Key keyFor(uint32_t keysym) {
    xcb_connection_t* c = connection();
    if (!c) return {};
    const Keymap map(c);
    // The first layout's two levels: plain, then with Shift.
    for (int level = 0; level < std::min(map.symbolsPerKey(), 2); ++level)
        for (int key = 0; key < map.keys; ++key)
            if (map.symbol(key, level) == keysym) return {uint8_t(map.firstKeycode + key), level == 1};
    return {};
}

char16_t latinCharacterOfKey(uint32_t keycode) {
    xcb_connection_t* c = connection();
    if (!c) return 0;
    const Keymap map(c);
    const int key = int(keycode) - map.firstKeycode;
    if (key < 0 || key >= map.keys) return 0;
    // Each layout's plain symbol, where the core keymap keeps the four
    // layouts (their third and fourth levels lie between); Latin symbols are
    // their characters.
    for (int column : {0, 2, 8, 10}) {
        if (column >= map.symbolsPerKey()) break;
        const xcb_keysym_t symbol = map.symbol(key, column);
        if (symbol >= 0x20 && symbol < 0x7F) return char16_t(symbol >= 'A' && symbol <= 'Z' ? symbol + 0x20 : symbol);
    }
    return 0;
}

void pressKey(uint8_t keycode, bool down) { fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode); }

QRect windowRect(uint32_t window) {
    xcb_connection_t* c = connection();
    if (!c) return {};
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    const std::unique_ptr<xcb_translate_coordinates_reply_t, FreeReply> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, rootWindow(c), 0, 0), nullptr));
    if (!geometry || !origin) return {};
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

void activateFromTaskBar(uint32_t window) {
    xcb_connection_t* c = connection();
    if (!c) return;
    static constexpr char kName[] = "_NET_ACTIVE_WINDOW";
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr));
    if (!atom) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom->atom;
    message.data.data32[0] = 2;  // the request comes from a pager or task bar, for the person
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

uint32_t keyboardFocus() {
    xcb_connection_t* c = connection();
    if (!c) return 0;
    const std::unique_ptr<xcb_get_input_focus_reply_t, FreeReply> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return focus ? focus->focus : 0;
}

void sync() { keyboardFocus(); }

}  // namespace appkit::qt::x11
