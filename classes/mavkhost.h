// What the program runs on and with: the operating system's version, the
// running application's signature and the display names of known host
// applications, the media framework's version and its components.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/types.h"
#include "quicktime/components/components.h"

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

// The conflict search that the Info report and the conflict checker share:
// codec components of other makers that claim the card's pixel formats may
// take them from the suite's own codecs.
struct CodecPair {
    OSType type;
    OSType subType;
};
// The six type/subtype pairs searched, in their order.
std::span<const CodecPair> ConflictCheckedPairs();
// The makers whose components are the suite's, the platform's or the
// editing host's.
std::span<const OSType> ConflictAcceptedManufacturers();

// A conflicting component as the search finds it; the name is empty for a
// component registered without one.
struct ConflictingComponent {
    ComponentDescription description;
    std::string name;
};
using ConflictLineFormat = std::string (*)(const ConflictingComponent&);
// Walks every registered component of the type and subtype (any maker) and
// appends the caller's line for each whose maker is not accepted; answers
// whether it appended any.
bool AppendConflictingComponents(OSType type, OSType subType, std::span<const OSType> okMfgrs, std::string& text,
                                 ConflictLineFormat line);

// Registers the platform's components and loads the component modules
// installed under the root, so that a search sees what is installed rather
// than only this process's own components. Called once at start.
void loadInstalledComponents();
