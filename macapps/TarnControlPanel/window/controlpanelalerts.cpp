/*
 * Shows one-button sheet alerts on a window; the file-error alert names only the file's last path
 * component, not its full path.
 */
#include "TarnControlPanel/window/controlpanelalerts.h"

#include "appkit/modalservices.h"
#include "foundation/log.h"
#include "foundation/paths.h"

void ShowAlert(appkit::Window& window, const std::string& title, const std::string& text) {
    appkit::ModalServices::shared().beginAlertSheet(window, appkit::Alert{title, text, {"OK"}}, {});
}

void ShowFileError(appkit::Window& window, const char* format, const std::string& path) {
    // `format` must contain exactly one %s, which receives the file name.
    ShowAlert(window, "Error:", fnd::format(format, fnd::lastPathComponent(path).c_str()));
}
