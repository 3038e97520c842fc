#include "FolderScan/fileremoval.h"

#include <algorithm>
#include <cerrno>

#include "foundation/log.h"
#include "security/authorization.h"
#include "security/confinedfolder.h"

namespace folderscan {
namespace {

// The system's folders the removal will change, each once.
std::vector<std::string> privilegedFolders(const std::vector<FoundPath>& paths) {
    std::vector<std::string> folders;
    for (const FoundPath& found : paths) {
        if (found.base != FolderBase::System) continue;
        // A linear search keeps first-seen order and drops repeats, so three System paths in one
        // folder name that folder once.
        if (std::find(folders.begin(), folders.end(), found.folder) == folders.end()) folders.push_back(found.folder);
    }
    return folders;
}

bool removeOne(const security::Authorization& authorization, const FoundPath& found) {
    // A name with more than one component, or one no longer starting with its row's prefix, counts
    // as a failure and is not removed.
    if (!security::isSingleComponent(found.name) || !hasPrefix(found.name, found.prefix)) return false;
    int error = 0;
    const auto folder = security::ConfinedFolder::open(found.folder, &error);
    // A folder that has gone took the entry with it.
    if (!folder) return error == ENOENT;
    if (found.base == FolderBase::Home) return folder->removeEntry(found.name) == 0;
    return authorization.removeWithPrivileges(*folder, found.name) == security::errAuthorizationSuccess;
}

}  // namespace

RemovalOutcome deleteFiles(const std::vector<FoundPath>& paths) {
    RemovalOutcome outcome;
    OSStatus status = security::errAuthorizationSuccess;
    const auto authorization = security::Authorization::create(&status);
    if (!authorization) return outcome;

    const security::AuthorizationFlags flags = security::kAuthorizationFlagInteractionAllowed |
                                               security::kAuthorizationFlagExtendRights |
                                               security::kAuthorizationFlagPreAuthorize;
    // Interaction is allowed, so the user may be prompted here before any removal begins.
    status = authorization->copyRights({security::kAuthorizationRightAdmin, flags, privilegedFolders(paths)});
    if (status != security::errAuthorizationSuccess) {
        fnd::log(fnd::format("Authorization failed myStatus = %0x\n", static_cast<unsigned>(status)));
        return outcome;
    }
    outcome.authorized = true;

    for (const FoundPath& found : paths) {
        // A failure does not stop the loop; later paths are still tried.
        if (removeOne(*authorization, found)) continue;
        fnd::log("Failed to remove file:\n");
        fnd::log(found.path());
        outcome.failed.push_back(found.path());
    }
    return outcome;
}

}  // namespace folderscan
