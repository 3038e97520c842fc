/*
 * Builds a test volume from a file-system ref: the constructor resolves its reference number,
 * fills name, path and sizes through getVInfo, reads the volume's parameters to tell local from
 * networked, and checks the lock; folder() registers a folder as a volume before making one from
 * its path.
 */
#include "TarnSystemTest/volume.h"

#include "files/volumes.h"
#include "foundation/log.h"

Volume::Volume(const FSRef& ref) : _fsRef(ref) {
    // An unresolved ref keeps the defaults, not local and not locked, so initVolumesArray keeps it
    // only with network volumes on.
    if (FSGetVRefNum(_fsRef, &_fsVolRefNum) != noErr) return;
    getVInfo();
    if (const OSErr err = FSGetVRefNum(_fsRef, &_fsVolRefNum)) {
        fnd::log(fnd::format("Volume::FSGetVRefNum() returned error %d\n", err));
    } else {
        GetVolParmsInfoBuffer parms;
        if (const OSErr parmsErr = FSGetVolParms(_fsVolRefNum, &parms)) {
            fnd::log(fnd::format("Volume::FSGetVolParms() returned error %d\n", parmsErr));
        } else {
            _bLocal = parms.vMServerAdr == 0;
        }
    }
    _bLocked = FSCheckLock(_fsRef) != noErr;
}

Volume Volume::folder(const std::string& path, uint64_t freeBytes, uint64_t totalBytes) {
    files::registerVolume(files::folderVolume(path, freeBytes, totalBytes));
    return Volume(FSRef{path, true});
}

OSErr Volume::getVInfo() {
    _displayName.clear();
    _path.clear();
    if (const OSErr err = FSGetVInfo(_fsVolRefNum, &_displayName, &_freeBytes, &_totalBytes)) return err;
    // Linux paths are taken as they are: the root is "/" here.
    return FSRefMakePath(_fsRef, &_path);
}
