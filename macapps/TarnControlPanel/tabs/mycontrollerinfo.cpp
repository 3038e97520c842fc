// The Info tab: a coloured report of the board, its bitfiles and the
// installed software, rebuilt on every visit; while the tab shows, the poll
// rewrites the bitfile line in place when the running bitfile changes.
#include <algorithm>
#include <mutex>

#include "TarnControlPanel/window/mycontroller.h"
#include "appkit/attributedstring.h"
#include "base/fourcc.h"
#include "classes/mavkdriverrecords.h"
#include "classes/mavkhost.h"
#include "foundation/bundle.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/root.h"
#include "model/cardcall.h"

namespace {

// Headings are black, body text dark blue, and warnings dark red; bodyColor picks between the last
// two.
const appkit::Color kHeadingColor = appkit::Color::calibrated(0, 0, 0, 1);
const appkit::Color kNormalColor = appkit::Color::calibrated(0, 0, 0.3f, 1);
const appkit::Color kWarningColor = appkit::Color::calibrated(0.6f, 0, 0, 1);

const appkit::Color& bodyColor(bool warning) { return warning ? kWarningColor : kNormalColor; }

// Each folder is read through fnd::pathInRoot, while the report prints the path as written here.
constexpr const char* kQuickTimeFolder = "/Library/QuickTime";
constexpr const char* kExtensionsFolder = "/System/Library/Extensions";
constexpr const char* kStartupItemFolder = "/Library/StartupItems/ZEBTarnStartupD";
constexpr const char* kApplicationsFolder = "/Applications";
constexpr const char* kUtilitiesFolder = "/Applications/ZEB Tarn Utilities";
constexpr const char* kPlugInsFolder = "/Library/Application Support/Final Cut Pro System Support/Plugins";

// Maps a board to its settings folder; boards not listed get a warning line instead.
struct EasySetups {
    MAVKBoardID board;
    const char* folder;
};

constexpr EasySetups kEasySetups[] = {
    {BOARD_ID_TARNMIRA,
     "/Library/Application Support/Final Cut Pro System Support/Custom Settings/Tarn Mira Easy Setups"},
    {BOARD_ID_TARNNOX,
     "/Library/Application Support/Final Cut Pro System Support/Custom Settings/Tarn Nox Easy Setups"},
    {BOARD_ID_VORN2, "/Library/Application Support/Final Cut Pro System Support/Custom Settings/Tarn 3 Easy Setups"},
    {BOARD_ID_TARN2, "/Library/Application Support/Final Cut Pro System Support/Custom Settings/Tarn 2 Easy Setups"},
};

struct BitfileLabel {
    uint32_t type;
    const char* label;
};

constexpr BitfileLabel kBitfileLabels[] = {
    {3, "(DownConvert)  "},
    {9, "(DownConvert)  "},
    {4, "(UpConvert)   "},
    {10, "(UpConvert)   "},
    {5, "(SD)  "},
    {6, "(HD)  "},
    {11, "(Cross Convert 1080->720)  "},
    {12, "(Cross Convert 720->1080)  "},
};

// Boards whose running bitfile should always be one of the labelled kinds.
constexpr MAVKBoardID kBoardsWithKnownBitfiles[] = {BOARD_ID_TARNNOX, BOARD_ID_TARN2, BOARD_ID_VORN2};

// Indexed by the breakout value the board reports.
constexpr const char* kBreakoutTexts[] = {"No breakout hardware", "XLR Breakout Cable", "BNC Breakout Cable",
                                          "T-Box Breakout Box", "TW-Box Breakout Box"};

// Bit masks within the flash status register; either one set turns the PCI lines into a warning.
constexpr uint32_t kFlashStatusRegister = 17;
constexpr uint32_t kFlashNeedsReprogramming = 0x02000000;
constexpr uint32_t kRunningInPCIMode = 0x01000000;
// These registers are read only when the serial string cannot be had. They are printed high word
// first, as sixteen hex digits.
constexpr uint32_t kSerialLowRegister = 54;
constexpr uint32_t kSerialHighRegister = 55;

// Tab, type / subtype / maker and the name; a nameless component shows the
// old text for a missing object.
std::string conflictLine(const ConflictingComponent& found) {
    const ComponentDescription& d = found.description;
    return "\t" + FourCCText(d.componentType) + " / " + FourCCText(d.componentSubType) + " / " +
           FourCCText(d.componentManufacturer) + " - " + (found.name.empty() ? "(null)" : found.name) + "\n";
}

}  // namespace

// All three must hold: the flag is set, a model exists, and the model reports the board opened.
// Every report line that reads the card checks this first.
bool MyController::infoCardOpen() const { return m_bBoardOpen && m_model && m_model->BoardOpened(); }

