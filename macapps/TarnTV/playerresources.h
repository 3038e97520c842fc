// Where the player finds its resources: the help text among the programs'
// resources, and the blank movie that the build makes beside them.
#pragma once

#include <string>

// The blank movie "Untitled" of type "mov": under TARN_RESOURCES when set,
// else in the build's own resources folder, where the build writes it.
std::string BlankMoviePath();
// The help text "TarnTV_Help" of type "rtf".
std::string HelpTextPath();
