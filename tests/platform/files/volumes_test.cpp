/*
 * Tests how mount table text becomes a list of volumes. parseMountInfo reads lines in the kernel's
 * mountinfo format, and volumeMounts drops pseudo file systems and keeps one mount per device.
 * volumesFromMountInfo then asks a VolumeProbe, here filled from FakeMachine's sets, whether each
 * mount point is a folder, how much space it has and whether it can be written, and from that sets
 * its display name, locality, lock and writable folder. The last test shows that the
 * TARN_DISKTEST_FOLDERS setting takes the place of the table.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "files/mountinfo.h"
#include "files/volumes.h"
#include "foundation/log.h"

namespace {

// Mount point fields use the kernel's octal escapes, so \040 becomes the space in /media/My Disk;
// /home shares device 8:1 with / and must fold into it; the line that is no mount must yield
// nothing.
constexpr const char* kTable =
    "22 1 0:21 / /proc rw,nosuid shared:5 - proc proc rw\n"
    "23 1 0:22 / /sys rw shared:6 - sysfs sysfs rw\n"
    "24 1 0:5 / /dev rw shared:2 - devtmpfs udev rw,size=100k\n"
    "25 24 0:23 / /dev/pts rw - devpts devpts rw\n"
    "26 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "27 26 8:1 /home /home rw shared:1 - ext4 /dev/sda1 rw\n"
    "28 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "29 26 8:17 / /media/My\\040Disk rw,nosuid master:9 - vfat /dev/sdb1 rw\n"
    "30 26 0:40 / /mnt/share rw - nfs4 server:/export rw\n"
    "31 26 0:41 / /dev/shm rw - tmpfs tmpfs rw\n"
    "32 26 0:42 / /srv/ro ro - ext4 /dev/sdc1 ro\n"
    "33 26 0:43 / /etc/hostname rw - ext4 /dev/sdd1 rw\n"
    "34 26 0:44 / /var/lib/docker/overlay rw - overlay overlay rw\n"
    "this line is not a mount\n"
    "35 26 0:45 / /sys/kernel/debug rw - debugfs debugfs rw\n";

// A machine of fixtures: which paths are folders, their space, what may be written.
struct FakeMachine {
    // Paths listed here are files; isFolder answers true for every other path.
    std::set<std::string> files{"/etc/hostname"};
    // Paths whose space info reports them read-only.
    std::set<std::string> readOnly{"/srv/ro"};
    // Only these answer writable; / is absent, so the root volume's folder must come from a
    // fallback.
    std::set<std::string> writable{"/media/My Disk", "/mnt/share", "/dev/shm", "/var/lib/docker/overlay", "/tmp"};
    // Maps a path to the mount point whose file system it is on; an unlisted path shares no
    // mount's file system.
    std::map<std::string, std::string> fileSystemOf{{"/tmp", "/"}, {"/var/tmp", "/"}, {"/home/u", "/"}};

    files::VolumeProbe probe() {
        files::VolumeProbe p;
        p.isFolder = [this](const std::string& path) { return files.count(path) == 0; };
        p.space = [this](const std::string& path) {
            // Free space is always 1000 and the total is 4000 plus the path length, so totals
            // differ per volume while free space can be checked as one number.
            return std::optional<files::SpaceInfo>(files::SpaceInfo{1000, 4000 + path.size(), readOnly.count(path) != 0});
        };
        p.writable = [this](const std::string& path) { return writable.count(path) != 0; };
        p.sameFileSystem = [this](const std::string& path, const std::string& mount) {
            const auto found = fileSystemOf.find(path);
            return found != fileSystemOf.end() && found->second == mount;
        };
        // Fallbacks in preference order; a writable one on the volume's file system is taken first
        // come first served.
        p.fallbackFolders = {"/home/u", "/var/tmp", "/tmp"};
        return p;
    }
};

}  // namespace

TEST(MountInfo, EscapesPseudoFileSystemsAndOneMountPerDevice) {
    const auto mounts = files::volumeMounts(files::parseMountInfo(kTable));
    std::vector<std::string> points;
    for (const auto& m : mounts) points.push_back(m.mountPoint);
    const std::vector<std::string> expected = {"/", "/media/My Disk", "/mnt/share", "/dev/shm",
                                               "/srv/ro", "/etc/hostname", "/var/lib/docker/overlay"};
    EXPECT_EQ(points, expected) << "proc, sysfs, devtmpfs, devpts, cgroup2 and debugfs dropped; /home shares /'s device";
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[0].device, "8:1");
}

TEST(MountInfo, ShortestMountPointWinsWhateverTheOrder) {
    // Both lines are device 8:1; the shorter point /data is kept even though /data/deep comes
    // first.
    const auto mounts = files::volumeMounts(files::parseMountInfo(
        "1 0 8:1 / /data/deep rw - xfs /dev/sda rw\n2 0 8:1 / /data rw - xfs /dev/sda rw\n"));
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].mountPoint, "/data");
}

TEST(Volumes, NamesSizesNetworkLocksAndFolders) {
    FakeMachine machine;
    const auto volumes = files::volumesFromMountInfo(kTable, machine.probe());
    struct Expect {
        const char* mount;
        const char* name;
        const char* folder;
        bool local;
        bool locked;
    };
    // /etc/hostname is a file in FakeMachine and yields no volume; /srv/ro reports read-only, so
    // it is locked with no folder; the nfs4 mount is not local. Display names are the last path
    // component, or / for the root.
    const Expect expected[] = {
        {"/", "/", "/tmp", true, false},  // root not writable: first writable fallback on it
        {"/media/My Disk", "My Disk", "/media/My Disk", true, false},
        {"/mnt/share", "share", "/mnt/share", false, false},
        {"/dev/shm", "shm", "/dev/shm", true, false},
        {"/srv/ro", "ro", "", true, true},
        {"/var/lib/docker/overlay", "overlay", "/var/lib/docker/overlay", true, false},
    };
    ASSERT_EQ(volumes.size(), std::size(expected)) << "a mount point that is a file is no volume";
    for (size_t i = 0; i < volumes.size(); ++i) {
        const auto& v = volumes[i];
        EXPECT_EQ(v.mountPoint, expected[i].mount);
        EXPECT_EQ(v.displayName, expected[i].name) << v.mountPoint;
        EXPECT_EQ(v.folder, expected[i].folder) << v.mountPoint;
        EXPECT_EQ(v.local, expected[i].local) << v.mountPoint;
        EXPECT_EQ(v.locked, expected[i].locked) << v.mountPoint;
        // freeBytes is the probe's fixed 1000 for every volume.
        EXPECT_EQ(v.freeBytes, 1000u);
    }
}

TEST(Volumes, FolderChoiceOverFallbacks) {
    struct Case {
        std::set<std::string> writable;
        std::map<std::string, std::string> fileSystemOf;
        const char* folder;
    };
    // The root itself is chosen when writable, then the first fallback that is both writable and
    // on the root's file system, and the empty string when none qualifies; /var/tmp in the third
    // case is absent from the map and so never qualifies.
    const Case cases[] = {
        {{"/"}, {}, "/"},
        {{"/home/u", "/tmp"}, {{"/home/u", "/"}, {"/tmp", "/"}}, "/home/u"},
        {{"/home/u", "/tmp"}, {{"/home/u", "/home"}, {"/tmp", "/"}}, "/tmp"},  // home on another file system
        {{"/var/tmp"}, {{"/home/u", "/"}, {"/var/tmp", "/"}}, "/var/tmp"},      // home not writable
        {{}, {{"/tmp", "/"}}, ""},
    };
    for (const auto& c : cases) {
        FakeMachine machine;
        machine.writable = c.writable;
        machine.fileSystemOf = c.fileSystemOf;
        EXPECT_EQ(files::volumeFolder("/", machine.probe()), c.folder);
    }
}

TEST(Volumes, FoldersSettingReplacesTheMountTable) {
    const auto tmp = std::filesystem::temp_directory_path().string();
    const auto here = std::filesystem::current_path().string();
    // Three colon-separated folders: a real one, a missing one and the relative "."; the setting
    // is removed right after the call so later tests see the mount table again.
    setenv("TARN_DISKTEST_FOLDERS", (tmp + ":/no/such/folder:.").c_str(), 1);
    fnd::LogCapture log;
    std::vector<files::VolumeInfo> volumes;
    ASSERT_TRUE(files::mountedVolumes(&volumes));
    unsetenv("TARN_DISKTEST_FOLDERS");
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].folder, tmp);
    EXPECT_FALSE(volumes[0].locked);
    EXPECT_GT(volumes[0].totalBytes, 0u);
    EXPECT_TRUE(volumes[1].locked) << "a folder that is not there cannot be written";
    EXPECT_TRUE(log.contains("TARN_DISKTEST_FOLDERS: /no/such/folder does not exist")) << "and the log says so";
    EXPECT_EQ(volumes[2].folder, here) << "a relative folder is taken from the working folder";
    // The display name is the working folder's last component, not ".".
    EXPECT_EQ(volumes[2].displayName, std::filesystem::path(here).filename().string());
}
