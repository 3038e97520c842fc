#include "TarnTV/playerresources.h"

#include <filesystem>

#include "appkit/image.h"

// The build writes the blank movie among the player's resources; a test,
// with no resources of its own, finds it where the build wrote it.
std::string BlankMoviePath() {
    const std::string path = appkit::resourceDirectory() + "/TarnTV/Untitled.mov";
    std::error_code ec;
    return std::filesystem::exists(path, ec) ? path : TARN_TV_BUILT_RESOURCES_DIR "/TarnTV/Untitled.mov";
}

std::string HelpTextPath() { return appkit::resourceDirectory() + "/TarnTV/TarnTV_Help.rtf"; }
