/*
 * Implements the synchronous File Manager calls over POSIX paths, using two process-wide tables,
 * each behind its own mutex. FSGetMountedVolumes fills the volume table, whose numbers count down
 * from -100. FSGetVRefNum maps a path to a volume by its longest matching folder or mount point.
 * FSOpenFork adds entries to the fork table under positive reference numbers, which the
 * positioning, sizing, flushing and asynchronous calls look up with findFork. FSCloseFork removes
 * them again.
 */
#include "files/filemanager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "files/forktable.h"

namespace files {

namespace {

struct VolumeTable {
    std::mutex mutex;
    std::map<int16_t, VolumeInfo> volumes;
    // Each new pair of folder and mount point takes this number, and the next one down is kept for
    // the pair after it.
    int16_t next = -100;
};

VolumeTable& volumeTable() {
    static VolumeTable table;
    return table;
}

struct ForkTable {
    std::mutex mutex;
    // Holding forks by shared_ptr lets a Fork that findFork already handed out, such as one in an
    // asynchronous request, outlive its removal by FSCloseFork.
    std::map<int16_t, std::shared_ptr<Fork>> forks;
    int16_t next = 1;
};

ForkTable& forkTable() {
    static ForkTable table;
    return table;
}

bool withVolume(int16_t vRefNum, VolumeInfo* out) {
    auto& table = volumeTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.volumes.find(vRefNum);
    if (found == table.volumes.end()) return false;
    // The stored entry is refreshed under the table lock and then copied out, so callers read
    // their copy without the lock.
    refreshVolume(found->second);
    *out = found->second;
    return true;
}

bool leadingPart(const std::string& base, const std::string& path) {
    if (base.empty() || path.compare(0, base.size(), base) != 0) return false;
    // Matches only at a path component boundary. Example: base "/Volumes/A" matches "/Volumes/A"
    // and "/Volumes/A/x" but not "/Volumes/AB", while a base ending in '/' matches anything
    // beginning with it. An empty base never matches.
    return path.size() == base.size() || base.back() == '/' || path[base.size()] == '/';
}

// A name relative to a folder that stays inside it.
bool staysInside(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    size_t pos = 0;
    // Walks the '/'-separated pieces, including the one after the last slash. Example: "a/../b"
    // fails at its second piece, while "a..b" passes because its only piece is not exactly "..".
    while (pos <= name.size()) {
        const size_t end = std::min(name.find('/', pos), name.size());
        if (name.compare(pos, end - pos, "..") == 0 && end - pos == 2) return false;
        pos = end + 1;
    }
    return true;
}

}  // namespace

int16_t registerVolume(const VolumeInfo& volume) {
    auto& table = volumeTable();
    std::lock_guard lock(table.mutex);
    for (auto& [number, known] : table.volumes) {
        // Registering the same pair again overwrites its details but keeps its number, so
        // references made earlier still resolve.
        if (known.folder == volume.folder && known.mountPoint == volume.mountPoint) {
            known = volume;
            return number;
        }
    }
    const int16_t number = table.next--;
    table.volumes.emplace(number, volume);
    return number;
}

std::shared_ptr<Fork> findFork(int16_t forkRefNum) {
    auto& table = forkTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.forks.find(forkRefNum);
    return found == table.forks.end() ? nullptr : found->second;
}

int64_t forkPosition(Fork& fork, uint16_t positionMode, int64_t positionOffset) {
    int64_t base = 0;
    // Only the low two bits choose the base; flags above them, such as noCacheMask, are ignored
    // here. Example: with a mark of 100, fsFromMark with offset -40 gives 60, and offset -200
    // gives -1, which callers report as posErr. fsAtMark ignores the offset.
    switch (positionMode & 3) {
        case fsAtMark: return fork.mark;
        case fsFromStart: base = 0; break;
        case fsFromMark: base = fork.mark; break;
        case fsFromLEOF: {
            struct stat st {};
            if (fstat(fork.fd.get(), &st) != 0) return -1;
            // fsFromLEOF counts from the file's current size on disk.
            base = st.st_size;
            break;
        }
    }
    const int64_t position = base + positionOffset;
    return position < 0 ? -1 : position;
}

TransferMethod forkTransferMethod(int16_t forkRefNum) {
    const auto fork = findFork(forkRefNum);
    // An unknown reference number reports cached.
    if (!fork) return TransferMethod::cached;
    std::lock_guard lock(fork->mutex);
    return fork->io.method();
}

}  // namespace files