void MyController::initInfoTab() {
    createInfoText();
    updateInfoTab();
}

// Inserts at the end and colours only the new range, so earlier text keeps its colour.
void MyController::appendInfoText(const std::string& text, const appkit::Color& color) {
    const size_t start = m_infoTextView->length();
    m_infoTextView->setSelectedRange({start, 0});
    m_infoTextView->insertText(text);
    m_infoTextView->setTextColor(color, {start, m_infoTextView->length() - start});
}

void MyController::appendInfoHeading(const std::string& folder) {
    appendInfoText("\n" + folder + ":\n", kHeadingColor);
}

// m_infoTabLock is held for the whole rebuild and m_bInfoTabInit is cleared. updateInfoTab, which
// only tries the lock, skips while the text is rebuilt. The view is editable only while text goes
// in.
void MyController::createInfoText() {
    std::lock_guard lock(m_infoTabLock);
    m_bInfoTabInit = false;
    m_bitfileInfoPoint = 0;
    m_bitfileInfoString.reset();
    m_infoTextView->setEditable(true);
    m_infoTextView->selectAll();
    m_infoTextView->deleteSelection();

    bool warning = false;
    appendInfoText("Tarn Board ID:", kHeadingColor);
    const std::string board = infoPrintHardwareInfo(&warning);
    appendInfoText(board, bodyColor(warning));

    appendInfoText("VideoProc Bit file:", kHeadingColor);
    // A board line that warned skips the bitfile line. m_bitfileInfoPoint then stays 0, and
    // updateInfoTab never rewrites anything.
    if (!warning) {
        // Offset where the bitfile line starts, taken before the append; updateInfoTab replaces
        // text from here.
        m_bitfileInfoPoint = m_infoTextView->length();
        m_bitfileInfoString = infoPrintBitfileInfo(&warning);
        appendInfoText(*m_bitfileInfoString, bodyColor(warning));
        const auto id = m_model->GetBoardID();
        if (id == BOARD_ID_TARN2 || id == BOARD_ID_VORN2) {
            appendInfoText("PCI Bit file:", kHeadingColor);
            // warning is reset before each section, so one section's warning does not colour the
            // next.
            warning = false;
            const std::string pci = infoPrintPCIFlashInfo(&warning);
            appendInfoText(pci, bodyColor(warning));
        }
    }

    const std::string quickTime = kQuickTimeFolder;
    appendInfoHeading(quickTime);
    appendFilesMatching("Tarn", quickTime);
    appendInfoText("\n", kNormalColor);
    for (const char* bundle : {"/FCP Uncompressed 422.component", "/DVCPROHDCodec.component"}) {
        warning = false;
        const std::string line = infoPrintBundleInfo(quickTime + bundle, &warning);
        appendInfoText(line, bodyColor(warning));
    }

    appendInfoHeading(kApplicationsFolder);
    warning = false;
    const std::string application = infoPrintBundleInfo(std::string(kApplicationsFolder) + "/ZEB TARN ControlPanel.app",
                                                        &warning);
    appendInfoText(application, bodyColor(warning));

    appendInfoHeading(kUtilitiesFolder);
    appendFilesMatching("ZEB", kUtilitiesFolder);
    appendInfoHeading(kExtensionsFolder);
    appendFilesMatching("ZEB", kExtensionsFolder);
    appendInfoHeading(kStartupItemFolder);
    for (const char* file : {"/ZEBTarnStartupD", "/StartupParameters.plist"}) {
        warning = false;
        const std::string line = infoPrintFileInfo(std::string(kStartupItemFolder) + file, &warning);
        appendInfoText(line, bodyColor(warning));
    }
    appendInfoHeading(kPlugInsFolder);
    appendFilesMatching("ZEB Tarn", kPlugInsFolder);

    // Easy setups are listed only when the card is open, chosen by the board's ID.
    if (infoCardOpen()) {
        const auto id = m_model->GetBoardID();
        const auto* setups = std::find_if(std::begin(kEasySetups), std::end(kEasySetups),
                                          [id](const EasySetups& e) { return e.board == id; });
        if (setups != std::end(kEasySetups)) {
            appendInfoHeading(setups->folder);
            appendFilesMatching("ZEB TARN", setups->folder);
        } else {
            std::string name;
            // The comma makes the lambda return true, whatever GetBoardString gives.
            CardCall([&] { return m_model->GetBoardString(name), true; });
            appendInfoText("\nNo easy setups for board: " + name + "\n", kWarningColor);
        }
    }

    appendInfoText("\n\nPossible conflicting QuickTime components:\n", kHeadingColor);
    warning = false;
    const std::string conflicts = infoPrintComponentConflicts(&warning);
    appendInfoText(conflicts, bodyColor(warning));

    m_infoTextView->setEditable(false);
    m_infoTextView->scrollPoint({0, 0});
    m_infoTextView->setNeedsDisplay();
    // Set last: only from now on may updateInfoTab touch the text.
    m_bInfoTabInit = true;
}

