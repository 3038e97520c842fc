// Presets: the name typed in the sheet and the file it makes, the Presets
// menu, the keys saved per board, and applying a preset from the menu, from
// a file given at launch and from hostile dictionaries.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "TarnControlPanel/presets/presetkeys.h"
#include "classes/mavkboardfeatures.h"
#include "classes/mavkenumnames.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "foundation/log.h"
#include "foundation/plist.h"
#include "foundation/preferences.h"

namespace {

// Preset folders as paths inside the test's root folder; inRoot puts the root in front of them.
constexpr const char* kUserFolder = "/Library/Application Support/ZEB/Tarn Presets";
constexpr const char* kFactoryFolder = "/Library/Application Support/ZEB/Tarn Factory Presets";

std::set<std::string> keysOf(const plist::Dict& dict) {
    std::set<std::string> keys;
    for (const auto& [key, value] : dict) keys.insert(key);
    return keys;
}

// The table's keys numbered from 1, as the file format lists them.
std::set<std::string> keysNumbered(int first, int last) {
    std::set<std::string> keys;
    const auto all = PresetKeys();
    // Key n is entry n - 1 of PresetKeys(), so keysNumbered(1, 44) is the table's first 44 keys.
    for (int n = first; n <= last; ++n) keys.insert(std::string(all[size_t(n - 1)].key));
    return keys;
}

std::set<std::string> unite(std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

}  // namespace

class Presets : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }
    // Every path the tests touch is under the test's root folder.
    std::string inRoot(const std::string& path) const { return root.path() + path; }
    std::string userFile(const std::string& name) const { return inRoot(std::string(kUserFolder) + "/" + name); }

    // Save Preset..., the name typed, then Save.
    void saveAs(const std::string& name) {
        ASSERT_TRUE(chooseFromMenu("File", "Save Preset..."));
        ASSERT_FALSE(modalServices.sheets().empty());
        // The sheet always opens with "MyPreset1", whatever was saved before.
        EXPECT_EQ(c().m_presetSaveFileName->stringValue(), "MyPreset1");
        c().m_presetSaveFileName->setStringValue(name);
        appkit::Object sender;
        c().presetSheetSaveButton(sender);
    }
    std::vector<std::string> presetsMenu() { return barMenu("Presets"); }
    void writePreset(const std::string& path, const plist::Dict& dict) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Written atomically, after its parent folders are made.
        ASSERT_TRUE(plist::writeAtomically(path, dict));
    }
    // Forgets the settings the domain keeps, so the next launch starts afresh.
    void forgetStoredSettings() {
        // Finds the domain's preference file for any user on this host and deletes it. The ASSERT
        // fails the test if no such path exists.
        const fnd::PreferenceScope scope{fnd::PreferenceUser::Any, fnd::PreferenceHost::Current};
        const auto file = fnd::PreferenceDomain::filePath(kTarnPreferencesDomain, scope);
        ASSERT_TRUE(file);
        std::filesystem::remove(*file);
    }
};

TEST_F(Presets, TheTypedNameNamesTheFile) {
    launchTarn2();
    struct Case {
        const char* name;
        const char* file;
    };
    // ".tarn" is added unless the name already ends in lowercase ".tarn", so ".TARN" gains a
    // second extension. A name of spaces and a name with a non-ASCII letter are both kept as
    // typed.
    const Case cases[] = {
        {"Studio", "Studio.tarn"},
        {"Studio.tarn", "Studio.tarn"},
        {"Studio.TARN", "Studio.TARN.tarn"},
        {"   ", "   .tarn"},
        {"Café 1080", "Café 1080.tarn"},
    };
    for (const Case& c : cases) {
        // Removed first, so that the file's presence shows this save made it.
        std::filesystem::remove(userFile(c.file));
        saveAs(c.name);
        EXPECT_TRUE(std::filesystem::is_regular_file(userFile(c.file))) << c.name;
        const auto saved = plist::readDict(userFile(c.file));
        ASSERT_TRUE(saved) << c.name;
        // Each saved file is a dictionary holding at least the primary format.
        EXPECT_EQ(saved->count("Primary Video Format"), 1u);
    }
    EXPECT_TRUE(modalServices.alerts().empty());
    // A successful save closes the sheet and shows no alert.
    EXPECT_FALSE(window().attachedSheet());
}

