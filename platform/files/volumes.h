// The volumes a disk test may write to, each with the folder its test files
// go into. The mount table gives them, or TARN_DISKTEST_FOLDERS (folders
// separated by ':') replaces it with folders of the user's choosing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

struct VolumeInfo {
    std::string mountPoint;
    // Where test files go: the mount point, or a writable folder on the same
    // file system; empty when there is none (the volume then counts as locked).
    std::string folder;
    std::string displayName;  // the mount point's last component, "/" for the root
    std::string fsType;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    bool local = true;
    bool locked = false;
    // Sizes given by whoever made the volume rather than asked of the file system.
    bool fixedSizes = false;
};

struct SpaceInfo {
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    bool readOnly = false;
};

// What the volume list asks of the file system; tests give their own.
struct VolumeProbe {
    std::function<bool(const std::string& path)> isFolder;
    std::function<std::optional<SpaceInfo>(const std::string& path)> space;
    // The process may create files in the folder.
    std::function<bool(const std::string& path)> writable;
    // The path lies on the file system mounted at the mount point.
    std::function<bool(const std::string& path, const std::string& mountPoint)> sameFileSystem;
    // $HOME, $TMPDIR, /var/tmp and /tmp, the folders tried after the mount point.
    std::vector<std::string> fallbackFolders;
};

VolumeProbe systemVolumeProbe();

// The mount point when files may be created there, else the first fallback
// folder on that file system that is writable; empty when none is.
std::string volumeFolder(const std::string& mountPoint, const VolumeProbe& probe);

// The volumes of a mount table's text: mount points that are folders, with
// their sizes, network flag, lock and folder.
std::vector<VolumeInfo> volumesFromMountInfo(std::string_view text, const VolumeProbe& probe);

// A volume that is a given folder, with given sizes (for tests), or with the
// sizes of the folder's file system when both are 0.
VolumeInfo folderVolume(const std::string& folder, uint64_t freeBytes = 0, uint64_t totalBytes = 0);

// The volumes of TARN_DISKTEST_FOLDERS when it is set, else of the mount
// table. False when the mount table cannot be read.
bool mountedVolumes(std::vector<VolumeInfo>* volumes);

// Fresh sizes and lock of a volume; a volume of fixed sizes stays as made.
void refreshVolume(VolumeInfo& volume);

// While one lives, mountedVolumes() answers these volumes (tests).
class ScopedVolumeList {
public:
    explicit ScopedVolumeList(std::vector<VolumeInfo> volumes);
    ~ScopedVolumeList();
    ScopedVolumeList(const ScopedVolumeList&) = delete;
    ScopedVolumeList& operator=(const ScopedVolumeList&) = delete;

private:
    std::optional<std::vector<VolumeInfo>> previous_;
};

}  // namespace files
