#include "appkit/qt/x11input.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>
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

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The values of a property of 32-bit items (atoms, windows), none when unset.
std::vector<uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    constexpr uint32_t kMostItems = 4096;
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, kMostItems), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

// Whether a window manager runs that says it answers the request: its
// check window is there and names itself, as the window manager standard
// has a live manager's do.
bool managerAnswersFrameExtents(xcb_connection_t* c) {
    const xcb_window_t root = rootWindow(c);
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<uint32_t> manager = property32(c, root, check, XCB_ATOM_WINDOW);
    if (manager.size() != 1 || property32(c, manager[0], check, XCB_ATOM_WINDOW) != manager) return false;
    const std::vector<uint32_t> supported = property32(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return std::ranges::find(supported, atom(c, "_NET_REQUEST_FRAME_EXTENTS")) != supported.end();
}

void sendToManager(xcb_connection_t* c, xcb_window_t window, std::string_view message, uint32_t first,
                   uint32_t second) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, message);
    event.data.data32[0] = first;
    event.data.data32[1] = second;
    xcb_send_event(c, 0, rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// The US keyboard's characters by row, each from the key code of its first
// key as X servers number keys (evdev's codes plus 8): the place of a key,
// for a keyboard none of whose layouts has a Latin letter on it.
struct UsRow {
    uint8_t firstKeycode;
    const char* characters;
};

constexpr UsRow kUsRows[] = {
    {10, "1234567890-="},
    {24, "qwertyuiop[]"},
    {38, "asdfghjkl;'`"},
    {51, "\\zxcvbnm,./"},
};

char16_t usCharacterAt(uint32_t keycode) {
    for (const UsRow& row : kUsRows) {
        const std::string_view characters = row.characters;
        if (keycode >= row.firstKeycode && keycode < row.firstKeycode + characters.size())
            return char16_t(characters[keycode - row.firstKeycode]);
    }
    return 0;
}

uint8_t usKeycodeOf(char character) {
    for (const UsRow& row : kUsRows)
        if (const size_t at = std::string_view(row.characters).find(character); at != std::string_view::npos)
            return uint8_t(row.firstKeycode + at);
    return 0;
}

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
    // A Latin letter no layout has: the key in its place on a US keyboard.
    if (keysym >= 'a' && keysym <= 'z') return {usKeycodeOf(char(keysym)), false};
    if (keysym >= 'A' && keysym <= 'Z') return {usKeycodeOf(char(keysym + 0x20)), true};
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
    // None has one (Russian alone, say): the key's place stands for it.
    return usCharacterAt(keycode);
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
    // The request comes from a pager or task bar (2), for the person.
    if (xcb_connection_t* c = connection()) sendToManager(c, window, "_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME);
}

ManagerRoundTrip::ManagerRoundTrip() {
    xcb_connection_t* c = connection();
    if (!c || !managerAnswersFrameExtents(c)) return;
    extents_ = atom(c, "_NET_FRAME_EXTENTS");
    const xcb_window_t root = rootWindow(c);
    window_ = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    sendToManager(c, window_, "_NET_REQUEST_FRAME_EXTENTS", 0, 0);
}

ManagerRoundTrip::~ManagerRoundTrip() {
    xcb_connection_t* c = connection();
    if (!c || !window_) return;
    xcb_destroy_window(c, window_);
    xcb_flush(c);
}

bool ManagerRoundTrip::isAnswer(const void* event) const {
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    if (!window_ || (generic->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(event);
    return change->window == window_ && change->atom == extents_ && change->state == XCB_PROPERTY_NEW_VALUE;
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
