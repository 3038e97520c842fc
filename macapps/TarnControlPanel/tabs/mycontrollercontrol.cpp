// The Control tab: what the card outputs when no program uses it (the
// desktop or a test pattern), which pattern, including pictures read from
// files, the display reference and the output timing offsets, and which
// program holds the card.
#include "TarnControlPanel/window/controlpanelalerts.h"
#include "TarnControlPanel/tabs/myimage.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "TarnControlPanel/presets/recentfiles.h"
#include "appkit/modalservices.h"
#include "classes/mavkboardfeatures.h"
#include "classes/mavkhost.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/userdefaults.h"
#include "model/cardcall.h"

namespace {

// User-defaults key under which the recent test-pattern files are stored.
constexpr char kTestPatternFilesKey[] = "TestPatternFiles";
// Tag 10 is the choose item; file items follow from tag 11 in list order, so the third file is tag
// 13; -1 is the clear item.
constexpr int kChooseFileTag = 10;
constexpr int kFirstFileTag = 11;
constexpr int kClearTag = -1;
// The frame buffer used for channel 1's pattern: loadTestPattern makes it the pattern frame, the
// output frame and the PCI access frame.
constexpr uint32_t kTestPatternFrame = 12;
// One byte each for four components; a row is width * 4 bytes.
constexpr uint32_t kBytesPerPixel = 4;

}  // namespace

void MyController::initControlTab() {
    // The list is capped at m_maxTestPatternFiles entries; the file items have to exist before
    // updateControlTab selects a stored file tag.
    m_testPatternFiles = LoadRecentFiles(kTestPatternFilesKey, size_t(m_maxTestPatternFiles));
    initTestPatternPopup();
    updateControlTab();
}

// Refreshes the tab from the model when a card is open and from fixed defaults when none is.
void MyController::updateControlTab() {
    CModel* m = m_bBoardOpen ? m_model.get() : nullptr;
    m_ctlQTAppStatus->setStringValue(getAppString(m ? m->GetDesktopDisplayInUseByQuicktime() : 0, false));

    const int defaultOut = m ? int(m->GetDefaultVideoOutMode(true)) : 0;
    m_DefaultOutputPopup->selectItemWithTag(defaultOut);

    // With three files the last valid tag is 13; a stored choice past it, left from a longer list,
    // shows Black.
    const int lastChoice = int(m_testPatternFiles.size()) + kChooseFileTag;
    int choice = m ? int(m->GetCh1TestPatternChoice()) : MAVK_TESTPATTERN_BLACK;
    if (choice > lastChoice) choice = MAVK_TESTPATTERN_BLACK;
    m_TestPatternPopup->selectItemWithTag(choice);
    // Picking a pattern only matters in test-pattern mode, so the pop-up is greyed otherwise.
    m_TestPatternPopup->setEnabled(defaultOut == kDefaultVideoOutTestPattern);

    // No card shows 3 (Free Run).
    int reference = m ? int(m->GetDisplayReferenceSource(true)) : 3;
    if (reference == 2) reference = 1;
    m_referenceSourceSelect->selectCellWithTag(reference);

    // Capture mode, and the keyer modes with a video input as background,
    // take their timing from the input.
    const int keyer = m ? int(m->GetDSKMode(true)) : 0;
    // boardMode 1 is capture mode; keyer modes 2 and 4 count only on boards with video processing.
    const bool timedByInput = m_currentBoardState.boardMode == 1 ||
                              (m_pBoardInfo->hasVideoProcessing && (keyer == 2 || keyer == 4));
    m_referenceSourceSelect->setEnabled(!timedByInput);
    m_hTimingStepper->setEnabled(!timedByInput);
    m_vTimingStepper->setEnabled(!timedByInput);

    // With no card both offsets show 0.
    const int h = m ? m->GetVideoHOffset(true) : 0;
    const int v = m ? m->GetVideoVOffset(true) : 0;
    m_hTimingStepper->setIntValue(h);
    m_vTimingStepper->setIntValue(v);
    m_hTimingText->setStringValue(fnd::format("%d", h));
    m_vTimingText->setStringValue(fnd::format("%d", v));

    m_ctlRefInStatus->setAttributedStringValue(getGenlockFormatString());
    m_ctlVideoInStatus->setAttributedStringValue(getInputVideoFormatString(m_currentBoardState.inputSelect));
}

