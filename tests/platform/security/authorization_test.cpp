/*
 * Covers the authorization sessions. A scripted authorizer, while it lives, stands in for the
 * process one and decides by its set answer whether a session is made and the admin right granted,
 * recording each request; the process authorizer grants only over folders it could change.
 * Platform paths such as /Library/... resolve inside the fixture's scratch root, so files made
 * with makeFile are what the folders opened by platform path see.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/testroot.h"
#include "security/authorization.h"

namespace fs = std::filesystem;
using namespace security;

class AuthorizationTest : public ::testing::Test {
protected:
    fnd::ScopedTestRoot root;
    // platformPath must start with '/'; dropping it makes operator/ append rather than replace, so
    // "/Library/X" becomes root/Library/X.
    fs::path inRoot(const std::string& platformPath) const { return fs::path(root.path()) / platformPath.substr(1); }
    void makeFile(const std::string& platformPath) {
        fs::create_directories(inRoot(platformPath).parent_path());
        std::ofstream(inRoot(platformPath)) << "x";
    }
    RightsRequest adminRequest(std::vector<std::string> folders = {}) const {
        return {kAuthorizationRightAdmin, kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights |
                                              kAuthorizationFlagPreAuthorize,
                std::move(folders)};
    }
};

TEST_F(AuthorizationTest, ScriptedAnswersDecideSessionsAndRights) {
    makeFile("/Library/QuickTime/Blackmagic.component");
    const auto folder = ConfinedFolder::open("/Library/QuickTime");
    ASSERT_TRUE(folder);

    // With Fail no session is made at all, and the status says why.
    ScriptedAuthorizer authorizer(ScriptedAuthorizer::Answer::Fail);
    OSStatus status = 0;
    EXPECT_EQ(Authorization::create(&status), nullptr);
    EXPECT_EQ(status, errAuthorizationInternal);

    // With Refuse a session exists but its rights requests are denied.
    authorizer.setAnswer(ScriptedAuthorizer::Answer::Refuse);
    auto session = Authorization::create(&status);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(status, errAuthorizationSuccess);
    EXPECT_EQ(session->copyRights(adminRequest({"/Library/QuickTime"})), errAuthorizationDenied);
    EXPECT_FALSE(session->hasRight(kAuthorizationRightAdmin));
    // Without the right nothing is removed.
    EXPECT_EQ(session->removeWithPrivileges(*folder, "Blackmagic.component"), errAuthorizationDenied);
    EXPECT_TRUE(fs::exists(inRoot("/Library/QuickTime/Blackmagic.component")));

    // The answer changed on the authorizer applies to the session already made.
    authorizer.setAnswer(ScriptedAuthorizer::Answer::Grant);
    EXPECT_EQ(session->copyRights(adminRequest({"/Library/QuickTime"})), errAuthorizationSuccess);
    EXPECT_TRUE(session->hasRight(kAuthorizationRightAdmin));
    EXPECT_EQ(session->removeWithPrivileges(*folder, "Blackmagic.component"), errAuthorizationSuccess);
    EXPECT_FALSE(fs::exists(inRoot("/Library/QuickTime/Blackmagic.component")));
    // Holding the right does not let a name climb out of the folder; this fails as a tool failure,
    // not as a denial.
    EXPECT_EQ(session->removeWithPrivileges(*folder, ".."), errAuthorizationToolExecuteFailure);

    ASSERT_EQ(authorizer.requests().size(), 2u);
    EXPECT_EQ(authorizer.requests()[0].right, "system.privilege.admin");
    // The interaction-allowed, extend-rights and pre-authorize flags are expected to be recorded
    // as 0x13.
    EXPECT_EQ(authorizer.requests()[0].flags, 0x13u);
    EXPECT_EQ(authorizer.requests()[0].folders, (std::vector<std::string>{"/Library/QuickTime"}));
    EXPECT_EQ(authorizer.sessionsCreated(), 1);
}

TEST_F(AuthorizationTest, ScriptedAuthorizerStandsInOnlyWhileItLives) {
    // Whatever shared() returns before any scripted authorizer exists is the process one.
    Authorizer* process = &Authorizer::shared();
    {
        ScriptedAuthorizer authorizer;
        EXPECT_EQ(&Authorizer::shared(), &authorizer);
    }
    EXPECT_EQ(&Authorizer::shared(), process);
}

TEST_F(AuthorizationTest, ProcessGrantsOnlyWhatItCouldChange) {
    ProcessAuthorizer authorizer;
    makeFile("/Library/StartupItems/Deck Control");
    makeFile("/Library/Receipts/Blackmagic.pkg");
    // Linked is a link to Receipts, which is itself writable.
    fs::create_directory_symlink(inRoot("/Library/Receipts"), inRoot("/Library/Linked"));

    EXPECT_EQ(authorizer.createSession(), errAuthorizationSuccess);
    EXPECT_EQ(authorizer.copyRights(adminRequest({"/Library/StartupItems", "/Library/Receipts"})),
              errAuthorizationSuccess);
    // A request naming no folders is granted.
    EXPECT_EQ(authorizer.copyRights(adminRequest()), errAuthorizationSuccess);
    // One missing folder denies the whole request.
    EXPECT_EQ(authorizer.copyRights(adminRequest({"/Library/StartupItems", "/Library/Missing"})),
              errAuthorizationDenied);
    // A folder reached through a link is denied even though its target could be changed.
    EXPECT_EQ(authorizer.copyRights(adminRequest({"/Library/Linked"})), errAuthorizationDenied);

    // A folder this process may not change (an administrator may change anything).
    if (::geteuid() != 0) {
        fs::permissions(inRoot("/Library/Receipts"), fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_EQ(authorizer.copyRights(adminRequest({"/Library/Receipts"})), errAuthorizationDenied);
        // Write access is given back so the scratch root can be removed.
        fs::permissions(inRoot("/Library/Receipts"), fs::perms::owner_write, fs::perm_options::add);
    }
}
