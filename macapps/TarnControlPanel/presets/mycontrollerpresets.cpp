// Presets: the card's user settings saved under a typed name as a property
// list, listed in the Presets menu (the factory's first, then the user's) and
// applied through the same setters as the tabs, from the menu or from a file
// the system asks the program to open.
#include <algorithm>
#include <cstring>

#include "TarnControlPanel/window/controlpanelalerts.h"
#include "TarnControlPanel/rules/controlpanelrules.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/presets/presetkeys.h"
#include "appkit/modalservices.h"
#include "classes/mavkboardfeatures.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/root.h"

namespace {

constexpr const char* kPresetRoot = "/Library/Application Support/ZEB";
constexpr const char* kUserPresets = "/Library/Application Support/ZEB/Tarn Presets";
constexpr const char* kFactoryPresets = "/Library/Application Support/ZEB/Tarn Factory Presets";
constexpr const char* kPresetExtension = "tarn";
constexpr int kUserPresetTag = 0;
constexpr int kFactoryPresetTag = 1;

// A name that would not name a file directly inside the user folder.
bool isRefusedPresetName(const std::string& name) {
    return name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name.starts_with('.');
}

}  // namespace

void MyController::initPresetStuff() {
    // Made one folder at a time below the root, never through a link.
    int error = 0;
    if (!fnd::openFolderBelowRoot(kUserPresets, true, &error).valid()) {
        fnd::log(fnd::format("Could not create the preset folder %s (%s)", kUserPresets, std::strerror(error)));
    }
    m_UserPresetsPath = fnd::pathInRoot(kUserPresets).value_or("");
    m_FactoryPresetsPath = fnd::pathInRoot(kFactoryPresets).value_or("");
}

void MyController::updatePresetsMenu(appkit::Menu& menu) {
    clearMenu(menu);
    if (addFilesFromDirectory(m_FactoryPresetsPath, menu, kFactoryPresetTag) > 0) {
        menu.addItem(appkit::MenuItem::separatorItem());
    }
    addFilesFromDirectory(m_UserPresetsPath, menu, kUserPresetTag);
}

int MyController::addFilesFromDirectory(const std::string& folder, appkit::Menu& menu, int tag) {
    auto names = folder.empty() ? std::nullopt : fnd::directoryContents(folder);
    if (!names) return 0;
    std::sort(names->begin(), names->end());
    int added = 0;
    for (const std::string& name : *names) {
        if (fnd::pathExtension(name) != kPresetExtension) continue;
        appkit::MenuItem& item = menu.addItemWithTitle(
            fnd::deletingPathExtension(name), [this](appkit::Object& sender) { loadPresetFile(sender); }, "");
        item.setTag(tag);
        ++added;
    }
    return added;
}

void MyController::loadPresetFile(appkit::Object& sender) {
    const auto* item = dynamic_cast<appkit::MenuItem*>(&sender);
    if (!item) return;
    const std::string& folder = item->tag() == kFactoryPresetTag ? m_FactoryPresetsPath : m_UserPresetsPath;
    // Chosen from the bar of another window, the preset is seen (and its
    // alert hangs) on the main window, brought back if it was closed.
    m_mainWindow->makeKeyAndOrderFront();
    openPresetFile(fnd::appendingPathExtension(fnd::appendingPathComponent(folder, item->title()), kPresetExtension));
}

bool MyController::applicationOpenFile(const std::string& path) { return openPresetFile(path); }

bool MyController::openPresetFile(const std::string& path) {
    std::string reason;
    const auto presets = plist::readDict(path, &reason);
    if (!presets) {
        ShowAlert(*m_mainWindow, "Error:",
                  fnd::format("The preset \"%s\" cannot be read: %s", fnd::lastPathComponent(path).c_str(),
                              reason.c_str()));
    }
    setHardwareWithPresets(presets ? &*presets : nullptr);
    return presets.has_value();
}

void MyController::saveCurrentSettingsToPresetFile(appkit::Object&) {
    // The sheet hangs from the main window, brought back if it was closed.
    m_mainWindow->makeKeyAndOrderFront();
    // Without a card there is nothing to save, and an empty preset would
    // replace a good one of the same name.
    if (!m_bBoardOpen || !m_model) {
        ShowAlert(*m_mainWindow, "Error:", "No Tarn hardware available");
        return;
    }
    m_presetSaveFileName->setStringValue("MyPreset1");
    m_presetSaveFileName->selectText();
    appkit::ModalServices::shared().beginSheet(*m_SavePresetWindow, *m_mainWindow);
}

