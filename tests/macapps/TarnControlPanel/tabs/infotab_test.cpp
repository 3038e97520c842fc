// The Info tab's report against an installation tree built under the test's
// root and components the test registers: its text, its colour runs, and the
// bitfile line rewritten in place.
#include <sys/stat.h>
#include <utime.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "classes/mavkdriverrecords.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "foundation/plist.h"
#include "quicktime/components/components.h"

namespace {

// 2006-01-02 15:04 UTC.
constexpr std::time_t kFileTime = 1136214245;

// Runs are classified by exact equality with these colours. Any other colour shows as '?' and
// fails the comparison visibly.
const appkit::Color kBlack = appkit::Color::calibrated(0, 0, 0, 1);
const appkit::Color kBlue = appkit::Color::calibrated(0, 0, 0.3f, 1);
const appkit::Color kRed = appkit::Color::calibrated(0.6f, 0, 0, 1);

// Registered components only need to exist for the conflict scan, so their entry point does
// nothing and returns noErr.
ComponentResult doNothing(ComponentParameters*, void*) { return noErr; }

std::array<uint8_t, cardsim::kBitfileInfoSize> bitfileBlock(const char* date, const char* time, uint32_t type) {
    BITFILE_INFO_STRUCT info{};
    info.structVersion = kBitfileInfoVersion;
    info.structSize = sizeof info;
    std::strncpy(info.dateStr, date, sizeof info.dateStr);
    std::strncpy(info.timeStr, time, sizeof info.timeStr);
    std::strncpy(info.designNameStr, "tarn2video.ncd", sizeof info.designNameStr);
    info.bitFileType = type;
    std::array<uint8_t, cardsim::kBitfileInfoSize> block{};
    std::memcpy(block.data(), &info, sizeof info);
    return block;
}

}  // namespace

class InfoTab : public ControlPanelTest {
protected:
    InfoTab() {
        // Pins the time zone so kFileTime always prints as 01/02/2006 15:04, whatever the host's
        // zone.
        setenv("TZ", "UTC", 1);
        tzset();
        // Clears the component registry so each test sees only the codecs it registers. The
        // destructor clears it again so none leak into later tests.
        quicktime::ResetComponentsForTests();
    }
    ~InfoTab() override { quicktime::ResetComponentsForTests(); }