TEST_F(Presets, AnEmptyNameBeepsAndKeepsTheSheet) {
    launchTarn2();
    saveAs("");
    // An empty name beeps once, keeps the sheet up and writes nothing until Cancel closes it.
    EXPECT_EQ(modalServices.beeps(), 1);
    EXPECT_EQ(window().attachedSheet(), c().m_SavePresetWindow);
    appkit::Object sender;
    c().presetSheetCancelButton(sender);
    EXPECT_FALSE(window().attachedSheet());
    EXPECT_TRUE(std::filesystem::is_empty(inRoot(kUserFolder)));
}

TEST_F(Presets, NamesThatLeaveTheFolderAreRefused) {
    launchTarn2();
    // A name with a slash or a leading dot is refused with an error alert that quotes the name.
    for (const char* name : {"../x", "a/b", ".hidden", "/etc/passwd"}) {
        const size_t before = modalServices.alerts().size();
        saveAs(name);
        ASSERT_EQ(modalServices.alerts().size(), before + 1) << name;
        EXPECT_EQ(modalServices.alerts().back().alert.messageText, "Error:");
        EXPECT_NE(modalServices.alerts().back().alert.informativeText.find(name), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_empty(inRoot(kUserFolder)));
    // "../x" wrote nothing into the folder above the presets either.
    EXPECT_FALSE(std::filesystem::exists(inRoot("/Library/Application Support/ZEB/x.tarn")));
}

TEST_F(Presets, AFailedWriteSaysSoAndKeepsWhatIsThere) {
    launchTarn2();
    // A folder in the target's place: the write cannot replace it.
    std::filesystem::create_directories(userFile("Studio.tarn"));
    std::ofstream(userFile("Studio.tarn") + "/kept") << "x";
    saveAs("Studio");
    ASSERT_EQ(modalServices.alerts().size(), 1u);
    EXPECT_EQ(modalServices.alerts()[0].alert.informativeText, "The preset \"Studio.tarn\" could not be written");
    EXPECT_TRUE(std::filesystem::exists(userFile("Studio.tarn") + "/kept"));

    // The preset folder turned into a link out of the root: nothing is written there.
    const std::string outside = root.path() + "-outside";
    std::filesystem::create_directories(outside);
    std::filesystem::remove_all(inRoot(kUserFolder));
    // The preset folder is replaced by a link to a folder outside the root. Saving shows a second
    // alert and writes nothing through the link.
    std::filesystem::create_directory_symlink(outside, inRoot(kUserFolder));
    saveAs("Studio");
    EXPECT_EQ(modalServices.alerts().size(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    std::filesystem::remove_all(outside);
}

TEST_F(Presets, WithoutABoardNothingIsSaved) {
    launchOn(std::nullopt);
    ASSERT_TRUE(chooseFromMenu("File", "Save Preset..."));
    EXPECT_TRUE(modalServices.sheets().empty());
    ASSERT_EQ(modalServices.alerts().size(), 1u);
    EXPECT_EQ(modalServices.alerts()[0].alert.informativeText, "No Tarn hardware available");
    // With no board, the sheet does not open, one alert says so and the current settings are
    // empty.
    EXPECT_TRUE(c().getCurrentSettings().empty());
}

TEST_F(Presets, TheMenuListsFactoryPresetsThenTheUsersInNameOrder) {
    launchTarn2();
    EXPECT_EQ(presetsMenu(), std::vector<std::string>{});
    // Only names ending in lowercase ".tarn" are listed, shown without the extension, so "C.TARN"
    // and "notes.txt" are left out.
    for (const char* name : {"B.tarn", "A.tarn", "notes.txt", "C.TARN"}) {
        std::ofstream(userFile(name)) << "x";
    }
    EXPECT_EQ(presetsMenu(), (std::vector<std::string>{"A", "B"}));
    // A factory folder holding no preset changes nothing. Once it holds one, the factory presets
    // come first, then a "-" separator, then the user's.
    std::filesystem::create_directories(inRoot(kFactoryFolder));
    std::ofstream(inRoot(std::string(kFactoryFolder) + "/Readme.txt")) << "x";
    EXPECT_EQ(presetsMenu(), (std::vector<std::string>{"A", "B"}));
    std::ofstream(inRoot(std::string(kFactoryFolder) + "/Factory 1080i.tarn")) << "x";
    EXPECT_EQ(presetsMenu(), (std::vector<std::string>{"Factory 1080i", "-", "A", "B"}));
}

TEST_F(Presets, EachBoardSavesItsKeys) {
    struct Case {
        MAVKBoardID board;
        std::set<std::string> keys;
    };
    // A TARN 2 saves keys 1–44 and 48–54, a VORN 2 saves all of 1–54, and a TARNMIRA only 1–44.
    const Case cases[] = {
        {BOARD_ID_TARN2, unite(keysNumbered(1, 44), keysNumbered(48, 54))},
        {BOARD_ID_VORN2, keysNumbered(1, 54)},
        {BOARD_ID_TARNMIRA, keysNumbered(1, 44)},
    };
    for (const Case& c : cases) {
        launchOn(c.board);
        EXPECT_EQ(keysOf(controller->getCurrentSettings()), c.keys) << MAVKBoardIDString(c.board);
        quit();
        // Each board gets a fresh launch and fresh simulators.
        sims.reset();
    }
}

TEST_F(Presets, TheDefaultOutputModeIsAppliedBeforeTheFormat) {
    launchTarn2();
    // With the desktop off (mode 0) the format setter does nothing; the
    // preset turns it on first, so its format goes through.
    c().setDefaultOutputMode(0);
    // The format must differ at the start, or the check at the end would show nothing.
    ASSERT_NE(c().m_model->GetVideoFormat(true), MAVK_FORMAT_720p_5994);
    const plist::Dict preset{{"Primary Video Format", int64_t{MAVK_FORMAT_720p_5994}},
                             {"Default Tarn Out", int64_t{1}}};
    c().setHardwareWithPresets(&preset);
    EXPECT_EQ(c().m_model->GetDefaultVideoOutMode(true), DefaultVideoOutMode(1));
    EXPECT_EQ(c().m_model->GetVideoFormat(true), MAVK_FORMAT_720p_5994);
}

TEST_F(Presets, APresetAppliesOnAFreshCardAsSaved) {
    launchTarn2();
    // Settings are changed from their defaults, so the saved preset differs from what a fresh card
    // reports.
    c().setPrimaryFormat(MAVK_FORMAT_720p_5994);
    c().setVideoOutPauseMode(1);
    c().setAnalogBlackLevelSelect(1);
    c().setGammaMode(MAVK_GAMMA_REC709);
    c().setOutputRP188FrameCount(1234);
    c().setUseQTTimecode(true);
    c().setDSKMatteColor(0x00123456);
    c().setRGain(1.25f);
    c().setBOffset(-20);
    saveAs("Studio");
    const auto saved = plist::readDict(userFile("Studio.tarn"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->at("Primary Video Format"), plist::Value(int64_t{MAVK_FORMAT_720p_5994}));
    EXPECT_EQ(saved->at("LUT Red Gain"), plist::Value(1.25));

    quit();
    sims.reset();
    // The stored settings are deleted so the relaunch starts from defaults, as the inequality
    // below confirms.
    forgetStoredSettings();
    launchTarn2();
    ASSERT_NE(c().getCurrentSettings(), *saved);
    EXPECT_TRUE(c().applicationOpenFile(userFile("Studio.tarn")));
    // Applying the file brings every saved value back exactly, with no alert.
    EXPECT_EQ(c().getCurrentSettings(), *saved);
    EXPECT_TRUE(modalServices.alerts().empty());
}

TEST_F(Presets, TheReferenceIsSavedFromTheCardAndAppliedAsTheDisplayReference) {
    launchTarn2();
    const plist::Dict preset{{"Reference Source", int64_t{MAVK_REFERENCE_INPUT1}}};
    // A preset's reference source is applied as the display reference.
    c().setHardwareWithPresets(&preset);
    EXPECT_EQ(c().m_model->GetDisplayReferenceSource(true), MAVK_REFERENCE_INPUT1);
    // In capture the card's field can differ from the display reference:
    // the preset holds the card's.
    c().m_model->SetReferenceSource(MAVK_REFERENCE_EXTERNAL);
    // The saved value is read from the card's reference field, here changed behind the display
    // reference.
    EXPECT_EQ(c().getCurrentSettings().at("Reference Source"),
              plist::Value(int64_t{c().m_model->GetReferenceSource(true)}));
}

TEST_F(Presets, ValuesAreConvertedAsTheirSettersTakeThem) {
    launchTarn2();
    // Applying only the primary format leaves every other saved value as it was.
    const plist::Dict before = c().getCurrentSettings();
    // Only the primary format: nothing else changes.
    const plist::Dict format{{"Primary Video Format", int64_t{MAVK_FORMAT_1080i_5000}}};
    c().setHardwareWithPresets(&format);
    plist::Dict expected = before;
    expected["Primary Video Format"] = int64_t{MAVK_FORMAT_1080i_5000};
    EXPECT_EQ(c().getCurrentSettings(), expected);

    struct Case {
        const char* key;
        plist::Value value;
        plist::Value applied;
    };
    // Cases run in order. 5 becomes 1 and true becomes 1. 256 applies as 0 for the gain disable.
    // 0x100000007 keeps its low 32 bits, giving 7. 2.75 truncates to 2. The string and NaN cases
    // are skipped, leaving the 1 that the true case set.
    const Case cases[] = {
        {"Use QT Timecode", int64_t{5}, int64_t{1}},
        {"Setup Audio Gain Disable", int64_t{1}, int64_t{1}},
        {"Setup Audio Gain Disable", int64_t{256}, int64_t{0}},
        {"Codec Video Out Pause", true, int64_t{1}},
        // The low 32 bits of an integer.
        {"Output Timecode Offset", int64_t{0x100000007}, int64_t{7}},
        {"Codec Pulldown Offset", 2.75, int64_t{2}},
        // Not a number: the key is skipped.
        {"Codec Video Out Pause", "0", int64_t{1}},
        {"Codec Video Out Pause", std::nan(""), int64_t{1}},
    };
    for (const Case& k : cases) {
        const plist::Dict preset{{k.key, k.value}};
        c().setHardwareWithPresets(&preset);
        EXPECT_EQ(c().getCurrentSettings().at(k.key), k.applied) << k.key;
    }
}

TEST_F(Presets, FormatsTheBoardCannotRunAreSkippedAndPanOffsetsStayInTheFrame) {
    launchTarn2();
    int32_t impossible = 0;
    // Finds the lowest format number from 1 to 67 that a TARN 2 cannot run.
    for (int32_t f = 1; f < 68 && !impossible; ++f) {
        if (!MAVKBoardCanDoVideoFormat(BOARD_ID_TARN2, MAVKVideoFormat(f))) impossible = f;
    }
    ASSERT_NE(impossible, 0);
    const auto primary = c().m_model->GetVideoFormat(true);
    fnd::LogCapture log;
    const plist::Dict formats{{"Primary Video Format", int64_t{impossible}}, {"Secondary Video Format", int64_t{0}},
                              {"Pan Mode", int64_t{1}}, {"Pan Mode Offset H", int64_t{5000}}};
    c().setHardwareWithPresets(&formats);
    // The impossible primary is skipped with a log line, while the secondary 0 in the same preset
    // is applied.
    EXPECT_EQ(c().m_model->GetVideoFormat(true), primary);
    EXPECT_EQ(c().m_model->GetSecondaryVideoFormat(true), MAVKVideoFormat(0));
    EXPECT_TRUE(log.contains("Preset primary video format " + std::to_string(impossible) + " skipped"));
    // No 2K on a TARN 2: the pan keys are ignored.
    EXPECT_EQ(keysOf(c().getCurrentSettings()).count("Pan Mode"), 0u);
    quit();
    sims.reset();

    // A VORN 2 this time, set to a 2K format, so the pan keys apply.
    addCard(BOARD_ID_VORN2);
    launch();
    c().setPrimaryFormat(MAVK_FORMAT_1080psf_2K_2400);
    ASSERT_EQ(c().m_model->GetVideoFormat(true), MAVK_FORMAT_1080psf_2K_2400);
    const plist::Dict pan{{"Pan Mode", int64_t{MAVK_PANMODE_1920x1080}}, {"Pan Mode Offset H", int64_t{100000}},
                          {"Pan Mode Offset V", int64_t{-5}}};
    c().setHardwareWithPresets(&pan);
    // The expected horizontal offset is what constrainPanModeOffset makes of 100000 for this
    // format and pan mode. The vertical -5 is applied as 0.
    const appkit::Point fitted =
        constrainPanModeOffset({100000, 0}, MAVK_FORMAT_1080psf_2K_2400, MAVK_PANMODE_1920x1080);
    ASSERT_GT(fitted.x, 0);
    EXPECT_EQ(c().m_model->GetPanMode(true), MAVK_PANMODE_1920x1080);
    EXPECT_EQ(c().m_model->GetPanModeOffsetH(true), uint32_t(fitted.x));
    EXPECT_EQ(c().m_model->GetPanModeOffsetV(true), 0u);
}

TEST_F(Presets, FilesThatAreNoPresetAreRefused) {
    const std::string corrupt = inRoot("/corrupt.tarn");
    // The XML stops inside a key, so the file cannot be parsed.
    std::ofstream(corrupt) << "<?xml version=\"1.0\"?><plist><dict><key>a";
    const std::string list = inRoot("/list.tarn");
    // The file is written as a dictionary, then overwritten with a top-level array that parses but
    // is not a dictionary.
    ASSERT_TRUE(plist::writeAtomically(list, plist::Dict{}));
    {
        // An array at the top, not a dictionary.
        std::ofstream(list) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array>"
                               "</plist>";
    }
    // Given at launch, as on the command line.
    addCard(BOARD_ID_TARN2);
    // A file given at launch is applied at launch, and its read error shows as one alert naming
    // the file.
    launch({corrupt});
    ASSERT_EQ(modalServices.alerts().size(), 1u);
    EXPECT_TRUE(modalServices.alerts()[0].alert.informativeText.starts_with(
        "The preset \"corrupt.tarn\" cannot be read: "))
        << modalServices.alerts()[0].alert.informativeText;
    // Opening the array file fails and shows a second alert.
    EXPECT_FALSE(c().applicationOpenFile(list));
    EXPECT_EQ(modalServices.alerts().size(), 2u);

    // A menu item whose file has gone.
    writePreset(userFile("Gone.tarn"), plist::Dict{{"Primary Video Format", int64_t{MAVK_FORMAT_720p_5994}}});
    ASSERT_TRUE(appkit::test::openMenuBarMenu(window(), "Presets"));
    // The file is removed after the menu has been built, so the item is still there when chosen,
    // and reading it fails with ENOENT.
    std::filesystem::remove(userFile("Gone.tarn"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Gone"));
    ASSERT_EQ(modalServices.alerts().size(), 3u);
    // The reason follows once, not the alert's own words again.
    EXPECT_EQ(modalServices.alerts()[2].alert.informativeText,
              std::string("The preset \"Gone.tarn\" cannot be read: ") + std::strerror(ENOENT));
}

TEST_F(Presets, ChoosingAPresetAppliesIt) {
    launchTarn2();
    writePreset(userFile("Studio.tarn"), plist::Dict{{"Primary Video Format", int64_t{MAVK_FORMAT_720p_5994}}});
    // Choosing the item by its name without the extension applies the file's format to the card.
    ASSERT_TRUE(chooseFromMenu("Presets", "Studio"));
    EXPECT_EQ(c().m_model->GetVideoFormat(true), MAVK_FORMAT_720p_5994);
}

TEST_F(Presets, HostileDictionariesApplyWithoutHarm) {
    launchOn(BOARD_ID_VORN2);
    // A fixed seed makes every run apply the same 40 dictionaries.
    std::mt19937 random(2024);
    const auto keys = PresetKeys();
    // Values of every plist kind and at the extremes: infinities, NaN, the 64-bit limits, 32-bit
    // edges, text, arrays, dictionaries and data.
    const plist::Value odd[] = {
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan(""), 1e308,
        -1e308, int64_t{INT64_MIN}, int64_t{INT64_MAX}, int64_t{-1}, true, "text", plist::Array{int64_t{1}},
        plist::Dict{{"x", int64_t{1}}}, plist::Data{1, 2, 3}, 0.5, int64_t{0x7FFFFFFF}, int64_t{0x80000000},
    };
    for (int round = 0; round < 40; ++round) {
        plist::Dict preset;
        for (int n = 0; n < 12; ++n) {
            // About one key in eight is a name not in the table; the rest are real preset keys.
            const std::string key = random() % 8 == 0 ? "Unknown " + std::to_string(n)
                                                      : std::string(keys[random() % keys.size()].key);
            preset[key] = odd[random() % std::size(odd)];
        }
        c().setHardwareWithPresets(&preset);
        // Polling after each apply lets the panel read the card back in between.
        poll();
    }
    // Still a working panel on a working card.
    const plist::Dict format{{"Primary Video Format", int64_t{MAVK_FORMAT_1080i_5994}},
                             {"Default Tarn Out", int64_t{1}}};
    // A plain preset still applies afterwards, with the desktop output on so the format goes
    // through.
    c().setHardwareWithPresets(&format);
    EXPECT_EQ(c().m_model->GetVideoFormat(true), MAVK_FORMAT_1080i_5994);
}
