// Alias records as the platform writes them into 'alis' data references,
// so that other programs reading a reference movie find the files it names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quicktime {

// The alias of the file at absolute path `target`, made for an alias kept in
// the file at `aliasFile`: the fixed part names the volume and the file and
// counts the folders between the two files (readers find the target from
// the alias's own folder with them), then come the target's absolute path
// ("Volume:folder:file", its volume the file system it lies on) and its
// POSIX path.
std::vector<uint8_t> FileAliasRecord(const std::string& target, const std::string& aliasFile);

}  // namespace quicktime
