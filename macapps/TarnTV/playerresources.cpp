#include "TarnTV/playerresources.h"

#include <cstdlib>

#include "appkit/image.h"

std::string BlankMoviePath() {
    const char* resources = std::getenv("TARN_RESOURCES");
    const std::string dir = resources && *resources ? resources : TARN_TV_BUILT_RESOURCES_DIR;
    return dir + "/TarnTV/Untitled.mov";
}

std::string HelpTextPath() { return appkit::resourceDirectory() + "/TarnTV/TarnTV_Help.rtf"; }
