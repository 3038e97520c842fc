/*
 * Routes authorization through one shared Authorizer: the process's own, unless a test installs
 * another with setShared. An Authorization asks that authorizer for a session and then for rights,
 * and keeps each granted right once. A removal goes ahead only while the admin right is held.
 * ProcessAuthorizer grants a right only when every named folder opens below the root and is
 * writable.
 */
#include "security/authorization.h"

#include <algorithm>
#include <utility>

namespace security {
namespace {

Authorizer* g_authorizer = nullptr;

ProcessAuthorizer& processAuthorizer() {
    static ProcessAuthorizer authorizer;
    return authorizer;
}

}  // namespace

// A null override means the function-local static is used; it is built on first use.
Authorizer& Authorizer::shared() { return g_authorizer ? *g_authorizer : processAuthorizer(); }

Authorizer* Authorizer::setShared(Authorizer* authorizer) { return std::exchange(g_authorizer, authorizer); }

OSStatus ProcessAuthorizer::copyRights(const RightsRequest& request) {
    // An empty folder list grants, since all_of over no elements is true. Any folder that fails to
    // open refuses the whole request.
    const bool writable = std::all_of(request.folders.begin(), request.folders.end(), [](const std::string& path) {
        const auto folder = ConfinedFolder::open(path);
        return folder && folder->isWritable();
    });
    return writable ? errAuthorizationSuccess : errAuthorizationDenied;
}

std::unique_ptr<Authorization> Authorization::create(OSStatus* status) {
    const OSStatus created = Authorizer::shared().createSession();
    if (status) *status = created;
    if (created != errAuthorizationSuccess) return nullptr;
    return std::unique_ptr<Authorization>(new Authorization());
}

OSStatus Authorization::copyRights(const RightsRequest& request) {
    const OSStatus status = Authorizer::shared().copyRights(request);
    // A refused request leaves earlier grants in place, and a right granted again is stored only
    // once.
    if (status == errAuthorizationSuccess && !hasRight(request.right)) granted_.push_back(request.right);
    return status;
}

bool Authorization::hasRight(std::string_view right) const {
    return std::find(granted_.begin(), granted_.end(), right) != granted_.end();
}

OSStatus Authorization::removeWithPrivileges(const ConfinedFolder& folder, const std::string& name) const {
    if (!hasRight(kAuthorizationRightAdmin)) return errAuthorizationDenied;
    return folder.removeEntry(name) == 0 ? errAuthorizationSuccess : errAuthorizationToolExecuteFailure;
}

// Installs itself while being constructed, so nested instances must go in reverse order for each
// to restore the one it replaced.
ScriptedAuthorizer::ScriptedAuthorizer(Answer answer) : answer_(answer), previous_(setShared(this)) {}

ScriptedAuthorizer::~ScriptedAuthorizer() { setShared(previous_); }

OSStatus ScriptedAuthorizer::createSession() {
    if (answer_ == Answer::Fail) return errAuthorizationInternal;
    ++sessions_;
    return errAuthorizationSuccess;
}

OSStatus ScriptedAuthorizer::copyRights(const RightsRequest& request) {
    requests_.push_back(request);
    // Fail only refuses sessions; here every answer but Refuse grants, and each request is
    // recorded first.
    return answer_ == Answer::Refuse ? errAuthorizationDenied : errAuthorizationSuccess;
}

}  // namespace security
