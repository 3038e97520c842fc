// The sheet that asks for a preset's name.
#include "TarnControlPanel/window/mainnib.h"
#include "TarnControlPanel/tabs/pagelayout.h"

std::unique_ptr<appkit::Window> loadPresetSheet(MyController& c) {
    auto sheet = std::make_unique<appkit::Window>(appkit::Rect{200, 200, 360, 120});
    sheet->setTitle("Save Preset");
    appkit::View& view = sheet->contentView();
    page::addLabel(view, {20, 80, 320, 20}, "Save the current settings as the preset:");
    auto name = std::make_unique<appkit::TextField>(appkit::Rect{20, 52, 320, 22});
    name->setEditable(true);
    // The view owns the field; the controller keeps a raw pointer to it, which the save handlers
    // read while the sheet lives.
    c.m_presetSaveFileName = &view.addSubview(std::move(name));
    const auto button = [&](float x, const char* title, const char* key,
                            void (MyController::*action)(appkit::Object&)) {
        auto& b = view.addSubview(std::make_unique<appkit::Button>(appkit::Rect{x, 12, 90, 28}));
        b.setTitle(title);
        b.setKeyEquivalent(key);
        // c is captured by reference, so the controller must outlive the sheet and its buttons.
        b.setAction([&c, action](appkit::Object& sender) { (c.*action)(sender); });
    };
    // Escape triggers Cancel and Return triggers Save.
    button(150, "Cancel", "\033", &MyController::presetSheetCancelButton);
    button(250, "Save", "\r", &MyController::presetSheetSaveButton);
    // The caller owns the returned window; m_SavePresetWindow only points at it.
    c.m_SavePresetWindow = sheet.get();
    return sheet;
}
