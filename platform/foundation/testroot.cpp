/*
 * Makes a fresh temporary folder, puts it in place as the process root and rebuilds the standard
 * defaults' domain. The destructor restores the previous root, rebuilds the defaults again and
 * deletes the folder.
 */
#include "foundation/testroot.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "foundation/root.h"
#include "foundation/userdefaults.h"

namespace fnd {

ScopedTestRoot::ScopedTestRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-root-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the new folder's path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary root folder");
    path_ = pattern;
    previous_ = setRootDirectory(path_);
    UserDefaults::resetStandard();
}

ScopedTestRoot::~ScopedTestRoot() {
    setRootDirectory(previous_);
    UserDefaults::resetStandard();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace fnd
