// The codec components for the card's pixel formats that come from makers
// other than the suite, the platform and the editing host: those may take the
// formats from the suite's own codecs.
#pragma once

#include <span>
#include <string>

#include "base/types.h"
#include "classes/mavkhost.h"

namespace conflictchecker {

// One line per conflicting component, pair by pair in the checked order:
// four blanks, type / subtype / manufacturer (each by the four-character
// rule), " - " and the name. Empty when nothing conflicts.
std::string infoPrintComponentConflicts();

// Appends a line for each registered component of the type and subtype whose
// manufacturer is not accepted; answers whether it appended any.
bool appendConflictingComponentType(OSType type, OSType subType, std::span<const OSType> okMfgrs, std::string& text);

}  // namespace conflictchecker
