/*
 * Runs the application's lifecycle around its documents. The constructor registers the movie
 * document type and the prompt-for-save default. Before launch finishes, it starts the media
 * layer, observes the rotate-windows notification and creates the shared output client. When the
 * interface arrives, it fills the help text, sets the preference checkbox and hands the output
 * menus to the client. After launch it makes sure some window is on screen. The preference is kept
 * in m_defaultPromptForSave: it is read from the user defaults at launch and written back when the
 * checkbox changes.
 */
#include "TarnTV/mydocumentcontroller.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "TarnTV/myplayer.h"
#include "TarnTV/myvideoout.h"
#include "TarnTV/playerresources.h"
#include "appkit/application.h"
#include "appkit/notificationcenter.h"
#include "componentsupport/runtime/muxerinterface.h"
#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "quicktime/play/movieplayback.h"

namespace tarntv {

MyDocumentController::MyDocumentController()
    : appkit::DocumentController({{"QuickTime Movie", {"mov", "qt"}}}, [] { return std::make_unique<MyPlayer>(); }) {
    // The registered 1 applies only while the user has never stored the key. The member matches it
    // until launch reads the stored value.
    fnd::UserDefaults::standard().registerDefaults({{kPromptForSaveKey, plist::Value(int64_t(1))}});
    m_defaultPromptForSave = 1;
}

// The observer's callback captures this, so it is removed here as well as at terminate.
MyDocumentController::~MyDocumentController() { appkit::NotificationCenter::defaultCenter().removeObserver(this); }

void MyDocumentController::applicationWillFinishLaunching() {
    EnterMovies();
    m_defaultPromptForSave = int(fnd::UserDefaults::standard().integerForKey(kPromptForSaveKey));
    appkit::NotificationCenter::defaultCenter().addObserver(this, kRotateWindowsNotification, nullptr,
                                                            [this](const appkit::Notification&) { rotateWindows(); });
    // The card is reached through the Muxer, registered only when there is one.
    namespace mux = QYX::Mux::Brisa;
    ComponentDescription muxer{mux::kMuxerComponentType, mux::kMuxerComponentSubType,
                               mux::kMuxerComponentManufacturer, 0, 0};
    // The final argument is true only when a Muxer component is registered. The client is created
    // either way, so videoOut() is non-null from here on.
    m_videoOut = std::make_unique<MyVideoOut>('vout', 'TarX', 'ZebV', FindNextComponent(nullptr, &muxer) != nullptr);
}

void MyDocumentController::awakeFromNib() {
    // Failing to read the help only logs; the text view keeps whatever it held.
    if (m_helpText && !m_helpText->readRTFFromFile(HelpTextPath()))
        fnd::log("TarnTV: no help text at " + HelpTextPath());
    if (m_prefPromptForSaveButton) m_prefPromptForSaveButton->setIntValue(m_defaultPromptForSave);
    appkit::Menu* main = appkit::Application::mainMenu();
    if (!m_videoOut || !main) return;
    // Only items that exist and have a submenu get the client as their delegate; the others are
    // skipped.
    for (const char* title : {"VideoOut", "Display"})
        if (appkit::MenuItem* item = main->itemWithTitle(title); item && item->submenu())
            item->submenu()->setDelegate(m_videoOut.get());
}

void MyDocumentController::applicationDidFinishLaunching() {
    // The weak_ptr watches m_lifetime, which dies with the controller. If the controller is gone
    // by the time this posted work runs, expired() is true and the work returns without touching
    // this.
    appkit::Application::post([this, alive = std::weak_ptr<int>(m_lifetime)] {
        if (alive.expired()) return;
        afterRefusalsAnswered([this, alive] {
            // If documents are already open, for example files given at launch, nothing more is
            // done.
            if (alive.expired() || !documents().empty()) return;
            // When the panel ends with no document, because the user cancelled or the file failed
            // to open, the blank movie is made. If even that fails, the player quits.
            openDocument([this] {
                // Without even the blank movie no window could offer a way out.
                if (documents().empty() && !applicationOpenUntitledFile())
                    afterRefusalsAnswered([] { appkit::Application::terminate(); });
            });
        });
    });
}

bool MyDocumentController::applicationOpenUntitledFile() {
    // Passing true shows the document. A null result means it could not be made.
    return openUntitledDocumentOfType(defaultType(), true) != nullptr;
}

void MyDocumentController::applicationWillTerminate() {
    fnd::UserDefaults::standard().synchronize();
    appkit::NotificationCenter::defaultCenter().removeObserver(this);
}

bool MyDocumentController::validateMenuItem(appkit::MenuItem& item) {
    constexpr std::string_view kDocumentActions[] = {"saveDocument:", "saveDocumentAs:", "revertDocumentToSaved:"};
    // Save, Save As and Revert need a current document. Every other item is enabled unless its tag
    // is kDisabledItem.
    if (std::find(std::begin(kDocumentActions), std::end(kDocumentActions), item.actionName()) !=
        std::end(kDocumentActions))
        return currentDocument() != nullptr;
    return item.tag() != kDisabledItem;
}

void MyDocumentController::rotateWindows() {
    const std::vector<appkit::Document*> list = documents();
    // With zero or one document there is nothing to rotate to.
    if (list.size() < 2) return;
    const auto current = std::find(list.begin(), list.end(), currentDocument());
    if (current == list.end()) return;
    // The order wraps around. With three documents and the second current, the third comes to the
    // front; with the third current, the first does.
    auto* next = dynamic_cast<MyPlayer*>(*(current + 1 == list.end() ? list.begin() : current + 1));
    // A document that is not a MyPlayer, or has no window, is left where it is.
    if (next && next->window()) next->window()->makeKeyAndOrderFront();
}

void MyDocumentController::doPromptForSaveButton() {
    if (!m_prefPromptForSaveButton) return;
    // The checkbox value is stored as given, and promptForSaveOnMarkInOut treats any nonzero value
    // as on.
    m_defaultPromptForSave = m_prefPromptForSaveButton->intValue();
    fnd::UserDefaults::standard().setInteger(kPromptForSaveKey, m_defaultPromptForSave);
}

}  // namespace tarntv
