// The "VideoOut" and "Display" menus: rebuilt each time they open, their
// items enabled and checked from the output's state at that moment.
#include "TarnTV/myvideoout.h"

#include "appkit/cellstate.h"

namespace {

constexpr const char kDisplayMenu[] = "Display";
constexpr const char kVideoOutMenu[] = "VideoOut";
constexpr const char kChangeDisplayMode[] = "changeDisplayMode:";
constexpr const char kChangeVideoOut[] = "changeVideoOut:";

}  // namespace

void MyVideoOut::menuNeedsUpdate(appkit::Menu& menu) {
    // The menus are told apart only by their titles; a menu with any other title is left as it is.
    if (menu.title() == kDisplayMenu) populateMenuWithDisplayModes(menu);
    else if (menu.title() == kVideoOutMenu) populateMenuWithVideoOutNames(menu);
}

bool MyVideoOut::validateMenuItem(appkit::MenuItem& item) {
    if (item.actionName() == kChangeDisplayMode) {
        // A display-mode item is checked only when output is running and its tag is the current
        // mode, and it is enabled only while output runs.
        item.setState(m_bVideoOutputInUse && item.tag() == m_displayMode ? appkit::OnState : appkit::OffState);
        return m_bVideoOutputInUse;
    }
    if (item.actionName() == kChangeVideoOut) {
        item.setState(item.tag() == m_videoOutSelect ? appkit::OnState : appkit::OffState);
        // Tag 0 is "Off" and is always enabled; device items are enabled when there is any device.
        // Items with other actions are always enabled.
        return item.tag() != 0 || m_numVideoOutDevices > 0;
    }
    return true;
}

void MyVideoOut::populateMenuWithDisplayModes(appkit::Menu& menu) {
    menu.removeAllItems();
    // Tags are 1-based modes, so mode N takes its name from m_modeList[N-1]; a mode count of 0
    // leaves the menu empty.
    for (int mode = 1; mode <= m_numDisplayModes; ++mode) {
        appkit::MenuItem& item = menu.addItemWithTitle(m_modeList[static_cast<size_t>(mode - 1)].name);
        item.setAction([this](appkit::Object& sender) { changeDisplayMode(static_cast<appkit::MenuItem&>(sender)); },
                       kChangeDisplayMode);
        item.setTarget(this);
        item.setTag(mode);
        item.setEnabled(validateMenuItem(item));
    }
}

void MyVideoOut::populateMenuWithVideoOutNames(appkit::Menu& menu) {
    menu.removeAllItems();
    const auto add = [&](const std::string& title, int tag) {
        appkit::MenuItem& item = menu.addItemWithTitle(title);
        item.setAction([this](appkit::Object& sender) { changeVideoOut(static_cast<appkit::MenuItem&>(sender)); },
                       kChangeVideoOut);
        item.setTarget(this);
        item.setTag(tag);
        item.setEnabled(validateMenuItem(item));
    };
    add("Off", 0);
    // Every device item has the same title, m_componentName, and differs only by its tag, from 1
    // up to the device count.
    for (int device = 1; device <= m_numVideoOutDevices; ++device) add(m_componentName, device);
}

void MyVideoOut::changeDisplayMode(appkit::MenuItem& item) {
    const int mode = item.tag();
    // A tag outside the modes changes nothing, but the delegate is still told. Output stops before
    // the mode changes and restarts only when enabled, so a disabled output stays stopped.
    if (mode >= 1 && mode <= m_numDisplayModes) {
        StopVideoOut();
        m_displayMode = mode;
        if (enabled()) StartVideoOut();
    }
    if (m_delegate) m_delegate->videoOutDidChange(*this);
}

void MyVideoOut::changeVideoOut(appkit::MenuItem& item) {
    const int select = item.tag();
    if (select >= 0 && select <= m_numVideoOutDevices) {
        StopVideoOut();
        m_videoOutSelect = select;
        if (enabled()) StartVideoOut();
    }
    if (m_delegate) m_delegate->videoOutDidChange(*this);
}
