// The root folder that stands for the old platform's file-system root: every
// absolute path the system names (/Library/..., /Applications,
// /System/Library/..., the user's home) lives under it, so nothing here ever
// touches the real /Library.
#pragma once

#include <optional>
#include <string>

namespace fnd {

// The root as a host path: TARN_ROOT when set, else
// $HOME/.local/share/tarn/root (created when missing). Tests put a fresh
// temporary root in place with ScopedTestRoot (testroot.h).
std::string rootDirectory();

// The user's home folder under the root ("<root>/Users/<login name>"), created
// when missing.
std::string homeDirectory();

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