    // Every file the tests create lives under the test's root directory.
    std::string inRoot(const std::string& path) const { return root.path() + path; }
    void makeFolder(const std::string& path) { std::filesystem::create_directories(inRoot(path)); }
    void makeFile(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(inRoot(path)).parent_path());
        // The temporary stream closes at the end of this statement. The time stamps are set only
        // after that, so the write can't overwrite them.
        std::ofstream(inRoot(path)) << "x";
        // Sets both access and modification times to kFileTime, which fixes the report's date
        // column. An ASSERT failure returns only from this helper.
        const utimbuf times{kFileTime, kFileTime};
        ASSERT_EQ(utime(inRoot(path).c_str(), &times), 0) << path;
    }
    // A null version leaves the short-version key out. The report then prints a blank version, as
    // the expected ControlPanel.app entry shows.
    void makeBundle(const std::string& path, const char* version) {
        makeFolder(path + "/Contents");
        plist::Dict info;
        if (version) info["CFBundleShortVersionString"] = version;
        ASSERT_TRUE(plist::writeAtomically(inRoot(path + "/Contents/Info.plist"), info));
    }
    // What the Info report looks for, some of it present.
    void makeInstallation() {
        makeBundle("/Library/QuickTime/TarnCodec.component", "1.0");
        makeBundle("/Library/QuickTime/FCP Uncompressed 422.component", "1.0.1");
        // The plain-file component and kext are created, but the expected report lists neither.
        makeFile("/Library/QuickTime/Other.component");
        makeBundle("/Applications/ZEB TARN ControlPanel.app", nullptr);
        makeFolder("/Applications/ZEB Tarn Utilities");
        makeBundle("/System/Library/Extensions/ZEBTarn2.kext", "2.1.3");
        makeFile("/System/Library/Extensions/Unrelated.kext");
        makeFile("/Library/StartupItems/ZEBTarnStartupD/ZEBTarnStartupD");
        makeFile("/Library/Application Support/Final Cut Pro System Support/Custom Settings/Tarn 2 Easy Setups/"
                 "ZEB TARN 1080i");
    }
    // Registers with zero flags; the name may be null. The helper fails if registration returns
    // null.
    void registerCodec(OSType type, OSType subType, OSType maker, const char* name) {
        ASSERT_NE(RegisterComponent({type, subType, maker, 0, 0}, doNothing, name), nullptr);
    }
    void showInfo() {
        // Switches tabs through the menu, as a user would, and checks that the controller recorded
        // the Info tab.
        ASSERT_TRUE(chooseFromMenu("Tab", "Info"));
        ASSERT_EQ(controller->m_tabSelect, kTabInfo);
    }
    std::string report() const { return controller->m_infoTextView->string(); }
    // The report as runs of one colour: 'k' black, 'b' blue, 'r' red.
    std::vector<std::pair<std::string, char>> runs() const {
        std::vector<std::pair<std::string, char>> out;
        const appkit::AttributedString& text = controller->m_infoTextView->textStorage();
        for (const auto& run : text.runs()) {
            // A run with no foreground colour counts as black.
            const appkit::Color colour = run.attributes.foregroundColor.value_or(kBlack);
            const char letter = colour == kBlack ? 'k' : colour == kBlue ? 'b' : colour == kRed ? 'r' : '?';
            std::u16string piece = text.characters().substr(run.range.location, run.range.length);
            std::string utf8;
            // Narrows each UTF-16 unit to one byte, which only holds for ASCII text.
            for (char16_t ch : piece) utf8 += char(ch);  // the report is ASCII
            out.emplace_back(utf8, letter);
        }
        return out;
    }
    // The colour of the first character of the first occurrence of the text.
    appkit::Color colourOf(const std::string& text) const {
        const auto at = report().find(text);
        EXPECT_NE(at, std::string::npos) << text;
        // The byte offset that find returns is turned into a UTF-16 index by re-encoding the
        // prefix, since attributesAt indexes UTF-16 units.
        const size_t position = appkit::utf16FromUtf8(report().substr(0, at)).size();
        return controller->m_infoTextView->textStorage().attributesAt(position).foregroundColor.value_or(kBlack);
    }
};

TEST_F(InfoTab, ReportsTheBoardAndTheInstallationInColour) {
    makeInstallation();
    launchTarn2();
    showInfo();
    // Each header is black and its entries blue, while missing files and empty folders are red.
    // Neighbouring entries of one colour merge into a single run, blank line included. A shorter
    // version column takes two tabs: "1.0 \t\t" against "1.0.1 \t".
    const std::vector<std::pair<std::string, char>> expected = {
        {"Tarn Board ID:", 'k'},
        {"  TARN2   (0x10174700)     S/N SIM00001    BNC Breakout Cable\n", 'b'},
        {"VideoProc Bit file:", 'k'},
        {"  2005/06/01  12:00:00   (DownConvert)  \n", 'b'},
        {"PCI Bit file:", 'k'},
        {"  2005/06/01  12:00:00\n", 'b'},
        {"\n/Library/QuickTime:\n", 'k'},
        {"\t1.0 \t\t- TarnCodec.component\n\n\t1.0.1 \t- FCP Uncompressed 422.component\n", 'b'},
        {"\tMISSING! - DVCPROHDCodec.component\n", 'r'},
        {"\n/Applications:\n", 'k'},
        {"\t \t\t- ZEB TARN ControlPanel.app\n", 'b'},
        {"\n/Applications/ZEB Tarn Utilities:\n", 'k'},
        {"\tNo Files Found\n", 'r'},
        {"\n/System/Library/Extensions:\n", 'k'},
        {"\t2.1.3 \t- ZEBTarn2.kext\n", 'b'},
        {"\n/Library/StartupItems/ZEBTarnStartupD:\n", 'k'},
        {"\t01/02/2006 15:04 \t- ZEBTarnStartupD\n", 'b'},
        {"\tMISSING! - StartupParameters.plist\n", 'r'},
        {"\n/Library/Application Support/Final Cut Pro System Support/Plugins:\n", 'k'},
        {"\tNo Files Found\n", 'r'},
        {"\n/Library/Application Support/Final Cut Pro System Support/Custom Settings/Tarn 2 Easy Setups:\n", 'k'},
        {"\t01/02/2006 15:04 \t- ZEB TARN 1080i\n", 'b'},
        {"\n\nPossible conflicting QuickTime components:\n", 'k'},
        {"\tNo conflicting files found.", 'b'},
    };
    EXPECT_EQ(runs(), expected);
    // The report is read-only for the user.
    EXPECT_FALSE(controller->m_infoTextView->isEditable());
    appkit::test::processEvents();
    screenshot("tarn2", "info");
}

