// The calculator's controller: the application's delegate and the target of
// every control of the main window. It keeps the selected row of each
// pop-up, the multiplier and the units in the user defaults, and shows the
// video and audio data rates per second and the total for the duration.
#pragma once

#include <span>
#include <string>

#include "appkit/application.h"
#include "appkit/matrix.h"
#include "appkit/popupbutton.h"
#include "appkit/textfield.h"
#include "appkit/textview.h"
#include "appkit/window.h"

struct IndexSetting;

class DataRateController : public appkit::AppDelegate {
public:
    // Selects the defaults and registers them.
    DataRateController();

    // Outlets, connected by the main nib.
    appkit::Window* m_mainWindow = nullptr;
    appkit::Window* m_frameSizeWindow = nullptr;
    appkit::TextView* m_frameSizeTextView = nullptr;
    appkit::PopUpButton* m_videoPresetsPopup = nullptr;
    appkit::PopUpButton* m_compressionPopup = nullptr;
    appkit::PopUpButton* m_frameSizePopup = nullptr;
    appkit::PopUpButton* m_frameRatePopup = nullptr;
    appkit::PopUpButton* m_sampleRatePopup = nullptr;
    appkit::PopUpButton* m_audioBitsPopup = nullptr;
    appkit::PopUpButton* m_numChannelsPopup = nullptr;
    appkit::PopUpButton* m_durationPopup = nullptr;
    appkit::TextField* m_multiplierTextField = nullptr;
    appkit::Matrix* m_unitsRadioMatrix = nullptr;
    appkit::TextField* m_dataRateText = nullptr;
    appkit::TextField* m_audioRateText = nullptr;
    appkit::TextField* m_totalBytesText = nullptr;

    // Once the nib's objects are connected: the pop-ups filled, the stored
    // choices shown, the figures calculated.
    void awakeFromNib();
    void applicationDidFinishLaunching() override;
    void applicationWillTerminate() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }

    // Actions; the sender is the control.
    void doVideoPresetsPopup(appkit::PopUpButton& sender);
    void doCompressionPopup(appkit::PopUpButton& sender);
    void doFrameSizePopup(appkit::PopUpButton& sender);
    void doFrameRatePopup(appkit::PopUpButton& sender);
    void doSampleRatePopup(appkit::PopUpButton& sender);
    void doAudioBitsPopup(appkit::PopUpButton& sender);
    void doNumChannelsPopup(appkit::PopUpButton& sender);
    void doDurationPopup(appkit::PopUpButton& sender);
    void doMultiplier(appkit::TextField& sender);
    void doUnitsSwitch(appkit::Matrix& sender);

    // Store the index, write it to its key and select its pop-up item.
    void setCompressionIndex(int index);
    void setFrameRateIndex(int index);
    void setFrameSizeIndex(int index);

    void initSizeConstants();
    void doCalculations();
    // A value with the largest prefix it exceeds and the units' suffix.
    std::string makeDataRateString(float value) const;

private:
    // The stored choices that are rows of a table (and the units).
    static std::span<const IndexSetting> indexSettings();
    // Stores a row of a choice and writes it to its key; false, nothing
    // changed, for a row outside the table.
    bool storeIndex(int DataRateController::*selection, int index);
    void chooseOwnVideoRow(void (DataRateController::*set)(int), int index);

    int m_presetIndex;
    int m_compressionIndex;
    int m_frameSizeIndex;
    int m_frameRateIndex;
    int m_sampleRateIndex;
    int m_audioBitsIndex;
    int m_numChannelsIndex;
    int m_durationIndex;
    int m_unitsSelect;
    double m_multiplier;

    double m_kiloByte = 0;
    double m_megaByte = 0;
    double m_gigaByte = 0;
    double m_teraByte = 0;
    double m_petaByte = 0;
    double m_exaByte = 0;
};