void MyController::presetSheetCancelButton(appkit::Object&) {
    appkit::ModalServices::shared().endSheet(*m_SavePresetWindow);
    m_SavePresetWindow->orderOut();
}

void MyController::presetSheetSaveButton(appkit::Object&) {
    const std::string name = m_presetSaveFileName->stringValue();
    if (name.empty()) {
        appkit::ModalServices::shared().beep();
        return;
    }
    appkit::ModalServices::shared().endSheet(*m_SavePresetWindow);
    m_SavePresetWindow->orderOut();
    if (isRefusedPresetName(name)) {
        ShowAlert(*m_mainWindow, "Error:",
                  fnd::format("\"%s\" cannot be a preset name: it may not contain \"/\" or begin with \".\"",
                              name.c_str()));
        return;
    }
    const std::string file =
        fnd::pathExtension(name) == kPresetExtension ? name : fnd::appendingPathExtension(name, kPresetExtension);
    // Written only directly inside the user folder, reached without links.
    int error = 0;
    const fnd::FileDescriptor folder = fnd::openFolderBelowRoot(kUserPresets, true, &error);
    std::string reason = std::strerror(error);
    if (!folder.valid() || !plist::writeAtomicallyAt(folder.get(), file, getCurrentSettings(), &reason)) {
        fnd::log(fnd::format("The preset %s could not be written (%s)", file.c_str(), reason.c_str()));
        ShowAlert(*m_mainWindow, "Error:", fnd::format("The preset \"%s\" could not be written", file.c_str()));
    }
}

plist::Dict MyController::getCurrentSettings() {
    plist::Dict settings;
    if (!m_bBoardOpen || !m_model) return settings;
    for (const PresetKey& row : PresetKeys()) {
        if (PresetKeyOnBoard(row, m_pBoardInfo->has2KVideo, m_pBoardInfo->hasColorCorrection)) {
            settings.emplace(row.key, row.read(*m_model));
        }
    }
    return settings;
}

void MyController::setHardwareWithPresets(const plist::Dict* presets) {
    if (!m_bBoardOpen || !m_model) return;
    if (presets) {
        for (const PresetSetting& setting :
             PresetSettingsToApply(*presets, m_pBoardInfo->has2KVideo, m_pBoardInfo->hasColorCorrection)) {
            if (setting.row->number == PresetNumber::Integer) {
                setting.row->applyInteger(*this, setting.integer);
            } else {
                setting.row->applyReal(*this, setting.real);
            }
        }
    }
    if (m_pBoardInfo->hasColorCorrection) updateLUTWindow(true);
}

void MyController::applyPresetFormat(int32_t format, bool secondary) {
    // No secondary format (0) is always allowed; other formats only when the
    // board can run them, as the tabs offer them.
    const bool none = secondary && format == 0;
    if (!none && !MAVKBoardCanDoVideoFormat(MAVKBoardID(m_pBoardInfo->boardID), MAVKVideoFormat(format))) {
        fnd::log(fnd::format("Preset %s video format %d skipped: the board cannot run it",
                             secondary ? "secondary" : "primary", format));
        return;
    }
    if (secondary) {
        setSecondaryFormat(format);
    } else {
        setPrimaryFormat(format);
    }
}

void MyController::applyPresetPanOffset(int32_t offset, bool vertical) {
    // Kept inside the frame of the card's live format and pan mode, as every
    // other path keeps it.
    const auto primary = int32_t(m_model->GetVideoFormat(true));
    const auto panMode = int32_t(m_model->GetPanMode(true));
    appkit::Point at{float(m_model->GetPanModeOffsetH(true)), float(m_model->GetPanModeOffsetV(true))};
    (vertical ? at.y : at.x) = float(offset);
    const appkit::Point fitted = constrainPanModeOffset(at, primary, panMode);
    if (vertical) {
        m_model->SetPanModeOffsetV(uint32_t(fitted.y));
    } else {
        m_model->SetPanModeOffsetH(uint32_t(fitted.x));
    }
}
