/*
 * Builds the list of volumes a disk test may use from one of three sources, taken in order. These
 * are a list installed by ScopedVolumeList, the folders named in TARN_DISKTEST_FOLDERS, or the
 * kernel's mount table. Mount-table volumes go through a VolumeProbe, so the file system checks
 * can be replaced. Each gets a writable folder, either its mount point or a fallback folder on the
 * same device. A volume is locked when it has no such folder or space figures, or is read-only.
 * refreshVolume later updates the sizes and the lock, unless the sizes were fixed.
 */
#include "files/volumes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "files/mountinfo.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace files {

namespace {

std::mutex sListMutex;
// The test list, set only through ScopedVolumeList and guarded by sListMutex.
std::optional<std::vector<VolumeInfo>> sTestVolumes;

// Example: "/mnt/data/" gives "data", "/" gives "/", and a name without a slash is returned whole.
std::string lastComponent(const std::string& path) {
    if (path == "/") return "/";
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::optional<SpaceInfo> statSpace(const std::string& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // Free space counts the blocks available to unprivileged users (f_bavail), and both figures
    // are scaled by the fragment size.
    return SpaceInfo{uint64_t{info.f_bavail} * info.f_frsize, uint64_t{info.f_blocks} * info.f_frsize,
                     (info.f_flag & ST_RDONLY) != 0};
}

std::vector<std::string> defaultFallbacks() {
    std::vector<std::string> folders;
    for (const char* name : {"HOME", "TMPDIR"}) {
        // Unset or empty variables are skipped; /var/tmp and /tmp always follow, in that order.
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') folders.emplace_back(value);
    }
    folders.emplace_back("/var/tmp");
    folders.emplace_back("/tmp");
    return folders;
}

// A folder given relative to the working folder is taken as its full path,
// so that the test files and the window name where they go.
std::vector<std::string> splitFolders(std::string_view list) {
    std::vector<std::string> folders;
    size_t pos = 0;
    // Items are separated by colons, and the empty items of "a::b" or of a trailing colon are
    // skipped. Example: with working folder /home/u, "data:/mnt/x/" gives "/home/u/data" and
    // "/mnt/x".
    while (pos <= list.size()) {
        const size_t end = std::min(list.find(':', pos), list.size());
        if (end > pos) {
            std::error_code ec;
            const std::filesystem::path folder(list.substr(pos, end - pos));
            // If absolute fails, the folder is kept as given and only normalized.
            const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
            folders.emplace_back((ec ? folder : absolute).lexically_normal().string());
            // lexically_normal keeps a trailing slash, which is trimmed here except on "/".
            if (folders.back().size() > 1 && folders.back().back() == '/') folders.back().pop_back();
        }
        pos = end + 1;
    }
    return folders;
}

// A chosen folder the disk test cannot use is listed as locked, which the
// test leaves out of its volumes: the log says which and why.
void logUnusableFolder(const std::string& folder) {
    bool isFolder = false;
    const bool exists = fnd::fileExists(folder, &isFolder);
    fnd::log(fnd::format("TARN_DISKTEST_FOLDERS: %s %s; no test runs there\n", folder.c_str(),
                         !exists ? "does not exist" : !isFolder ? "is not a folder" : "cannot be written"));
}

}  // namespace

VolumeProbe systemVolumeProbe() {
    VolumeProbe probe;
    probe.isFolder = [](const std::string& path) {
        bool folder = false;
        return fnd::fileExists(path, &folder) && folder;
    };
    probe.space = statSpace;
    // Creating files needs both write and search permission on the folder.
    probe.writable = [](const std::string& path) { return access(path.c_str(), W_OK | X_OK) == 0; };
    probe.sameFileSystem = [](const std::string& path, const std::string& mountPoint) {
        struct stat a {}, b {};
        // An equal st_dev means the folder lies on the mount's file system, so its space is that
        // volume's space.
        return stat(path.c_str(), &a) == 0 && stat(mountPoint.c_str(), &b) == 0 && a.st_dev == b.st_dev;
    };
    probe.fallbackFolders = defaultFallbacks();
    return probe;
}

std::string volumeFolder(const std::string& mountPoint, const VolumeProbe& probe) {
    if (probe.writable(mountPoint)) return mountPoint;
    for (const auto& folder : probe.fallbackFolders) {
        // Example: a root mount "/" that the user cannot write, with HOME /home/u on the same
        // device, gets /home/u as its folder. A HOME on another device is skipped.
        if (probe.sameFileSystem(folder, mountPoint) && probe.writable(folder)) return folder;
    }
    return {};
}

std::vector<VolumeInfo> volumesFromMountInfo(std::string_view text, const VolumeProbe& probe) {
    std::vector<VolumeInfo> volumes;
    for (const auto& mount : volumeMounts(parseMountInfo(text))) {
        // Mounts over a file rather than a folder are left out.
        if (!probe.isFolder(mount.mountPoint)) continue;
        VolumeInfo volume;
        volume.mountPoint = mount.mountPoint;
        volume.displayName = lastComponent(mount.mountPoint);
        volume.fsType = mount.fsType;
        volume.local = !isNetworkFileSystem(mount.fsType);
        const auto space = probe.space(mount.mountPoint);
        if (space) {
            volume.freeBytes = space->freeBytes;
            volume.totalBytes = space->totalBytes;
        }
        // Without space figures the volume is locked and its sizes stay zero. volumeFolder is
        // asked only about unlocked volumes, and an empty answer locks the volume too.
        volume.locked = !space || space->readOnly;
        if (!volume.locked) volume.folder = volumeFolder(mount.mountPoint, probe);
        volume.locked = volume.locked || volume.folder.empty();
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

VolumeInfo folderVolume(const std::string& folder, uint64_t freeBytes, uint64_t totalBytes) {
    VolumeInfo volume;
    volume.mountPoint = folder;
    volume.folder = folder;
    volume.displayName = lastComponent(folder);
    volume.freeBytes = freeBytes;
    volume.totalBytes = totalBytes;
    // A nonzero value in either size marks both as fixed. Only writability is then checked, and
    // refreshVolume leaves the volume alone.
    volume.fixedSizes = freeBytes != 0 || totalBytes != 0;
    if (volume.fixedSizes) {
        volume.locked = access(folder.c_str(), W_OK | X_OK) != 0;
    } else {
        refreshVolume(volume);
    }
    return volume;
}

void refreshVolume(VolumeInfo& volume) {
    if (volume.fixedSizes) return;
    // An empty folder, as on a locked mount-table volume, gives zero sizes and a lock.
    const auto space = volume.folder.empty() ? std::nullopt : statSpace(volume.folder);
    volume.freeBytes = space ? space->freeBytes : 0;
    volume.totalBytes = space ? space->totalBytes : 0;
    volume.locked = !space || space->readOnly || access(volume.folder.c_str(), W_OK | X_OK) != 0;
}

bool mountedVolumes(std::vector<VolumeInfo>* volumes) {
    {
        std::lock_guard lock(sListMutex);
        // The test list is copied under the lock and wins over both other sources.
        if (sTestVolumes) {
            *volumes = *sTestVolumes;
            return true;
        }
    }
    volumes->clear();
    if (const char* folders = std::getenv("TARN_DISKTEST_FOLDERS"); folders != nullptr && *folders != '\0') {
        // Each named folder becomes a volume even when it is unusable; it is then locked and
        // logged. The mount table is not read.
        for (const auto& folder : splitFolders(folders)) {
            volumes->push_back(folderVolume(folder));
            if (volumes->back().locked) logUnusableFolder(folder);
        }
        return true;
    }
    // Far larger than any mount table.
    const auto table = fnd::readFile("/proc/self/mountinfo", 16u << 20);
    // False only when the mount table cannot be read.
    if (!table) return false;
    *volumes = volumesFromMountInfo(std::string_view(reinterpret_cast<const char*>(table->data()), table->size()),
                                    systemVolumeProbe());
    return true;
}

// Saves whatever list was installed before, so each nested scope restores the outer list on exit.
// When the last one goes, the real sources are used again.
ScopedVolumeList::ScopedVolumeList(std::vector<VolumeInfo> volumes) {
    std::lock_guard lock(sListMutex);
    previous_ = std::move(sTestVolumes);
    sTestVolumes = std::move(volumes);
}

ScopedVolumeList::~ScopedVolumeList() {
    std::lock_guard lock(sListMutex);
    sTestVolumes = std::move(previous_);
}

}  // namespace files
