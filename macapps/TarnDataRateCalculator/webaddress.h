// Opening the maker's web site in the user's browser: only web addresses, and
// through the desktop's opener started directly, never through a shell.
#pragma once

#include <string>

// An http or https address with something after the scheme and no blanks or
// control characters in it.
bool isWebAddress(const std::string& address);

// Starts the desktop's opener on a web address; false for anything else or
// when the opener cannot be started.
bool openWebAddress(const std::string& address);
