// The control panel's one-button alerts, hung from the main window.
#pragma once

#include <string>

#include "appkit/window.h"

// A titled alert ("Error:", "Note:") with the text and an OK button.
void ShowAlert(appkit::Window& window, const std::string& title, const std::string& text);
// "Error:" with the format's %s filled by the file's name.
void ShowFileError(appkit::Window& window, const char* format, const std::string& path);
