// The running process as the Process Manager describes it. The signature is
// the program's own and tests set it: the components answer differently
// depending on the application that hosts them.
#pragma once

#include <cstdint>

#include "quicktime/toolbox/types.h"

struct ProcessSerialNumber {
    uint32_t highLongOfPSN = 0;
    uint32_t lowLongOfPSN = 0;
};

constexpr uint32_t kCurrentProcess = 2;
constexpr OSErr procNotFound = -600;

// The fields of the process record that the system reads.
struct ProcessInfoRec {
    uint32_t processInfoLength = 0;  // sizeof(ProcessInfoRec)
    StringPtr processName = nullptr; // a Str31 to fill, or null
    ProcessSerialNumber processNumber;
    uint32_t processType = 0;
    OSType processSignature = 0;
};

OSErr GetCurrentProcess(ProcessSerialNumber* psn);
// Answers only for the current process; paramErr when the record's length is
// not that of ProcessInfoRec.
OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info);

// The signature of a process that has not said what it is: '????'.
constexpr OSType kUnknownProcessSignature = 0x3F3F3F3F;

namespace quicktime {

// Creator and type of the running program; '????' and 'APPL' until set.
void SetProcessSignature(OSType creator, OSType type = 'APPL');
// Makes GetProcessInformation fail with this error (noErr restores it).
void SetProcessInformationError(OSErr err);

}  // namespace quicktime
