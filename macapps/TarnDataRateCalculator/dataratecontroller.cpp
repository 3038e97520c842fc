/*
 * Works out the video rate, audio rate and total data of a recording from rows picked in
 * table-backed pop-ups, a multiplier and a unit choice, and keeps every choice in the user
 * defaults. indexSettings ties each stored key to its controller field, row count and pop-up: the
 * constructor registers the defaults from it, awakeFromNib fills the pop-ups and restores each
 * choice through it, and storeIndex is the path the handlers take to check and save a choice.
 * doCalculations reads the tables at the stored rows and formats through makeDataRateString, which
 * relies on the unit sizes initSizeConstants sets, so that must run first.
 */
#include "TarnDataRateCalculator/dataratecontroller.h"

#include <cfloat>
#include <cmath>
#include <iterator>
#include <vector>

#include "TarnDataRateCalculator/dataratetables.h"
#include "appkit/image.h"
#include "foundation/log.h"
#include "foundation/userdefaults.h"

// One stored choice: its key, its registered default, where the controller
// keeps it, how many rows it may name and the pop-up that shows it.
struct IndexSetting {
    const char* key;
    int defaultIndex;
    int DataRateController::*selection;
    // Valid indices are 0 to rows - 1; the display units have 3 rows and no pop-up.
    int rows;
    appkit::PopUpButton* DataRateController::*popup;
};

namespace {

constexpr char kPresetKey[] = "Preset";
constexpr char kMultiplierKey[] = "Multiplier";
constexpr char kDisplayUnitsKey[] = "DisplayUnits";
constexpr double kDefaultMultiplier = 1.0;

template <typename Row, size_t N>
constexpr int rowsOf(const Row (&)[N]) {
    return int(N);
}

// Every preset names rows that exist.
constexpr bool presetsDecodeIntoTheTables() {
    // A preset's code packs three two-digit row indices: code 10203 gives compression 3, frame
    // rate 2 and frame size 1.
    for (const VideoPreset& preset : kVideoPresets) {
        if (preset.code % 100 >= rowsOf(kCompressions) || (preset.code / 100) % 100 >= rowsOf(kFrameRates) ||
            (preset.code / 10000) % 100 >= rowsOf(kFrameSizes))
            return false;
    }
    return true;
}
// The build fails if any preset names a row past the end of its table.
static_assert(presetsDecodeIntoTheTables());

template <typename Row, size_t N>
std::vector<std::string> titlesOf(const Row (&table)[N]) {
    std::vector<std::string> titles;
    for (const Row& row : table) titles.push_back(row.title);
    return titles;
}

void buildPopup(appkit::PopUpButton& popup, const std::vector<std::string>& titles) {
    // Old items go first, so a second call does not duplicate titles.
    popup.removeAllItems();
    popup.addItemsWithTitles(titles);
}

// Rejects NaN, infinities and negatives; 0 is taken and makes the total 0.
bool isAcceptedMultiplier(double multiplier) { return std::isfinite(multiplier) && multiplier >= 0; }

// Beyond the float range the product reads as infinity; the conversion alone
// would be undefined.
float toFloat(double value) {
    if (value > double(FLT_MAX)) return HUGE_VALF;
    if (value < -double(FLT_MAX)) return -HUGE_VALF;
    return float(value);
}

}  // namespace

