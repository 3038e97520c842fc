// The authorization services that stand in for the platform's: before it
// removes entries of the system's folders a program asks for the
// administrator right, and whoever decides (the process, or a test) grants,
// refuses or fails. Nothing is run with raised rights and no tool or shell
// is started: a granted removal runs in this process, confined below the
// root folder (confinedfolder.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"
#include "security/confinedfolder.h"

namespace security {

enum : OSStatus {
    errAuthorizationSuccess = 0,
    errAuthorizationDenied = -60005,
    errAuthorizationCanceled = -60006,
    errAuthorizationInternal = -60008,
    errAuthorizationToolExecuteFailure = -60031,
};

using AuthorizationFlags = uint32_t;
enum : AuthorizationFlags {
    kAuthorizationFlagDefaults = 0,
    kAuthorizationFlagInteractionAllowed = 1u << 0,
    kAuthorizationFlagExtendRights = 1u << 1,
    kAuthorizationFlagPartialRights = 1u << 2,
    kAuthorizationFlagDestroyRights = 1u << 3,
    kAuthorizationFlagPreAuthorize = 1u << 4,
};

inline constexpr char kAuthorizationRightAdmin[] = "system.privilege.admin";

// One right asked for, with the folders (old-platform paths) whose entries
// will be removed under it.
struct RightsRequest {
    std::string right;
    AuthorizationFlags flags = kAuthorizationFlagDefaults;
    std::vector<std::string> folders;
};

// Decides whether sessions can be made and rights granted.
class Authorizer {
public:
    virtual ~Authorizer() = default;
    // errAuthorizationSuccess, or why no session can be made.
    virtual OSStatus createSession() = 0;
    // errAuthorizationSuccess grants the right; anything else refuses it.
    virtual OSStatus copyRights(const RightsRequest& request) = 0;

    // The process's authorizer unless a test put another in.
    static Authorizer& shared();
    // Null puts the process's back; answers the one replaced.
    static Authorizer* setShared(Authorizer* authorizer);
};

// The programs' authorizer. A session can always be made; a right is
// granted only when this process may change every folder named, since
// nothing here can raise the process's rights.
class ProcessAuthorizer : public Authorizer {
public:
    OSStatus createSession() override { return errAuthorizationSuccess; }
    OSStatus copyRights(const RightsRequest& request) override;
};

// One session, made through the shared authorizer and freed when it goes.
class Authorization {
public:
    // Null, with the reason in *status, when no session can be made.
    static std::unique_ptr<Authorization> create(OSStatus* status);

    // Asks for the right; a granted right stays with the session.
    OSStatus copyRights(const RightsRequest& request);
    bool hasRight(std::string_view right) const;

    // The administrator's removal of one entry of the folder (with its
    // contents): errAuthorizationDenied without the right,
    // errAuthorizationToolExecuteFailure when the removal fails.
    OSStatus removeWithPrivileges(const ConfinedFolder& folder, const std::string& name) const;

private:
    Authorization() = default;
    std::vector<std::string> granted_;
};

// A test's authorizer: answers as told and remembers every request. It puts
// itself in as the shared authorizer, and the previous one back when it goes.
class ScriptedAuthorizer : public Authorizer {
public:
    enum class Answer { Grant, Refuse, Fail };

    explicit ScriptedAuthorizer(Answer answer = Answer::Grant);
    ~ScriptedAuthorizer() override;
    ScriptedAuthorizer(const ScriptedAuthorizer&) = delete;
    ScriptedAuthorizer& operator=(const ScriptedAuthorizer&) = delete;

    void setAnswer(Answer answer) { answer_ = answer; }
    // Fail: no session (errAuthorizationInternal).
    OSStatus createSession() override;
    // Refuse: errAuthorizationDenied.
    OSStatus copyRights(const RightsRequest& request) override;

    int sessionsCreated() const { return sessions_; }
    const std::vector<RightsRequest>& requests() const { return requests_; }

private:
    Answer answer_;
    int sessions_ = 0;
    std::vector<RightsRequest> requests_;
    Authorizer* previous_;
};

}  // namespace security
