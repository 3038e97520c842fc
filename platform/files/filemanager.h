// The File Manager's volume and fork calls, with the old calls' names and
// results, over Linux files. A volume is known by a reference number; its
// folder (directory 2, the root of the old platform) is where its files are
// created, and nothing is created outside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/filepermissions.h"
#include "base/types.h"
#include "files/fileerrors.h"
#include "files/uncached.h"
#include "files/volumes.h"

// A file or folder by path (the old 80-byte opaque layout is not kept).
struct FSRef {
    std::string path;
    bool isFolder = false;
};

struct HFSUniStr255 {
    uint16_t length = 0;
    uint16_t unicode[255] = {};
};

constexpr int32_t fsRtDirID = 2;

constexpr uint16_t fsAtMark = 0;
constexpr uint16_t fsFromStart = 1;
constexpr uint16_t fsFromLEOF = 2;
constexpr uint16_t fsFromMark = 3;
// Added to a request's position mode: transfer around the file cache.
constexpr uint16_t noCacheMask = 0x20;

struct FSForkIOParam;
using IOCompletionUPP = void (*)(FSForkIOParam* pb);

// One asynchronous fork request. ioResult is 1 while it is queued or running.
struct FSForkIOParam {
    IOCompletionUPP ioCompletion = nullptr;
    OSErr ioResult = 0;
    int16_t forkRefNum = 0;
    char* buffer = nullptr;
    uint32_t requestCount = 0;
    uint16_t positionMode = fsAtMark;
    int64_t positionOffset = 0;
    uint32_t actualCount = 0;
};

// What PBHCreateSync reads: a name (a length byte, then the name) relative to
// the volume's folder, the volume and the folder (fsRtDirID).
struct HFileParam {
    IOCompletionUPP ioCompletion = nullptr;
    OSErr ioResult = 0;
    const unsigned char* ioNamePtr = nullptr;
    int16_t ioVRefNum = 0;
    int8_t ioFVersNum = 0;
    int32_t ioDirID = 0;
};

struct GetVolParmsInfoBuffer {
    int16_t vMVersion = 0;
    int32_t vMAttrib = 0;
    int32_t vMServerAdr = 0;  // 0 for a volume on this machine
};

// The volumes of files::mountedVolumes(), each given its reference number,
// as refs to their folders (their mount points when they have none).
OSErr FSGetMountedVolumes(std::vector<FSRef>* volumes);

OSErr FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory);
OSErr FSRefMakePath(const FSRef& ref, std::string* path);
// The volume holding the ref: the known volume whose folder or mount point
// is the longest leading part of its path.
OSErr FSGetVRefNum(const FSRef& ref, int16_t* vRefNum);
OSErr FSGetVInfo(int16_t vRefNum, std::string* volumeName, uint64_t* freeBytes, uint64_t* totalBytes);
OSErr FSGetVolParms(int16_t vRefNum, GetVolParmsInfoBuffer* parms);
// wPrErr when the volume holding the ref cannot be written.
OSErr FSCheckLock(const FSRef& ref);

// Creates the file exclusively, never through a link: an existing name
// answers dupFNErr. Names leaving the volume's folder are refused.
OSErr PBHCreateSync(HFileParam* pb);

OSErr FSGetDataForkName(HFSUniStr255* dataForkName);
OSErr FSOpenFork(const FSRef& ref, uint16_t forkNameLength, const uint16_t* forkName, int8_t permissions,
                 int16_t* forkRefNum);
// Growing reserves the blocks (dskFulErr when there is no room).
OSErr FSSetForkSize(int16_t forkRefNum, uint16_t positionMode, int64_t positionOffset);
OSErr FSSetForkPosition(int16_t forkRefNum, uint16_t positionMode, int64_t positionOffset);
OSErr FSFlushFork(int16_t forkRefNum);
OSErr FSCloseFork(int16_t forkRefNum);

// Queued to the layer's I/O thread, done in order at the fork's mark (or the
// given position); the completion runs once, on that thread.
OSErr PBReadForkAsync(FSForkIOParam* pb);
OSErr PBWriteForkAsync(FSForkIOParam* pb);

namespace files {

// Gives the volume a reference number (the same one again for the same folder).
int16_t registerVolume(const VolumeInfo& volume);

// How the fork's last transfer went around (or through) the cache.
TransferMethod forkTransferMethod(int16_t forkRefNum);

// The I/O thread starts on the first request; while any of these lives it
// may run, and the last one to go stops and joins it.
class ScopedAsyncIO {
public:
    ScopedAsyncIO();
    ~ScopedAsyncIO();
    ScopedAsyncIO(const ScopedAsyncIO&) = delete;
    ScopedAsyncIO& operator=(const ScopedAsyncIO&) = delete;
};

bool asyncIOThreadRunning();

}  // namespace files
