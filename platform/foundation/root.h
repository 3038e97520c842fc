// The root folder that stands for the old platform's file-system root: every
// absolute path the system names (/Library/..., /Applications,
// /System/Library/..., the user's home) lives under it, so nothing here ever
// touches the real /Library.
#pragma once

#include <optional>
#include <string>

#include "foundation/files.h"

namespace fnd {

// The root as a host path: TARN_ROOT when set, else
// $HOME/.local/share/tarn/root (created when missing). Tests put a fresh
// temporary root in place with ScopedTestRoot (testroot.h).
std::string rootDirectory();

// The root checked once as a program starts, and made when missing. One
// that cannot be made or is not a folder is reported, naming TARN_ROOT and
// the reason, and answers false: the program stops, since nothing it did
// would be kept. One that can be read but not written is reported, and the
// program goes on with what it reads.
bool checkRootAtStart();

// The user's home folder under the root ("<root>/Users/<login name>"), created
// when missing; homePlatformPath() is the same folder as the old platform
// names it ("/Users/<login name>").
std::string homeDirectory();
std::string homePlatformPath();

// A folder of the old platform's file system opened below the root, one path
// component at a time and never through a symbolic link, so that whatever is
// read, written or removed in it lies inside the root however the tree
// changes meanwhile. The root itself is the user's setting and may be
// reached through a link. With create, missing folders are made on the way.
// An invalid descriptor, with the errno value in *error, when a component is
// missing (and not made), not a folder, a link, or the path climbs with "..".
FileDescriptor openFolderBelowRoot(const std::string& platformPath, bool create, int* error = nullptr);

// The host path of an old-platform absolute path ("/Library/QuickTime" ->
// "<root>/Library/QuickTime"). nullopt when the path would leave the root
// through ".." or through a symbolic link anywhere on it, the last component
// included. The answer is the path itself, links unresolved, so a link inside
// the root is still seen (and removed) as a link.
std::optional<std::string> pathInRoot(const std::string& platformPath);

// Replaces the root for this process (empty restores the environment's) and
// answers the replacement it undoes. Only ScopedTestRoot should need this.
std::string setRootDirectory(const std::string& hostPath);

}  // namespace fnd