void MyController::appendFilesMatching(const std::string& prefix, const std::string& folder) {
    bool warning = false;
    const std::string lines = infoPrintFilesMatching(prefix, folder, &warning);
    appendInfoText(lines, bodyColor(warning));
}

void MyController::updateInfoTab() {
    // Skips unless the report is built, the window is not zoomed, and a bitfile line was recorded.
    // With try_to_lock, a rebuild in progress wins and this poll is dropped rather than waiting.
    if (!m_bInfoTabInit || m_bWindowZoomed || m_bitfileInfoPoint == 0 || !m_bitfileInfoString) return;
    std::unique_lock lock(m_infoTabLock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    bool warning = false;
    std::string line = infoPrintBitfileInfo(&warning);
    // An unchanged line leaves the view alone.
    if (line == *m_bitfileInfoString) return;
    // The old line is measured in UTF-16 units for the view's range. The stored string is then
    // replaced, so the next poll measures the new line. Example: a 40-unit line replaced by a
    // 38-unit one pulls all later text back by 2.
    const size_t oldLength = appkit::utf16FromUtf8(*m_bitfileInfoString).size();
    m_infoTextView->replaceCharacters({m_bitfileInfoPoint, oldLength}, line);
    m_infoTextView->setTextColor(bodyColor(warning), {m_bitfileInfoPoint, appkit::utf16FromUtf8(line).size()});
    m_bitfileInfoString = std::move(line);
}

// Builds the board name and hex ID, then the serial for boards other than the two SD ones, then
// the breakout hardware when the board has a breakout box.
std::string MyController::infoPrintHardwareInfo(bool* warning) {
    if (!infoCardOpen()) {
        *warning = true;
        return "   Tarn Hardware Missing!\n";
    }
    CModel& m = *m_model;
    std::string name, id;
    CardCall([&] { return m.GetBoardString(name), true; });
    CardCall([&] { return m.GetBoardIDString(id), true; });
    std::string text = fnd::format("  %s  (0x%s)     ", name.c_str(), id.c_str());

    const auto boardID = m.GetBoardID();
    if (boardID != BOARD_ID_TARN_SD && boardID != BOARD_ID_VORN_SD_JX) {
        std::string serial;
        if (CardCall([&] { return m.GetSerialNumberString(serial); })) {
            // The serial is eight characters, ended early by a NUL.
            text += "S/N " + std::string(serial.c_str()) + "    ";
        } else {
            // Fallback: the two serial registers as raw hex.
            uint32_t high = 0, low = 0;
            CardCall([&] { return m.ReadRegister(kSerialHighRegister, &high); });
            CardCall([&] { return m.ReadRegister(kSerialLowRegister, &low); });
            text += fnd::format("0x%08x %08x    ", high, low);
        }
    }
    if (m_pBoardInfo->hasBreakoutBox) {
        const int breakout = m.GetBreakoutHardware();
        // Values outside 1 to 4, negative ones included, show the first text.
        text += kBreakoutTexts[breakout > 0 && breakout < int(std::size(kBreakoutTexts)) ? breakout : 0];
    }
    return text + "\n";
}

std::string MyController::infoPrintBitfileInfo(bool* warning) {
    if (!infoCardOpen()) {
        *warning = true;
        return "   Tarn Hardware Missing!\n";
    }
    BITFILE_INFO_STRUCT info{};
    // A failed driver call gives an empty line and no warning; the warning is set only when the
    // card is closed.
    if (!CardCall([&] { return m_model->DriverGetBitFileInformation(info, MAVK_T2_BITFILE_VIDEO); })) return "";
    const auto* label = std::find_if(std::begin(kBitfileLabels), std::end(kBitfileLabels),
                                     [&](const BitfileLabel& l) { return l.type == info.bitFileType; });
    const char* text = "    ";
    if (label != std::end(kBitfileLabels)) {
        text = label->label;
    } else if (std::find(std::begin(kBoardsWithKnownBitfiles), std::end(kBoardsWithKnownBitfiles),
                         m_model->GetBoardID()) != std::end(kBoardsWithKnownBitfiles)) {
        text = "??? ";
    }
    return fnd::format("  %s  %s   %s\n", BitfileInfoText(info.dateStr).c_str(), BitfileInfoText(info.timeStr).c_str(),
                       text);
}

std::string MyController::infoPrintPCIFlashInfo(bool* warning) {
    // A closed card gives an empty string and no warning.
    if (!infoCardOpen()) return "";
    std::string text;
    BITFILE_INFO_STRUCT info{};
    if (CardCall([&] { return m_model->DriverGetBitFileInformation(info, MAVK_T2_BITFILE_PCI); })) {
        text =
            fnd::format("  %s  %s\n", BitfileInfoText(info.dateStr).c_str(), BitfileInfoText(info.timeStr).c_str());
    }
    // status stays 0 if the read fails, so neither warning shows.
    uint32_t status = 0;
    CardCall([&] { return m_model->ReadRegister(kFlashStatusRegister, &status); });
    if (status & kFlashNeedsReprogramming) {
        text += "WARNING: PCI Flash needs reprogramming - contact ZEB Customer Service\n";
        *warning = true;
    }
    if (status & kRunningInPCIMode) {
        text += "ERROR: TARN Board is running in PCI mode - only PCI-X cards should be installed on this bus!\n";
        *warning = true;
    }
    return text;
}

std::string MyController::infoPrintBundleInfo(const std::string& path, bool* warning) {
    const std::string name = fnd::lastPathComponent(path);
    const auto hostPath = fnd::pathInRoot(path);
    bool isFolder = false;
    // A bundle must be a folder, so a plain file at the path also counts as missing.
    if (!hostPath || !fnd::fileExists(*hostPath, &isFolder) || !isFolder) {
        *warning = true;
        return "\tMISSING! - " + name + "\n";
    }
    // A bundle without a short version shows an empty one.
    const std::string version = fnd::bundleInfoString(*hostPath, "CFBundleShortVersionString").value_or("");
    // A version of five or more UTF-16 units takes one tab and a shorter one two, keeping names
    // aligned. Example: 10.2.1 gets one tab and 1.0 gets two.
    return "\t" + version + (appkit::utf16FromUtf8(version).size() >= 5 ? " \t- " : " \t\t- ") + name + "\n";
}

std::string MyController::infoPrintFileInfo(const std::string& path, bool* warning) {
    const std::string name = fnd::lastPathComponent(path);
    const auto hostPath = fnd::pathInRoot(path);
    // A path outside the root, or one without a modification date, reads as missing.
    const auto date = hostPath ? fnd::modificationDate(*hostPath, false) : std::nullopt;
    if (!date) {
        *warning = true;
        return "\tMISSING! - " + name + "\n";
    }
    return "\t" + fnd::formatLocalTime(*date, "%m/%d/%Y %H:%M") + " \t- " + name + "\n";
}

std::string MyController::infoPrintFilesMatching(const std::string& prefix, const std::string& folder,
                                                 bool* warning) {
    const auto hostFolder = fnd::pathInRoot(folder);
    auto names = hostFolder ? fnd::directoryContents(*hostFolder) : std::nullopt;
    // An unreadable or empty folder warns. A folder whose files all fail the prefix gives empty
    // text and no warning.
    if (!names || names->empty()) {
        *warning = true;
        return "\tNo Files Found\n";
    }
    // The old file system listed in name order.
    std::sort(names->begin(), names->end());
    std::string text;
    for (const std::string& name : *names) {
        // The prefix match is case-sensitive. Entries for which fileExists fails are skipped.
        if (!name.starts_with(prefix)) continue;
        // The printed path is built from the folder as written, while existence is checked under
        // the root.
        const std::string path = fnd::appendingPathComponent(folder, name);
        bool isFolder = false;
        if (!fnd::fileExists(fnd::appendingPathComponent(*hostFolder, name), &isFolder, false)) continue;
        // Folders are reported as bundles with their version, and plain files with their
        // modification date.
        text += isFolder ? infoPrintBundleInfo(path, warning) : infoPrintFileInfo(path, warning);
    }
    return text;
}

std::string MyController::infoPrintComponentConflicts(bool* warning) {
    std::string text;
    bool any = false;
    for (const CodecPair& pair : ConflictCheckedPairs()) {
        // The non-short-circuiting or runs every pair's check, so all conflicts are listed, not
        // only the first.
        any |= appendConflictingComponentType(pair.type, pair.subType, ConflictAcceptedManufacturers(), text);
    }
    if (any) {
        *warning = true;
    } else {
        text += "\tNo conflicting files found.";
    }
    return text;
}

bool MyController::appendConflictingComponentType(OSType type, OSType subType, std::span<const OSType> okMfgrs,
                                                  std::string& text) {
    // conflictLine formats each conflicting component found.
    return AppendConflictingComponents(type, subType, okMfgrs, text, conflictLine);
}
