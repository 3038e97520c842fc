/*
 * Builds the component conflict report by handing each checked codec pair, with the accepted
 * manufacturers, to the shared search, which formats every rejected component through conflictLine
 * into one growing text.
 */
#include "Tarn2ConflictChecker/componentconflicts.h"

#include "base/fourcc.h"

namespace conflictchecker {

namespace {

// Four blanks, the three codes and the name, empty for a nameless component.
std::string conflictLine(const ConflictingComponent& found) {
    const ComponentDescription& d = found.description;
    return "    " + FourCCText(d.componentType) + " / " + FourCCText(d.componentSubType) + " / " +
           FourCCText(d.componentManufacturer) + " - " + found.name + "\n";
}

}  // namespace

bool appendConflictingComponentType(OSType type, OSType subType, std::span<const OSType> okMfgrs, std::string& text) {
    return AppendConflictingComponents(type, subType, okMfgrs, text, conflictLine);
}

std::string infoPrintComponentConflicts() {
    std::string text;
    // Each call's answer is dropped; the text starts empty and only grows by appended lines.
    for (const CodecPair& pair : ConflictCheckedPairs())
        appendConflictingComponentType(pair.type, pair.subType, ConflictAcceptedManufacturers(), text);
    return text;
}

}  // namespace conflictchecker
