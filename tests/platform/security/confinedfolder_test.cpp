/*
 * Checks ConfinedFolder, which opens a folder by platform path under the scratch root and lists or
 * removes its direct entries. The cases cover a one-level listing in byte order, refusing a folder
 * reached through a link or a path leaving the root, removing whole trees, removing links without
 * following them, and refusing names that are not a single entry. OutsideFolder gives a place
 * beyond the root whose contents must survive every removal.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "foundation/testroot.h"
#include "security/confinedfolder.h"
#include "support/outsidefolder.h"

namespace fs = std::filesystem;
using security::ConfinedFolder;

namespace {

// Makes the parent folders first, so any depth of path can be given.
void makeFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "contents";
}

}  // namespace

class ConfinedFolderTest : public ::testing::Test {
protected:
    fnd::ScopedTestRoot root;
    testsupport::OutsideFolder outside;
    fs::path inRoot(const std::string& platformPath) const { return fs::path(root.path()) / platformPath.substr(1); }
};

TEST_F(ConfinedFolderTest, ListsOneLevelSortedByByteOrder) {
    for (const char* name : {"b.kext", "B.kext", "a", "Z file"}) makeFile(inRoot("/System/Library/Extensions") / name);
    fs::create_directories(inRoot("/System/Library/Extensions/a folder/deeper"));
    const auto folder = ConfinedFolder::open("/System/Library/Extensions");
    ASSERT_TRUE(folder);
    // Byte order puts capitals before small letters, and "a" before "a folder"; the folder is
    // listed, but nothing inside it is.
    EXPECT_EQ(folder->entryNames(), (std::vector<std::string>{"B.kext", "Z file", "a", "a folder", "b.kext"}));
    EXPECT_TRUE(folder->isWritable());
}

TEST_F(ConfinedFolderTest, OpensNothingThroughALinkOrAboveTheRoot) {
    makeFile(outside.path() / "Extensions" / "DeckLink.kext");
    fs::create_directories(inRoot("/System"));
    // /System/Library is a link to the outside folder, so its Extensions is reached through a
    // link.
    fs::create_directory_symlink(outside.path(), inRoot("/System/Library"));
    fs::create_directories(inRoot("/Library"));
    fs::create_directory_symlink(outside.path() / "Extensions", inRoot("/Library/QuickTime"));

    struct Case {
        const char* path;
        int error;
    };
    const Case cases[] = {
        {"/System/Library/Extensions", ENOTDIR},  // a link on the way
        {"/Library/QuickTime", ENOTDIR},          // the folder itself is a link
        {"/Library/../../etc", EINVAL},
        {"/Library/Receipts", ENOENT},
    };
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_FALSE(ConfinedFolder::open(c.path, &error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    // The root folder itself opens.
    EXPECT_TRUE(ConfinedFolder::open("/"));
}

TEST_F(ConfinedFolderTest, RemovesFilesAndFoldersWithTheirContents) {
    const fs::path startup = inRoot("/Library/StartupItems");
    // A plain file, a folder tree three levels deep, and a sibling that must remain.
    makeFile(startup / "Deck Control");
    makeFile(startup / "Blackmagic Startup" / "Resources" / "English.lproj" / "Localizable.strings");
    makeFile(startup / "Blackmagic Startup" / "StartupParameters.plist");
    makeFile(startup / "Other");
    const auto folder = ConfinedFolder::open("/Library/StartupItems");
    ASSERT_TRUE(folder);

    EXPECT_EQ(folder->removeEntry("Deck Control"), 0);
    EXPECT_EQ(folder->removeEntry("Blackmagic Startup"), 0);
    EXPECT_EQ(folder->entryNames(), (std::vector<std::string>{"Other"}));
    // Something already gone is removed as far as anyone can tell.
    EXPECT_EQ(folder->removeEntry("Deck Control"), 0);
}

TEST_F(ConfinedFolderTest, LinksAreRemovedAsThemselvesNeverFollowed) {
    makeFile(outside.path() / "precious" / "file");
    makeFile(outside.path() / "single");
    const fs::path receipts = inRoot("/Library/Receipts");
    fs::create_directories(receipts / "Blackmagic.pkg");
    // A link inside a folder being removed; removing the folder must delete this link and not walk
    // into what it points to.
    fs::create_directory_symlink(outside.path() / "precious", receipts / "Blackmagic.pkg" / "inner link");
    fs::create_directory_symlink(outside.path() / "precious", receipts / "Blackmagic Link");
    // A link to a file as well as links to a folder.
    fs::create_symlink(outside.path() / "single", receipts / "Blackmagic File Link");
    const auto folder = ConfinedFolder::open("/Library/Receipts");
    ASSERT_TRUE(folder);

    for (const char* name : {"Blackmagic.pkg", "Blackmagic Link", "Blackmagic File Link"})
        EXPECT_EQ(folder->removeEntry(name), 0) << name;
    EXPECT_TRUE(folder->entryNames().empty());
    // The links' targets outside the root survive.
    EXPECT_TRUE(fs::exists(outside.path() / "precious" / "file"));
    EXPECT_TRUE(fs::exists(outside.path() / "single"));
}

TEST_F(ConfinedFolderTest, RefusesNamesThatAreNotOneEntry) {
    makeFile(inRoot("/Library/QuickTime/Blackmagic.component"));
    makeFile(inRoot("/Library/Keep/file"));
    const auto folder = ConfinedFolder::open("/Library/QuickTime");
    ASSERT_TRUE(folder);
    // The empty name, ".", "..", a name with a slash and one with a trailing slash each fail with
    // EINVAL before anything is removed.
    for (const char* name : {"", ".", "..", "../Keep", "Blackmagic.component/"})
        EXPECT_EQ(folder->removeEntry(name), EINVAL) << name;
    // Neither the folder's entry nor the sibling reached by "../Keep" was touched.
    EXPECT_TRUE(fs::exists(inRoot("/Library/Keep/file")));
    EXPECT_TRUE(fs::exists(inRoot("/Library/QuickTime/Blackmagic.component")));
}
