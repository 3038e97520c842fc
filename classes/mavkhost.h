// What the program runs on and with: the operating system's version, the
// running application's signature and the display names of known host
// applications, the media framework's version and its components.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/types.h"
#include "quicktime/components.h"

// The "ProductVersion" of the system version file; nullopt when the file
// cannot be read or parsed or holds no version text.
std::optional<std::string> GetMacOSVersion();
// Compares numerically, so 10.10 is later than 10.4.
bool MacOSIsTigerOrLater();

// The running application's signature: its creator code, 'FNDR' for the
// Finder, '????' for anything else or when the process cannot be asked.
OSType GetCurrentAppID();
// The name of a host application. An unlisted code gets a text built in a
// buffer of the calling thread, valid until that thread's next such call.
const char* GetApplicationString(OSType appID);

// Stores the version through the pointer when it is not null.
OSErr GetQuickTimeVersion(int32_t* version);
// The first component matching all three codes, or null.
Component FindSpecifiedComponent(OSType type, OSType subType, OSType manufacturer);
bool ComponentHasOpenInstance(OSType type, OSType subType, OSType manufacturer);
// Prints the matching components and their instance counts; those without
// instances only when listAll is set.
void listOpenComponents(OSType type, OSType subType, OSType manufacturer, bool listAll);