std::span<const IndexSetting> DataRateController::indexSettings() {
    using C = DataRateController;
    // Static, so the span returned below stays valid; storeIndex finds a row by its member
    // pointer, so for a member listed twice only its first row is ever found.
    static constexpr IndexSetting settings[] = {
        {kPresetKey, 5, &C::m_presetIndex, rowsOf(kVideoPresets), &C::m_videoPresetsPopup},
        {"Video Frame Geometry", 0, &C::m_frameSizeIndex, rowsOf(kFrameSizes), &C::m_frameSizePopup},
        {"Compression Type", 0, &C::m_compressionIndex, rowsOf(kCompressions), &C::m_compressionPopup},
        {"Video Frame Rate", 5, &C::m_frameRateIndex, rowsOf(kFrameRates), &C::m_frameRatePopup},
        {"Audio Sample Rate", 2, &C::m_sampleRateIndex, rowsOf(kSampleRates), &C::m_sampleRatePopup},
        {"Audio Sample Bits", 1, &C::m_audioBitsIndex, rowsOf(kAudioBits), &C::m_audioBitsPopup},
        {"Audio Channels", 1, &C::m_numChannelsIndex, rowsOf(kNumChannels), &C::m_numChannelsPopup},
        {"Duration", 4, &C::m_durationIndex, rowsOf(kDurations), &C::m_durationPopup},
        {kDisplayUnitsKey, kUnitsDecimalBytes, &C::m_unitsSelect, 3, nullptr},
    };
    return settings;
}

// Each choice starts at its default before the nib loads, and the same defaults, with the
// multiplier's, are registered under their keys.
DataRateController::DataRateController() : m_multiplier(kDefaultMultiplier) {
    plist::Dict defaults{{kMultiplierKey, kDefaultMultiplier}};
    for (const IndexSetting& setting : indexSettings()) {
        this->*setting.selection = setting.defaultIndex;
        defaults.emplace(setting.key, int64_t(setting.defaultIndex));
    }
    fnd::UserDefaults::standard().registerDefaults(defaults);
}

void DataRateController::awakeFromNib() {
    // Titles go in table order, so a pop-up's item index is its table row.
    buildPopup(*m_videoPresetsPopup, titlesOf(kVideoPresets));
    buildPopup(*m_compressionPopup, titlesOf(kCompressions));
    buildPopup(*m_frameSizePopup, titlesOf(kFrameSizes));
    buildPopup(*m_frameRatePopup, titlesOf(kFrameRates));
    buildPopup(*m_sampleRatePopup, titlesOf(kSampleRates));
    buildPopup(*m_audioBitsPopup, titlesOf(kAudioBits));
    buildPopup(*m_numChannelsPopup, titlesOf(kNumChannels));
    buildPopup(*m_durationPopup, titlesOf(kDurations));
    m_frameSizeTextView->readRTFFromFile(appkit::resourceDirectory() +
                                         "/TarnDataRateCalculator/TarnSystemTestDataRate.rtf");

    // The defaults file may hold anything: a row that is not in its table
    // takes the registered default.
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    for (const IndexSetting& setting : indexSettings()) {
        const int64_t stored = defaults.integerForKey(setting.key);
        // Example: a stored 12 for a table of 10 rows, or any negative value, falls back to that
        // setting's default.
        this->*setting.selection = stored >= 0 && stored < setting.rows ? int(stored) : setting.defaultIndex;
        // The display units have no pop-up; their choice is shown by the radio matrix tag below.
        if (setting.popup) (this->*setting.popup)->selectItemAtIndex(this->*setting.selection);
    }
    const double multiplier = defaults.doubleForKey(kMultiplierKey);
    m_multiplier = isAcceptedMultiplier(multiplier) ? multiplier : kDefaultMultiplier;
    m_multiplierTextField->setDoubleValue(m_multiplier);
    m_unitsRadioMatrix->selectCellWithTag(m_unitsSelect);

    // Unit sizes are set before the first calculation formats its figures.
    initSizeConstants();
    doCalculations();
}

void DataRateController::applicationDidFinishLaunching() { m_mainWindow->contentView().setNeedsDisplay(); }

void DataRateController::applicationWillTerminate() { fnd::UserDefaults::standard().synchronize(); }

// Checks index against the row count of the setting owning this member and saves it to the
// defaults; an out-of-range index, or a member with no setting, changes nothing and returns false.
bool DataRateController::storeIndex(int DataRateController::*selection, int index) {
    for (const IndexSetting& setting : indexSettings()) {
        if (setting.selection != selection) continue;
        if (index < 0 || index >= setting.rows) return false;
        this->*selection = index;
        fnd::UserDefaults::standard().setInteger(setting.key, index);
        return true;
    }
    return false;
}

