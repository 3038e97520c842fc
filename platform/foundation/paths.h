// Path-string helpers with the old platform's meaning; they never touch the disk.
#pragma once

#include <string>

namespace fnd {

// "/a/b.c" -> "b.c"; "/a/b/" -> "b"; "/" -> "/".
std::string lastPathComponent(const std::string& path);

// "/a/b.tar.gz" -> "gz"; "" when the last component has no extension (a
// leading dot alone, as in ".profile", is not one).
std::string pathExtension(const std::string& path);

// "/a/b.tar.gz" -> "/a/b.tar"; "/a/b/" -> "/a/b" (trailing slashes go either way).
std::string deletingPathExtension(const std::string& path);

// Joins with exactly one "/" between the parts ("/a/" + "b" -> "/a/b").
std::string appendingPathComponent(const std::string& path, const std::string& component);

// "/a/b" + "tarn" -> "/a/b.tarn".
std::string appendingPathExtension(const std::string& path, const std::string& extension);

}  // namespace fnd
