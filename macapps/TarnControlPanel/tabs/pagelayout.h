// The pieces the setting tabs build their pages from: labels, pop-ups with
// tagged items, radio matrices, check boxes and steppers, each sending its
// action to the controller. Pages are 600 wide; y grows upwards.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "TarnControlPanel/window/mycontroller.h"
#include "appkit/box.h"
#include "appkit/matrix.h"
#include "appkit/popupbutton.h"
#include "appkit/slider.h"
#include "appkit/textfield.h"

namespace page {

using Action = void (MyController::*)(appkit::Object&);
using TaggedTitle = std::pair<int, const char*>;

appkit::TextField& addLabel(appkit::View& view, const appkit::Rect& frame, const std::string& text);
// A read-only text without a frame, for values the tab fills in.
appkit::TextField& addStatus(appkit::View& view, const appkit::Rect& frame);
// Items tagged as listed; each asks the controller whether it is enabled.
appkit::PopUpButton& addPopup(appkit::View& view, const appkit::Rect& frame, MyController& c, Action action,
                              std::initializer_list<TaggedTitle> items = {});
void addItem(appkit::PopUpButton& popup, const std::string& title, int tag, MyController& c);
// One radio cell per item, top to bottom.
appkit::Matrix& addRadios(appkit::View& view, appkit::Point topLeft, float width, MyController& c, Action action,
                          std::initializer_list<TaggedTitle> cells);
appkit::Button& addCheckBox(appkit::View& view, const appkit::Rect& frame, const std::string& title,
                            MyController& c, Action action);
// Steps by one between the ends, without wrapping round.
appkit::Stepper& addStepper(appkit::View& view, const appkit::Rect& frame, double minValue, double maxValue,
                            MyController& c, Action action);
appkit::Box& addBox(appkit::View& view, const appkit::Rect& frame, const std::string& title);

// What an action's sender chose: a matrix's selected cell's tag, a pop-up's
// selected item's tag, or the sender's own tag (a menu item).
int selectedTag(const appkit::Object& sender);
// A control's integer value (a check box's state, a stepper's value); 0
// from anything else.
int intValueOf(const appkit::Object& sender);
// A control's value as a double (a slider's); 0 from anything else.
double doubleValueOf(const appkit::Object& sender);

}  // namespace page

// Each tab's page, laid out into the tab view's page of its tag.
void layoutInputsPage(MyController& c, appkit::View& page);
void layoutFormatPage(MyController& c, appkit::View& page);
void layoutDigitalOutPage(MyController& c, appkit::View& page);
void layoutAnalogOutPage(MyController& c, appkit::View& page);
void layoutControlPage(MyController& c, appkit::View& page);
void layoutSetupPage(MyController& c, appkit::View& page);
void layoutCodecPage(MyController& c, appkit::View& page);
void layoutTimecodePage(MyController& c, appkit::View& page);
void layoutDSKPage(MyController& c, appkit::View& page);
void layoutProcAmpPage(MyController& c, appkit::View& page);
void layoutPanModePage(MyController& c, appkit::View& page);
void layoutInfoPage(MyController& c, appkit::View& page);
