// A fresh temporary root folder for one test: made at construction, put in
// place as the process's root (with fresh standard user defaults), and
// removed with everything in it at destruction, restoring the previous root.
#pragma once

#include <string>

namespace fnd {

class ScopedTestRoot {
public:
    ScopedTestRoot();
    ~ScopedTestRoot();
    ScopedTestRoot(const ScopedTestRoot&) = delete;
    ScopedTestRoot& operator=(const ScopedTestRoot&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

}  // namespace fnd