using files::findFork;

OSErr FSGetMountedVolumes(std::vector<FSRef>* volumes) {
    if (volumes == nullptr) return paramErr;
    std::vector<files::VolumeInfo> list;
    if (!files::mountedVolumes(&list)) return ioErr;
    volumes->clear();
    for (const auto& volume : list) {
        // Registering each volume here is what later lets FSGetVRefNum and FSGetVInfo find it. The
        // ref uses the folder when there is one, otherwise the mount point.
        files::registerVolume(volume);
        volumes->push_back({volume.folder.empty() ? volume.mountPoint : volume.folder, true});
    }
    return noErr;
}

OSErr FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory) {
    if (path == nullptr || ref == nullptr || *path == '\0') return paramErr;
    struct stat st {};
    // stat follows symbolic links, but the ref keeps the path exactly as given.
    if (stat(path, &st) != 0) return files::resultFromErrno(errno);
    ref->path = path;
    ref->isFolder = S_ISDIR(st.st_mode);
    if (isDirectory != nullptr) *isDirectory = ref->isFolder;
    return noErr;
}

OSErr FSRefMakePath(const FSRef& ref, std::string* path) {
    if (path == nullptr || ref.path.empty()) return paramErr;
    *path = ref.path;
    return noErr;
}

OSErr FSGetVRefNum(const FSRef& ref, int16_t* vRefNum) {
    if (vRefNum == nullptr) return paramErr;
    auto& table = files::volumeTable();
    std::lock_guard lock(table.mutex);
    size_t best = 0;
    bool found = false;
    for (const auto& [number, volume] : table.volumes) {
        for (const auto* base : {&volume.folder, &volume.mountPoint}) {
            // The longest matching base wins, and on a tie the first one found stays. Example: for
            // "/Volumes/A/proj/f", a folder "/Volumes/A/proj" beats a mount point "/Volumes/A".
            if (files::leadingPart(*base, ref.path) && (!found || base->size() > best)) {
                best = base->size();
                *vRefNum = number;
                found = true;
            }
        }
    }
    return found ? noErr : nsvErr;
}

OSErr FSGetVInfo(int16_t vRefNum, std::string* volumeName, uint64_t* freeBytes, uint64_t* totalBytes) {
    files::VolumeInfo volume;
    if (!files::withVolume(vRefNum, &volume)) return nsvErr;
    if (volumeName != nullptr) *volumeName = volume.displayName;
    if (freeBytes != nullptr) *freeBytes = volume.freeBytes;
    if (totalBytes != nullptr) *totalBytes = volume.totalBytes;
    return noErr;
}

OSErr FSGetVolParms(int16_t vRefNum, GetVolParmsInfoBuffer* parms) {
    if (parms == nullptr) return paramErr;
    files::VolumeInfo volume;
    if (!files::withVolume(vRefNum, &volume)) return nsvErr;
    *parms = {};
    parms->vMVersion = 3;
    // A nonzero vMServerAdr marks a volume that is not local.
    parms->vMServerAdr = volume.local ? 0 : 1;
    return noErr;
}

OSErr FSCheckLock(const FSRef& ref) {
    int16_t vRefNum = 0;
    if (const OSErr err = FSGetVRefNum(ref, &vRefNum)) return err;
    files::VolumeInfo volume;
    if (!files::withVolume(vRefNum, &volume)) return nsvErr;
    return volume.locked ? wPrErr : noErr;
}

OSErr PBHCreateSync(HFileParam* pb) {
    if (pb == nullptr || pb->ioNamePtr == nullptr || pb->ioNamePtr[0] == 0) return paramErr;
    // ioNamePtr is length-prefixed: byte 0 holds the length and the name follows it.
    const std::string name(reinterpret_cast<const char*>(pb->ioNamePtr + 1), pb->ioNamePtr[0]);
    files::VolumeInfo volume;
    if (!files::withVolume(pb->ioVRefNum, &volume)) return pb->ioResult = nsvErr;
    // Files are created only in the root of a volume that has a folder.
    if (pb->ioDirID != fsRtDirID || volume.folder.empty()) return pb->ioResult = dirNFErr;
    // Refusing absolute names and ".." pieces keeps the new path inside volume.folder.
    if (!files::staysInside(name)) return pb->ioResult = bdNamErr;
    const std::string path = volume.folder + "/" + name;
    // O_EXCL also refuses a link of that name, even one pointing nowhere.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0) return pb->ioResult = files::resultFromErrno(errno);
    ::close(fd);
    return pb->ioResult = noErr;
}