// Without a card, nothing holds one: no desktop either.
std::string MyController::getAppString(uint32_t app, bool checkDesktop) {
    std::string text;
    if (app != 0) {
        text = std::string("Tarn card in use by ") + GetApplicationString(app);
    } else if (checkDesktop && m_bBoardOpen && m_model->GetDefaultVideoOutMode(true) == kDefaultVideoOutDesktop) {
        text = "Tarn card in use by Mac Desktop";
    }
    return text;
}

void MyController::defaultOutputPopup(appkit::Object& sender) {
    const int mode = page::selectedTag(sender);
    setDefaultOutputMode(mode);
    // On the first switch to test patterns, the stored choice is sent to the card again; a file or
    // choose-item choice (tag 10 or above) becomes Black, so a stored 12 gives Black.
    if (mode == kDefaultVideoOutTestPattern && m_bBoardOpen && m_bFirstTestPattern) {
        const int choice = int(m_model->GetCh1TestPatternChoice());
        setTestPattern(choice < kChooseFileTag ? choice : MAVK_TESTPATTERN_BLACK);
        m_bFirstTestPattern = false;
    }
    updateUI();
}

void MyController::setDefaultOutputMode(int32_t mode) {
    if (m_bBoardOpen) m_model->SetDefaultVideoOutMode(DefaultVideoOutMode(mode));
}

void MyController::TestPatternPopup(appkit::Object& sender) {
    int choice = page::selectedTag(sender);
    if (choice == kClearTag) {
        fnd::log("Clear Menu!\n");
        // Clearing returns the choice that is left, and it is applied below like any other pick.
        choice = clearTestPatternFileMenu();
    }
    if (choice != kChooseFileTag) {
        setTestPattern(choice);
        updateUI();
        return;
    }
    // The panel answers later; a cancelled one leaves the choice at 10.
    getImageFileName([this](std::optional<std::string> path) {
        int chosen = kChooseFileTag;
        if (path) {
            // Picking the second listed file gives index 1 and tag 12. A new file is stored and
            // the menu rebuilt first, so its tag exists by the time updateUI selects it.
            const RecentFileAdded added = AddRecentFile(m_testPatternFiles, *path, size_t(m_maxTestPatternFiles));
            chosen = kFirstFileTag + int(added.index);
            if (added.isNew) {
                StoreRecentFiles(kTestPatternFilesKey, m_testPatternFiles);
                initTestPatternPopup();
            }
        }
        setTestPattern(chosen);
        updateUI();
    });
}

// Keeps only the file in use, if any, which becomes tag 11, then stores the list, writes the
// choice and rebuilds the menu. With four files and a stored 13, file index 2 is kept and the
// choice becomes 11; a choice past the list becomes Black.
int32_t MyController::clearTestPatternFileMenu() {
    const int count = int(m_testPatternFiles.size());
    int choice = m_model ? int(m_model->GetCh1TestPatternChoice()) : MAVK_TESTPATTERN_BLACK;
    if (choice > count + kChooseFileTag) choice = MAVK_TESTPATTERN_BLACK;
    std::optional<std::string> kept;
    // The guard above keeps choice at or below count + 10, so the index, at most count - 1, is
    // inside the list.
    if (choice >= kFirstFileTag) kept = m_testPatternFiles[size_t(choice - kFirstFileTag)];
    m_testPatternFiles.clear();
    if (kept) {
        m_testPatternFiles.push_back(*kept);
        choice = kFirstFileTag;
    }
    StoreRecentFiles(kTestPatternFilesKey, m_testPatternFiles);
    if (m_model) m_model->SetCh1TestPatternChoice(TestPatternSelect(choice));
    initTestPatternPopup();
    return choice;
}

