#include "TarnControlPanel/window/tabdispatch.h"

#include <algorithm>
#include <array>

#include "TarnControlPanel/window/mycontroller.h"

namespace {

// Start-up order: Inputs, Format, Digital Out, Analog Out, Control, Setup,
// Timecode, Info, Codec, DS Keyer, Proc Amp, 2K Crop. The Info tab's text
// is rebuilt by its initialiser on every visit; the 2K Crop tab shows
// through its initialiser; the DS Keyer tab does nothing when chosen.
constexpr std::array kTabHandlers{
    TabHandlers{kTabInputs, &MyController::initInputsTab, &MyController::updateInputsTab,
                &MyController::updateInputsTab},
    TabHandlers{kTabFormat, &MyController::initFormatsTab, &MyController::updateFormatsTab,
                &MyController::updateFormatsTab},
    TabHandlers{kTabDigitalOut, &MyController::initDigitalOutTab, &MyController::updateDigitalOutTab,
                &MyController::updateDigitalOutTab},
    TabHandlers{kTabAnalogOut, &MyController::initAnalogOutTab, &MyController::updateAnalogOutTab,
                &MyController::updateAnalogOutTab},
    TabHandlers{kTabControl, &MyController::initControlTab, &MyController::updateControlTab, nullptr},
    TabHandlers{kTabSetup, &MyController::initSetupTab, &MyController::updateSetupTab, nullptr},
    TabHandlers{kTabTimecode, &MyController::initTimecodeTab, &MyController::updateTimecodeTab, nullptr},
    TabHandlers{kTabInfo, &MyController::initInfoTab, &MyController::updateInfoTab, &MyController::initInfoTab},
    TabHandlers{kTabCodec, &MyController::initCodecTab, &MyController::updateCodecTab, nullptr},
    TabHandlers{kTabDSKeyer, &MyController::initDSKTab, &MyController::updateDSKTab, nullptr},
    TabHandlers{kTabProcAmp, &MyController::initProcAmpTab, &MyController::updateProcAmpTab,
                &MyController::updateProcAmpTab},
    TabHandlers{kTab2KCrop, &MyController::initPanModeTab, &MyController::updatePanModeTab,
                &MyController::initPanModeTab},
};

}  // namespace

std::span<const TabHandlers> TabHandlerTable() { return kTabHandlers; }

const TabHandlers* TabHandlersFor(int tag) {
    const auto* row = std::find_if(kTabHandlers.begin(), kTabHandlers.end(),
                                   [tag](const TabHandlers& h) { return h.tag == tag; });
    return row == kTabHandlers.end() ? nullptr : &*row;
}
