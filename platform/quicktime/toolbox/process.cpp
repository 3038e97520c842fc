/*
 * Reports a single process, the current one, whose serial number is {0, kCurrentProcess}. Type and
 * creator are packed into one atomic, so a reader always sees a pair written by the same
 * SetProcessSignature call. An error set for tests makes the information call fail, but only after
 * the argument and process checks pass.
 */
#include "quicktime/toolbox/process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {
std::atomic<uint64_t> gSignature{(uint64_t{'APPL'} << 32) | kUnknownProcessSignature};
std::atomic<OSErr> gInformationError{noErr};
}  // namespace

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
    if (!psn) return paramErr;
    *psn = {0, kCurrentProcess};
    return noErr;
}

OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info) {
    if (!psn || !info || info->processInfoLength != sizeof(ProcessInfoRec)) return paramErr;
    if (psn->highLongOfPSN != 0 || psn->lowLongOfPSN != kCurrentProcess) return procNotFound;
    if (const OSErr err = gInformationError.load()) return err;
    const uint64_t signature = gSignature.load();
    info->processNumber = *psn;
    info->processType = static_cast<uint32_t>(signature >> 32);
    info->processSignature = static_cast<OSType>(signature);
    if (info->processName) {
        // The name buffer is a Str31.
        const char* name = program_invocation_short_name;
        // Capped so that the name plus its length byte fit a Str31; a 40-character name keeps its
        // first 31.
        const size_t length = std::min<size_t>(std::strlen(name), 31);
        std::memcpy(info->processName + 1, name, length);
        info->processName[0] = static_cast<unsigned char>(length);
    }
    return noErr;
}

namespace quicktime {

void SetProcessSignature(OSType creator, OSType type) {
    gSignature.store((uint64_t{type} << 32) | creator);
}

void SetProcessInformationError(OSErr err) { gInformationError.store(err); }

}  // namespace quicktime