// The file items lie between the separator after "choose a file" and the
// last two items (a separator and the clear item).
void MyController::initTestPatternPopup() {
    // The file items are rebuilt starting at the choose item's index.
    FillRecentFileItems(*m_TestPatternPopup, m_TestPatternPopup->indexOfItemWithTag(kChooseFileTag),
                        m_testPatternFiles, kFirstFileTag, this);
}

// Items below tag 11 (built-ins, the choose item and clear) are always enabled; a file item is
// enabled only while its file exists.
bool MyController::validateTestPatternPopupMenuItem(appkit::MenuItem& item) {
    const int index = item.tag() - kFirstFileTag;
    if (index < 0) return true;
    return size_t(index) < m_testPatternFiles.size() && fnd::fileExists(m_testPatternFiles[size_t(index)]);
}

void MyController::setTestPattern(int32_t choice) {
    if (!m_bBoardOpen) return;
    m_model->SetCh1TestPatternChoice(TestPatternSelect(choice));
    // These three patterns get signal mask 1 and every other choice gets 7.
    const bool lumaOnly = choice == MAVK_TESTPATTERN_RAMP || choice == MAVK_TESTPATTERN_MULTIBURST ||
                          choice == MAVK_TESTPATTERN_LINESWEEP;
    m_model->SetCh1SignalMask(lumaOnly ? 1 : 7);
    loadTestPattern();
}

void MyController::loadTestPattern() {
    // Outside test-pattern mode the choice is only stored; nothing is drawn.
    if (!m_bBoardOpen || m_model->GetDefaultVideoOutMode(true) != kDefaultVideoOutTestPattern) return;
    CModel& m = *m_model;
    // The frame is set as the pattern frame, the output frame and the PCI access frame in that
    // order, and only then is the channel set; two of the calls go through CardCall.
    m.SetTestPatternFrame(MAVK_CHANNEL1, kTestPatternFrame);
    CardCall([&] { return m.SetOutputFrame(MAVK_CHANNEL1, kTestPatternFrame); });
    CardCall([&] { return m.SetPCIAccessFrame(MAVK_CHANNEL1, kTestPatternFrame, true); });
    m.SetChannel(MAVK_CHANNEL1);

    // The same range guard as updateControlTab, so a stale file tag never indexes past the list.
    int choice = int(m.GetCh1TestPatternChoice());
    if (choice > int(m_testPatternFiles.size()) + kChooseFileTag) choice = MAVK_TESTPATTERN_BLACK;
    if (choice < kChooseFileTag) {
        m.ExportTestPattern(MAVK_CHANNEL1);
    } else if (choice == kChooseFileTag) {
        fnd::log("loadTestPattern: Can't render pattern kTestPatternCustom\n");
    } else {
        loadImageFileFromPath(m_testPatternFiles[size_t(choice - kFirstFileTag)]);
    }
}

// The panel offers only the types that appkit::Image can read; the handler gets the first chosen
// file, or nullopt when the panel is cancelled or returns no files.
void MyController::getImageFileName(std::function<void(std::optional<std::string>)> handler) {
    appkit::OpenPanelOptions options;
    options.fileTypes = appkit::Image::readableTypes();
    appkit::ModalServices::shared().runOpenPanel(
        options, [handler = std::move(handler)](int response, const std::vector<std::string>& files) {
            if (response == appkit::OKButton && !files.empty()) {
                handler(files.front());
            } else {
                handler(std::nullopt);
            }
        });
}