void DataRateController::doVideoPresetsPopup(appkit::PopUpButton& sender) {
    if (!storeIndex(&DataRateController::m_presetIndex, sender.indexOfSelectedItem())) return;
    if (m_presetIndex == 0) return;  // "(Custom)" keeps every choice as it is
    const int32_t code = kVideoPresets[m_presetIndex].code;
    // Each setter stores and selects its row; the preset codes are checked at build time to name
    // existing rows.
    setCompressionIndex(code % 100);
    setFrameRateIndex((code / 100) % 100);
    setFrameSizeIndex((code / 10000) % 100);
    doCalculations();
}

// A video choice of its own makes the settings custom; the "Preset" key
// keeps the preset, so the next start shows its title again.
void DataRateController::chooseOwnVideoRow(void (DataRateController::*set)(int), int index) {
    (this->*set)(index);
    m_videoPresetsPopup->selectItemAtIndex(0);
    doCalculations();
}

void DataRateController::doCompressionPopup(appkit::PopUpButton& sender) {
    chooseOwnVideoRow(&DataRateController::setCompressionIndex, sender.indexOfSelectedItem());
}

void DataRateController::doFrameSizePopup(appkit::PopUpButton& sender) {
    chooseOwnVideoRow(&DataRateController::setFrameSizeIndex, sender.indexOfSelectedItem());
}

void DataRateController::doFrameRatePopup(appkit::PopUpButton& sender) {
    chooseOwnVideoRow(&DataRateController::setFrameRateIndex, sender.indexOfSelectedItem());
}

void DataRateController::doSampleRatePopup(appkit::PopUpButton& sender) {
    if (storeIndex(&DataRateController::m_sampleRateIndex, sender.indexOfSelectedItem())) doCalculations();
}

void DataRateController::doAudioBitsPopup(appkit::PopUpButton& sender) {
    if (storeIndex(&DataRateController::m_audioBitsIndex, sender.indexOfSelectedItem())) doCalculations();
}

void DataRateController::doNumChannelsPopup(appkit::PopUpButton& sender) {
    if (storeIndex(&DataRateController::m_numChannelsIndex, sender.indexOfSelectedItem())) doCalculations();
}

void DataRateController::doDurationPopup(appkit::PopUpButton& sender) {
    if (storeIndex(&DataRateController::m_durationIndex, sender.indexOfSelectedItem())) doCalculations();
}

// Only a finite multiplier of 0 or more is taken; anything else puts the
// previous one back in the field.
void DataRateController::doMultiplier(appkit::TextField& sender) {
    const double multiplier = sender.doubleValue();
    if (!isAcceptedMultiplier(multiplier)) {
        sender.setDoubleValue(m_multiplier);
        return;
    }
    m_multiplier = multiplier;
    fnd::UserDefaults::standard().setDouble(kMultiplierKey, m_multiplier);
    doCalculations();
}

void DataRateController::doUnitsSwitch(appkit::Matrix& sender) {
    const appkit::ButtonCell* cell = sender.selectedCell();
    // A matrix with no selected cell, or a tag outside 0 to 2, changes nothing.
    if (!cell || !storeIndex(&DataRateController::m_unitsSelect, cell->tag())) return;
    initSizeConstants();
    doCalculations();
}

void DataRateController::setCompressionIndex(int index) {
    // A refused index leaves both the stored row and the pop-up as they were.
    if (storeIndex(&DataRateController::m_compressionIndex, index)) m_compressionPopup->selectItemAtIndex(index);
}

void DataRateController::setFrameRateIndex(int index) {
    if (storeIndex(&DataRateController::m_frameRateIndex, index)) m_frameRatePopup->selectItemAtIndex(index);
}

void DataRateController::setFrameSizeIndex(int index) {
    if (storeIndex(&DataRateController::m_frameSizeIndex, index)) m_frameSizePopup->selectItemAtIndex(index);
}