TEST_F(InfoTab, WithoutABoardTheBoardIsMissingAndNoEasySetupsAreListed) {
    launchOn(std::nullopt);
    showInfo();
    const auto all = runs();
    // Guards the indexed reads below.
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[0], (std::pair<std::string, char>{"Tarn Board ID:", 'k'}));
    EXPECT_EQ(all[1], (std::pair<std::string, char>{"   Tarn Hardware Missing!\n", 'r'}));
    // Without a board, no bitfile lines follow the header: it runs straight into the QuickTime
    // header as one black run.
    EXPECT_EQ(all[2], (std::pair<std::string, char>{"VideoProc Bit file:\n/Library/QuickTime:\n", 'k'}));
    EXPECT_EQ(report().find("Easy Setups"), std::string::npos);
    EXPECT_EQ(report().find("easy setups"), std::string::npos);
    EXPECT_NE(report().find("\tNo conflicting files found."), std::string::npos);
    // No bitfile-line position is recorded when there is no board.
    EXPECT_EQ(controller->m_bitfileInfoPoint, 0u);
}

TEST_F(InfoTab, SerialNumberAndBreakoutByBoard) {
    struct Case {
        MAVKBoardID board;
        uint32_t serialLow, serialHigh;  // registers 54 and 55; 0 keeps the card's own
        const char* line;
    };
    const Case cases[] = {
        // Bytes that are no serial-number text give the two registers in hex.
        {BOARD_ID_TARN2, 0x01020304, 0x8899aabb,
         "  TARN2   (0x10174700)     0x8899aabb 01020304    BNC Breakout Cable\n"},
        {BOARD_ID_TARN_SD, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        addCard(c.board);
        // A zero low word leaves the card's own serial registers untouched.
        if (c.serialLow) {
            sim().PokeReg(54, c.serialLow);
            sim().PokeReg(55, c.serialHigh);
        }
        launch();
        bool warning = false;
        // Called directly to get the single hardware line and the warning flag, without building
        // the whole report.
        const std::string line = controller->infoPrintHardwareInfo(&warning);
        EXPECT_FALSE(warning);
        if (c.line) {
            EXPECT_EQ(line, c.line);
        } else {
            // No serial number at all on this board.
            EXPECT_EQ(line.find("S/N"), std::string::npos) << line;
            // Checks that neither the text serial number nor the hex fallback appears, while the
            // line keeps its two-space indent.
            EXPECT_EQ(line.find("     0x"), std::string::npos) << line;
            EXPECT_TRUE(line.starts_with("  ")) << line;
        }
        quit();
        sims.reset();
    }
}

TEST_F(InfoTab, FlashWarningsFromRegister17) {
    struct Case {
        uint32_t reg17;
        const char* lines;
        bool warning;
    };
    // 0x02000000 is bit 25, which adds the flash warning; 0x01000000 is bit 24, which adds the
    // PCI-mode error. 0x03000000 sets both and gives both lines in that order. The flag is set
    // whenever any line is added.
    const Case cases[] = {
        {0, "", false},
        {0x02000000, "WARNING: PCI Flash needs reprogramming - contact ZEB Customer Service\n", true},
        {0x01000000, "ERROR: TARN Board is running in PCI mode - only PCI-X cards should be installed on this bus!\n",
         true},
        {0x03000000,
         "WARNING: PCI Flash needs reprogramming - contact ZEB Customer Service\n"
         "ERROR: TARN Board is running in PCI mode - only PCI-X cards should be installed on this bus!\n",
         true},
    };
    launchTarn2();
    for (const Case& c : cases) {
        sim().PokeReg(17, c.reg17);
        bool warning = false;
        // The PCI date line always comes first, ahead of any warning lines.
        EXPECT_EQ(controller->infoPrintPCIFlashInfo(&warning), std::string("  2005/06/01  12:00:00\n") + c.lines)
            << c.reg17;
        EXPECT_EQ(warning, c.warning) << c.reg17;
    }
    // In the report, the warnings turn the PCI section red.
    sim().PokeReg(17, 0x02000000);
    // The register is set before the tab opens, so the first report already carries the warning.
    showInfo();
    EXPECT_EQ(colourOf("WARNING: PCI Flash"), kRed);
    EXPECT_EQ(colourOf("PCI Bit file:"), kBlack);
}

TEST_F(InfoTab, OtherMakersCodecsTurnTheConflictSectionRed) {
    registerCodec('imdc', '2vuy', 'abcd', "Foo");
    registerCodec('imco', 'v210', 1, nullptr);
    registerCodec('imdc', 'v210', 'Zebv', "Tarn 10-bit");
    registerCodec('imdc', 'avc1', 'abcd', "Not a card format");
    launchOn(std::nullopt);
    showInfo();
    // Of the four registrations, only the first two are listed. Maker 1 prints right-aligned as "
    // 01", and a null name prints as "(null)".
    const std::string conflicts = "\timdc / 2vuy / abcd - Foo\n\timco / v210 /   01 - (null)\n";
    ASSERT_TRUE(report().ends_with("\n\nPossible conflicting QuickTime components:\n" + conflicts)) << report();
    // The whole conflict list is one red run at the end.
    EXPECT_EQ(runs().back(), (std::pair<std::string, char>{conflicts, 'r'}));
}

TEST_F(InfoTab, ABitfileChangeRewritesOnlyItsLine) {
    launchTarn2();
    sim().SetBitfileInfo(0, bitfileBlock("2006/03/04", "05:06:07", 5));
    showInfo();
    const std::string before = report();
    const std::string oldLine = "  2006/03/04  05:06:07   (SD)  \n";
    ASSERT_NE(before.find("VideoProc Bit file:" + oldLine), std::string::npos) << before;

    // A refresh that finds the lock held skips its turn.
    sim().SetBitfileInfo(0, bitfileBlock("2006/03/04", "05:06:07", 4));
    {
        // Holding the controller's lock across the poll makes the refresh find it taken, so the
        // report must stay byte-identical.
        std::lock_guard held(controller->m_infoTabLock);
        poll();
    }
    EXPECT_EQ(report(), before);

    // With the lock released, the next poll picks up type 4.
    poll();
    std::string after = before;
    // The expected text is spliced from the earlier report, so everything but this line must be
    // unchanged. The trailing spaces differ by label, so the rewrite may change the line's length.
    after.replace(before.find(oldLine), oldLine.size(), "  2006/03/04  05:06:07   (UpConvert)   \n");
    EXPECT_EQ(report(), after);
    // The rewritten line stays blue, and the header after it stays black, so the colour runs moved
    // with the new length.
    EXPECT_EQ(colourOf("  2006/03/04  05:06:07   (UpConvert)"), kBlue);
    EXPECT_EQ(colourOf("PCI Bit file:"), kBlack);

    // Unlabelled kinds show "??? " on a TARN 2.
    sim().SetBitfileInfo(0, bitfileBlock("2006/03/04", "05:06:07", 77));
    poll();
    // An unlabelled type has no parentheses, and the next header follows straight after the line.
    EXPECT_NE(report().find("  2006/03/04  05:06:07   ??? \nPCI Bit file:"), std::string::npos) << report();
}