// Shows an error and returns -1 when the file is missing or isn't an image; otherwise returns 0,
// even with no card open, in which case nothing is downloaded.
int MyController::loadImageFileFromPath(const std::string& path) {
    if (!fnd::fileExists(path)) {
        ShowFileError(*m_mainWindow, "File \"%s\" is missing", path);
        return -1;
    }
    const std::unique_ptr<MyImage> image = MyImage::initWithImage(appkit::Image::fromFile(path));
    if (!image) {
        ShowFileError(*m_mainWindow, "\"%s\" is not a valid graphics file", path);
        return -1;
    }
    if (m_bBoardOpen) {
        const appkit::Bitmap& bitmap = image->bitmapRep();
        const uint32_t width = uint32_t(bitmap.pixelsWide);
        const uint32_t height = uint32_t(bitmap.pixelsHigh);
        // Sized width * height * 4 bytes; a 1920 x 1080 picture takes 8294400 bytes.
        std::vector<uint8_t> buffer(size_t(width) * height * kBytesPerPixel);
        makeARGBFrameFromImage(*image, buffer.data());
        m_model->SetDownloadByDMA(true);
        // The lambda always reports success, because DownloadRGBPicture's result isn't used.
        CardCall([&] {
            m_model->DownloadRGBPicture(buffer.data(), width, height, width * kBytesPerPixel);
            return true;
        });
    }
    return 0;
}

// Fills the buffer row by row, four bytes per pixel; the buffer must hold pixelsWide * pixelsHigh
// * 4 bytes. A null buffer returns null and nothing is written.
uint8_t* MyController::makeARGBFrameFromImage(const MyImage& image, uint8_t* buffer) const {
    if (!buffer) return nullptr;
    const appkit::Bitmap& bitmap = image.bitmapRep();
    uint8_t* pixel = buffer;
    for (int y = 0; y < bitmap.pixelsHigh; ++y) {
        for (int x = 0; x < bitmap.pixelsWide; ++x, pixel += kBytesPerPixel) {
            // The getter's four outputs go to byte offsets 2, 1, 0 and 3 of the pixel's slot, so
            // the bytes are reordered as they are written.
            image.getDataAtPixel(x, y, &pixel[2], &pixel[1], &pixel[0], &pixel[3]);
        }
    }
    return buffer;
}

void MyController::referenceSourceSelect(appkit::Object& sender) {
    // Any sender that is neither a menu item nor a matrix selects Free Run.
    int source = 3;
    if (dynamic_cast<appkit::MenuItem*>(&sender) || dynamic_cast<appkit::Matrix*>(&sender)) {
        source = page::selectedTag(sender);
    }
    const auto board = MAVKBoardID(m_pBoardInfo->boardID);
    const uint32_t inputs = MAVKBoardGetNumVideoInputs(board) + MAVKBoardGetNumAnlgVideoInputs(board);
    // Counts SDI and analog inputs together. With two inputs and input 1 selected, Video Input
    // becomes source 2.
    if (source == 1 && inputs > 1 && m_currentBoardState.inputSelect == 1) source = 2;
    setDisplayReferenceSourceSelect(source);
    updateUI();
}

void MyController::setDisplayReferenceSourceSelect(int32_t source) {
    if (m_bBoardOpen) m_model->SetDisplayReferenceSource(MAVKReferenceSource(source));
}

void MyController::hTimingSelect(appkit::Object& sender) {
    setHTimingSelect(page::intValueOf(sender));
    updateUI();
}

void MyController::vTimingSelect(appkit::Object& sender) {
    setVTimingSelect(page::intValueOf(sender));
    updateUI();
}

// The stepper bounds these offsets to ±4096 horizontally and ±2048 vertically.
void MyController::setHTimingSelect(int32_t offset) {
    if (m_bBoardOpen) m_model->SetVideoHOffset(offset);
}

void MyController::setVTimingSelect(int32_t offset) {
    if (m_bBoardOpen) m_model->SetVideoVOffset(offset);
}