OSErr FSGetDataForkName(HFSUniStr255* dataForkName) {
    if (dataForkName == nullptr) return paramErr;
    *dataForkName = {};
    return noErr;
}

OSErr FSOpenFork(const FSRef& ref, uint16_t forkNameLength, const uint16_t*, int8_t permissions,
                 int16_t* forkRefNum) {
    // Only the data fork can be opened, named by an empty fork name, so the name pointer is never
    // read.
    if (forkRefNum == nullptr || forkNameLength != 0) return paramErr;
    int flags = 0;
    switch (permissions) {
        case fsRdPerm: flags = O_RDONLY; break;
        case fsWrPerm: flags = O_WRONLY; break;
        case fsRdWrPerm: flags = O_RDWR; break;
        default: return permErr;
    }
    fnd::FileDescriptor fd(::open(ref.path.c_str(), flags | O_CLOEXEC));
    if (!fd.valid()) return files::resultFromErrno(errno);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return files::resultFromErrno(errno);
    // The type is tested on the opened descriptor, so it is the type of the file actually opened.
    if (!S_ISREG(st.st_mode)) return notAFileErr;
    auto& table = files::forkTable();
    std::lock_guard lock(table.mutex);
    // Keeps reference numbers in 1..INT16_MAX, skipping numbers still open. A next value that went
    // past INT16_MAX and turned non-positive is brought back to 1 here at the following open.
    while (table.forks.count(table.next) != 0 || table.next <= 0) {
        table.next = static_cast<int16_t>(table.next <= 0 || table.next == INT16_MAX ? 1 : table.next + 1);
    }
    *forkRefNum = table.next++;
    table.forks.emplace(*forkRefNum, std::make_shared<files::Fork>(std::move(fd), permissions));
    return noErr;
}

OSErr FSSetForkSize(int16_t forkRefNum, uint16_t positionMode, int64_t positionOffset) {
    const auto fork = findFork(forkRefNum);
    if (!fork) return rfNumErr;
    std::lock_guard lock(fork->mutex);
    if ((fork->permissions & fsWrPerm) == 0) return wrPermErr;
    const int64_t size = files::forkPosition(*fork, positionMode, positionOffset);
    if (size < 0) return posErr;
    if (const int error = files::reserveFileSize(fork->fd.get(), size)) {
        // EDQUOT and EFBIG both report dskFulErr; any other error goes through the errno table.
        return error == EDQUOT || error == EFBIG ? dskFulErr : files::resultFromErrno(error);
    }
    // After shrinking, the mark is pulled back to the new end.
    if (fork->mark > size) fork->mark = size;
    return noErr;
}

OSErr FSSetForkPosition(int16_t forkRefNum, uint16_t positionMode, int64_t positionOffset) {
    const auto fork = findFork(forkRefNum);
    if (!fork) return rfNumErr;
    std::lock_guard lock(fork->mutex);
    const int64_t position = files::forkPosition(*fork, positionMode, positionOffset);
    if (position < 0) return posErr;
    fork->mark = position;
    return noErr;
}

OSErr FSFlushFork(int16_t forkRefNum) {
    const auto fork = findFork(forkRefNum);
    if (!fork) return rfNumErr;
    // Runs without the fork's mutex, so it does not wait for a transfer in progress on the same
    // fork.
    return fdatasync(fork->fd.get()) == 0 ? noErr : files::resultFromErrno(errno);
}

OSErr FSCloseFork(int16_t forkRefNum) {
    auto& table = files::forkTable();
    std::lock_guard lock(table.mutex);
    // Drops only the table's reference; an asynchronous request still holding the Fork keeps it
    // alive until that request finishes.
    return table.forks.erase(forkRefNum) != 0 ? noErr : rfNumErr;
}
