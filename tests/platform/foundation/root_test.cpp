/*
 * Tests how platform paths map to host paths under the root. pathInRoot folds "." and "..", and
 * refuses any path that would leave the root by ".." or through a link. A link that stays inside
 * keeps its own name in the result. The file also checks the home folder, the nesting and removal
 * of test roots, and how rootDirectory is chosen from TARN_ROOT or HOME when no root is set.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "foundation/files.h"
#include "foundation/root.h"
#include "foundation/testroot.h"

namespace {

namespace fs = std::filesystem;

class Root : public ::testing::Test {
protected:
    fnd::ScopedTestRoot root;

    // Creates the parent folders under the root, then a link at that place whose target is taken
    // as given, relative or absolute.
    void link(const std::string& target, const std::string& at) {
        fs::create_directories(fs::path(root.path() + at).parent_path());
        ASSERT_EQ(::symlink(target.c_str(), (root.path() + at).c_str()), 0) << at;
    }
};

TEST_F(Root, PlatformPathsLiveUnderTheRoot) {
    EXPECT_EQ(fnd::rootDirectory(), root.path());
    const std::string r = root.path();
    struct Case {
        const char* platformPath;
        std::string hostPath;
    };
    // A trailing slash is dropped, "." and ".." are folded, a relative path starts at the top of
    // the root, and "/" and "" both give the root itself.
    const Case cases[] = {
        {"/Library/QuickTime", r + "/Library/QuickTime"},
        {"/System/Library/Extensions/", r + "/System/Library/Extensions"},
        {"/Applications/./Tarn TV.app", r + "/Applications/Tarn TV.app"},
        {"/Library/../Applications", r + "/Applications"},
        {"Library", r + "/Library"},
        {"/", r},
        {"", r},
    };
    for (const auto& c : cases) EXPECT_EQ(fnd::pathInRoot(c.platformPath), c.hostPath) << c.platformPath;
}

TEST_F(Root, DotDotCannotLeaveTheRoot) {
    // Each climbs past the top; "/a/b/../../../c" climbs three levels from a depth of two.
    for (const char* path : {"/..", "/../etc/passwd", "/Library/../../x", "..", "/a/b/../../../c"}) {
        EXPECT_FALSE(fnd::pathInRoot(path)) << path;
    }
}

TEST_F(Root, LinksCannotLeaveTheRoot) {
    const std::string outside = fs::temp_directory_path();
    link(outside, "/Library/Escape");                       // a folder outside
    // From /Library/Relative, three levels up is the root's parent.
    link("../../..", "/Library/Relative/Up");                // climbs out relatively
    link(outside + "/tarn-no-such-file", "/Library/Dangling");  // writing would create it outside
    link("Loop", "/Library/Loop");                           // points at itself
    for (const char* path : {"/Library/Escape", "/Library/Escape/x", "/Library/Relative/Up/x",
                             "/Library/Dangling", "/Library/Loop"}) {
        EXPECT_FALSE(fnd::pathInRoot(path)) << path;
    }
}

TEST_F(Root, LinksInsideTheRootAreKeptAsLinks) {
    fs::create_directories(root.path() + "/Library/Real");
    link("../Real", "/Library/Shortcut/Inside");
    EXPECT_EQ(fnd::pathInRoot("/Library/Shortcut/Inside/file"), root.path() + "/Library/Shortcut/Inside/file");
    link("Real", "/Library/Alias");
    EXPECT_EQ(fnd::pathInRoot("/Library/Alias"), root.path() + "/Library/Alias");
    bool isFolder = true;
    // The false argument stops fileExists from following the link, so it sees a link rather than
    // the folder behind it.
    EXPECT_TRUE(fnd::fileExists(*fnd::pathInRoot("/Library/Alias"), &isFolder, false));
    EXPECT_FALSE(isFolder);   // seen as the link itself
}

TEST_F(Root, HomeIsAFolderUnderTheRoot) {
    const std::string home = fnd::homeDirectory();
    EXPECT_EQ(home.rfind(root.path() + "/Users/", 0), 0u) << home;
    bool isFolder = false;
    EXPECT_TRUE(fnd::fileExists(home, &isFolder) && isFolder);
}

TEST(RootFolder, TestRootsAreFreshAndRemoved) {
    std::string first;
    {
        // The outer root gets a file, so the final check shows the root is removed together with
        // its contents.
        fnd::ScopedTestRoot a;
        first = a.path();
        ASSERT_TRUE(fnd::writeFileAtomically(a.path() + "/left.txt", "x"));
        {
            fnd::ScopedTestRoot b;
            EXPECT_NE(b.path(), a.path());
            EXPECT_EQ(fnd::rootDirectory(), b.path());
        }
        // Ending the inner root brings back the outer one as rootDirectory.
        EXPECT_EQ(fnd::rootDirectory(), first);
    }
    EXPECT_FALSE(fnd::fileExists(first));
}

// Sets or clears an environment variable for one scope.
class ScopedEnvironment {
public:
    // Saves any earlier value so the destructor can restore it; an empty value unsets the variable
    // instead of setting it empty.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value.empty()) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Kept as a pointer, so the name must outlive the object; here only string literals are
    // passed.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(RootFolder, ProgramsTakeTarnRootElseAFolderInHome) {
    fnd::ScopedTestRoot scratch;   // where the roots of this test go
    // Clearing the root makes rootDirectory choose anew from the environment; the saved root is
    // restored at the end.
    const std::string saved = fnd::setRootDirectory("");
    struct Case {
        std::string tarnRoot, home, expected;
    };
    const std::string s = scratch.path();
    // TARN_ROOT is folded ("given/../other/" gives "other"); without it the root is
    // .local/share/tarn/root under HOME. The fileExists check below shows the folder is created.
    const Case cases[] = {
        {s + "/given/root", s + "/home", s + "/given/root"},
        {s + "/given/../other/", s + "/home", s + "/other"},
        {"", s + "/home", s + "/home/.local/share/tarn/root"},
    };
    for (const auto& c : cases) {
        // Both variables are set for each case and restored when that pass ends.
        ScopedEnvironment tarnRoot("TARN_ROOT", c.tarnRoot);
        ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(fnd::rootDirectory(), c.expected) << c.tarnRoot;
        bool isFolder = false;
        EXPECT_TRUE(fnd::fileExists(c.expected, &isFolder) && isFolder) << c.tarnRoot;
    }
    fnd::setRootDirectory(saved);
}

}  // namespace
