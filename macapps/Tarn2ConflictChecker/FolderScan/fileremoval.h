// The removal of everything a scan found, after asking once for the
// administrator's right: entries of the system's folders are removed under
// that right, entries of the user's home as the user, never with raised
// rights. Each entry is removed in-process from its folder opened anew below
// the root, after checking that its name is still one entry of that folder
// and still begins with its row's prefix; links are removed, never followed.
#pragma once

#include <string>
#include <vector>

#include "FolderScan/folderscan.h"

namespace folderscan {

struct RemovalOutcome {
    // False when no session could be made or the right was refused: then
    // nothing was removed.
    bool authorized = false;
    // The paths whose removal failed, in list order.
    std::vector<std::string> failed;
};

// Logs "Authorization failed myStatus = <status>" for a refused right and
// "Failed to remove file:" followed by the path for each failure.
RemovalOutcome deleteFiles(const std::vector<FoundPath>& paths);

}  // namespace folderscan
