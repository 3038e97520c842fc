// One volume that can hold the disk test's files: its name, its folder (the
// path test files go into), its sizes, and whether it is local and locked.
#pragma once

#include <cstdint>
#include <string>

#include "files/filemanager.h"

class Volume {
public:
    // A volume made from a ref that names no known volume keeps only the ref.
    explicit Volume(const FSRef& ref);
    // A folder volume with given free and total bytes.
    static Volume folder(const std::string& path, uint64_t freeBytes, uint64_t totalBytes);

    // Fresh name, path and sizes.
    OSErr getVInfo();

    const std::string& displayName() const { return _displayName; }
    const std::string& path() const { return _path; }
    uint64_t freeBytes() const { return _freeBytes; }
    uint64_t totalBytes() const { return _totalBytes; }
    bool isLocal() const { return _bLocal; }
    bool isLocked() const { return _bLocked; }
    int16_t fsVolumeRefNum() const { return _fsVolRefNum; }

private:
    FSRef _fsRef;
    int16_t _fsVolRefNum = 0;
    std::string _displayName;
    std::string _path;
    uint64_t _freeBytes = 0;
    uint64_t _totalBytes = 0;
    bool _bLocal = false;
    bool _bLocked = false;
};