void DataRateController::initSizeConstants() {
    // Binary bytes use steps of 1024, so a kilobyte is 1024 and a megabyte 1048576; decimal bytes
    // and bits both use 1000.
    const double base = m_unitsSelect == kUnitsBinaryBytes ? 1024 : 1000;
    m_kiloByte = base;
    m_megaByte = m_kiloByte * base;
    m_gigaByte = m_megaByte * base;
    m_teraByte = m_gigaByte * base;
    m_petaByte = m_teraByte * base;
    m_exaByte = m_petaByte * base;
}

// Single precision throughout, each product rounded to a float, as the
// figures have always been shown.
void DataRateController::doCalculations() {
    const float pixels = kFrameSizes[m_frameSizeIndex].value;
    const float framesPerSecond = kFrameRates[m_frameRateIndex].value;
    const float bytesPerPixel = kCompressions[m_compressionIndex].value;
    float videoRate = (pixels * framesPerSecond) * bytesPerPixel;
    // From kFirstStreamRateCompression on, a compression's value is the whole video rate, ignoring
    // frame size and rate.
    if (m_compressionIndex >= kFirstStreamRateCompression) videoRate = bytesPerPixel;

    const float samplesPerSecond = kSampleRates[m_sampleRateIndex].value;
    const float bytesPerSample = kAudioBits[m_audioBitsIndex].value;
    const float channels = kNumChannels[m_numChannelsIndex].value;
    float audioRate = (samplesPerSecond * bytesPerSample) * channels;

    if (m_unitsSelect == kUnitsBits) {
        // In bits the byte rates are multiplied by 8 in double and narrowed through toFloat.
        videoRate = toFloat(videoRate * 8.0);
        audioRate = toFloat(audioRate * 8.0);
    }
    const float seconds = kDurations[m_durationIndex].value;
    // The sum and duration multiply in float; only the multiplier step is in double. Example:
    // 1000000 bytes/sec of video, no audio, 60 seconds and a multiplier of 2 give 120000000.
    const float total = toFloat(double((videoRate + audioRate) * seconds) * m_multiplier);

    m_dataRateText->setStringValue(makeDataRateString(videoRate) + "/sec");
    m_audioRateText->setStringValue(makeDataRateString(audioRate) + "/sec");
    m_totalBytesText->setStringValue(makeDataRateString(total));
}

std::string DataRateController::makeDataRateString(float value) const {
    struct Prefix {
        double DataRateController::*unit;
        const char* format;
    };
    // Largest first, so the first unit the value exceeds is used; the test is strict, so exactly
    // 1000 in decimal bytes reads "1000.00 Bytes".
    static constexpr Prefix prefixes[] = {
        {&DataRateController::m_exaByte, "%3.2f E"},  {&DataRateController::m_petaByte, "%3.2f P"},
        {&DataRateController::m_teraByte, "%3.2f T"}, {&DataRateController::m_gigaByte, "%3.2f G"},
        {&DataRateController::m_megaByte, "%3.2f M"}, {&DataRateController::m_kiloByte, "%3.2f K"},
    };
    std::string text;
    bool prefixed = false;
    for (const Prefix& prefix : prefixes) {
        const double unit = this->*prefix.unit;
        if (value > unit) {
            // Example: 1500000 in decimal bytes is over the megabyte, giving "1.50 M" and then
            // "1.50 MBytes".
            text = fnd::format(prefix.format, value / unit);
            prefixed = true;
            break;
        }
    }
    if (!prefixed) text = fnd::format("%3.2f ", double(value));

    if (m_unitsSelect == kUnitsBits) return text + "bits";
    // Only prefixed binary figures read as "iBytes", such as "1.50 MiBytes"; in bits the same
    // figure reads "1.50 Mbits".
    if (m_unitsSelect == kUnitsBinaryBytes && prefixed) return text + "iBytes";
    return text + "Bytes";
}
