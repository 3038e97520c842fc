/*
 * Answers questions about the host environment. The system version is read from a property list
 * under the root and compared with digit runs taken as numbers. The running application comes from
 * the process manager and is given a display name through a fixed signature table.
 * Component-manager queries find components, count and print their instances, and collect codec
 * components whose maker is not on an accepted list. The conflict search exposes its pair and
 * maker tables as spans over static arrays, so every caller walks the same entries in the same
 * order.
 */
#include "classes/mavkhost.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <memory>

#include "base/fourcc.h"
#include "foundation/plist.h"
#include "foundation/root.h"
#include "quicktime/components/componentmodules.h"
#include "quicktime/toolbox/gestalt.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/platformcomponents.h"
#include "quicktime/toolbox/process.h"

namespace {

// Given relative to the root. fnd::pathInRoot resolves it, and GetMacOSVersion gives up when that
// fails.
constexpr const char* kSystemVersionFile = "/System/Library/CoreServices/SystemVersion.plist";

// One table row: an application signature and its display name.
struct HostApplication {
    OSType code;
    const char* name;
};

constexpr HostApplication kHostApplications[] = {
    {FourCC("????"), "Unknown application"},
    {FourCC("ZbDP"), "ZEB TARN Sovrik"},
    {FourCC("ZbQC"), "ZEB TARN Tessly"},
    {FourCC("ZbQT"), "ZEB TARN Morvel"},
    {FourCC("ZbTV"), "ZEB TARN TV"},
    {FourCC("ZbDw"), "ZEB Deckway"},
    {FourCC("BRed"), "Boris RED"},
    {FourCC("BTVE"), "BTV Pro"},
    {FourCC("BugO"), "Bug Out"},
    {FourCC("Cbst"), "Combustion"},
    {FourCC("EFsv"), "EchoFire Server"},
    {FourCC("FLiP"), "Commotion"},
    {FourCC("FNDR"), "Finder"},
    {FourCC("FTch"), "FinalTouch HD"},
    {FourCC("FXTC"), "After Effects"},
    {FourCC("KeyG"), "Final Cut Pro"},
    {FourCC("MCDV"), "HD Log"},
    {FourCC("MSIE"), "Internet Explorer"},
    {FourCC("MaCa"), "MacCaption"},
    {FourCC("QTcf"), "QTComponentFinder"},
    {FourCC("QTeq"), "QTCompare"},
    {FourCC("SAc2"), "Color Finesse"},
    {FourCC("SAp2"), "Color Finesse"},
    {FourCC("TVOD"), "QuickTime Player"},
    {FourCC("aptv"), "HackTV"},
    {FourCC("fez!"), "iChat"},
    {FourCC("mVtR"), "VirtualVTR"},
    {FourCC("motn"), "Motion"},
    {FourCC("pIL3"), "particleIllusion"},
    {FourCC("pILL"), "particleIllusion SE"},
    {FourCC("pReD"), "PictureReady!"},
    {FourCC("pRiz"), "LiveType"},
    {FourCC("svos"), "SimpleVideoOut"},
};

// Orders two texts as the platform's numeric comparison does: runs of digits
// compare by their value, everything else character by character.
int CompareNumerically(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    // The argument is cast to unsigned char because std::isdigit is undefined for negative char
    // values other than EOF.
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // i and j advance separately because digit runs in the two texts may differ in length.
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            // Leading zeros are already skipped, so a run starts at its first significant digit
            // and "04" compares equal to "4".
            const size_t startA = i;
            const size_t startB = j;
            while (i < a.size() && isDigit(a[i])) ++i;
            while (j < b.size() && isDigit(b[j])) ++j;
            const std::string_view runA(a.data() + startA, i - startA);
            const std::string_view runB(b.data() + startB, j - startB);
            // A longer run of significant digits is the larger number. For "10.10" against "10.4",
            // the runs "10" and "4" have sizes 2 and 1, so the result is 1.
            if (runA.size() != runB.size()) return runA.size() < runB.size() ? -1 : 1;
            // Runs of equal length compare character by character, which for digits matches their
            // numeric order.
            if (const int order = runA.compare(runB); order != 0) return order < 0 ? -1 : 1;
            // The runs are equal; comparison resumes after both runs.
            continue;
        }
        // A non-digit on either side compares as an unsigned byte value, so a digit against a
        // letter orders by character code.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // One text ran out while the other still has characters, so the longer one is later: "10.4.1"
    // is later than "10.4".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

// Each step answers nullopt on failure: unresolved path, unreadable dictionary, missing key, or a
// value that is not a string.
std::optional<std::string> GetMacOSVersion() {
    const auto path = fnd::pathInRoot(kSystemVersionFile);
    if (!path) return std::nullopt;
    const auto dict = plist::readDict(*path);
    if (!dict) return std::nullopt;
    const auto found = dict->find("ProductVersion");
    if (found == dict->end()) return std::nullopt;
    // get_if gives null when the ProductVersion entry holds another alternative of the value
    // variant.
    const auto* version = std::get_if<std::string>(&found->second);
    if (version == nullptr) return std::nullopt;
    return *version;
}

bool MacOSIsTigerOrLater() {
    const auto version = GetMacOSVersion();
    // No version counts as not later. For "10.3.9", the runs 10 and 10 match, then 3 is less than
    // 4, so the comparison gives -1 and the answer is false.
    return version && CompareNumerically(*version, "10.4") >= 0;
}

OSType GetCurrentAppID() {
    ProcessSerialNumber psn;
    GetCurrentProcess(&psn);
    Str31 name = {};
    ProcessInfoRec info;
    // The record's length and name buffer are set before the call, which writes the process name
    // into the local Str31.
    info.processInfoLength = sizeof info;
    info.processName = name;
    // On error the code is printed and the unknown signature is returned.
    if (const OSErr err = GetProcessInformation(&psn, &info); err != noErr) {
        std::printf("Error %d returned from GetProcessInformation()!\n", err);
        return kUnknownProcessSignature;
    }
    // Only application processes report their own signature. The Finder is recognised by its type
    // and its 'MACS' signature and is reported as 'FNDR'.
    if (info.processType == FourCC("APPL")) return info.processSignature;
    if (info.processType == FourCC("FNDR") && info.processSignature == FourCC("MACS")) return FourCC("FNDR");
    return kUnknownProcessSignature;
}

const char* GetApplicationString(OSType appID) {
    const auto* found = std::find_if(std::begin(kHostApplications), std::end(kHostApplications),
                                     [appID](const HostApplication& a) { return a.code == appID; });
    // Listed codes get a pointer into the static table, which stays valid for the life of the
    // program.
    if (found != std::end(kHostApplications)) return found->name;
    // One buffer per thread: the components ask from the Muxer's thread too.
    thread_local std::string text;
    text = "QuickTime Application (" + FourCCText(appID) + ")";
    return text.c_str();
}

OSErr GetQuickTimeVersion(int32_t* version) {
    int32_t response = 0;
    const OSErr err = Gestalt(gestaltQuickTime, &response);
    // On error, or with a null pointer, *version is left untouched. Gestalt's error is returned as
    // it is.
    if (err == noErr && version != nullptr) *version = response;
    return err;
}

Component FindSpecifiedComponent(OSType type, OSType subType, OSType manufacturer) {
    ComponentDescription looking;
    looking.componentType = type;
    looking.componentSubType = subType;
    looking.componentManufacturer = manufacturer;
    // Starting from null returns the first registered component matching the description.
    return FindNextComponent(nullptr, &looking);
}

bool ComponentHasOpenInstance(OSType type, OSType subType, OSType manufacturer) {
    const Component found = FindSpecifiedComponent(type, subType, manufacturer);
    // A component that cannot be found counts as having no open instance.
    return found != nullptr && CountComponentInstances(found) > 0;
}

void listOpenComponents(OSType type, OSType subType, OSType manufacturer, bool listAll) {
    std::printf("   Open instances of %s / %s / %s:\n", FourCCText(type).c_str(), FourCCText(subType).c_str(),
                FourCCText(manufacturer).c_str());
    ComponentDescription looking;
    looking.componentType = type;
    looking.componentSubType = subType;
    looking.componentManufacturer = manufacturer;
    // Each step continues the search after the previous match, until FindNextComponent returns
    // null.
    for (Component c = FindNextComponent(nullptr, &looking); c != nullptr; c = FindNextComponent(c, &looking)) {
        const int32_t instances = CountComponentInstances(c);
        if (instances == 0 && !listAll) continue;
        ComponentDescription own;
        // The printed codes come from the component's own description rather than from the search
        // codes.
        GetComponentInfo(c, &own, nullptr, nullptr, nullptr);
        std::printf("      %s / %s / %s  - %d instance(s)\n", FourCCText(own.componentType).c_str(),
                    FourCCText(own.componentSubType).c_str(), FourCCText(own.componentManufacturer).c_str(),
                    instances);
    }
}

namespace {

// Each pixel subtype is searched under both component types paired with it.
constexpr CodecPair kConflictCheckedPairs[] = {
    {'imdc', '2vuy'}, {'imco', '2vuy'}, {'imdc', 'v210'}, {'imco', 'v210'}, {'imdc', '2Vuy'}, {'imco', '2Vuy'},
};

// Compared with componentManufacturer. A component whose maker is in this list is never reported.
constexpr OSType kConflictAcceptedManufacturers[] = {'Zebv', 'ZebV', 'app3', 'appx', 'appl', 'KeyG', 'Brsn'};

using OwnedHandle = quicktime::OwnedHandle<>;

// The name a component registered with (a Pascal string), empty when none.
std::string componentName(Handle name) {
    // Empty for a null handle or for one with no length byte.
    if (!name || GetHandleSize(name) < 1) return {};
    // The length byte is clamped to the bytes that follow it. A 5-byte handle whose length byte
    // says 10 yields 4 characters.
    const size_t length = std::min<size_t>(uint8_t((*name)[0]), size_t(GetHandleSize(name)) - 1);
    return std::string(*name + 1, length);
}

}  // namespace

// The arrays have static storage, so the returned spans stay valid.
std::span<const CodecPair> ConflictCheckedPairs() { return kConflictCheckedPairs; }

std::span<const OSType> ConflictAcceptedManufacturers() { return kConflictAcceptedManufacturers; }

bool AppendConflictingComponents(OSType type, OSType subType, std::span<const OSType> okMfgrs, std::string& text,
                                 ConflictLineFormat line) {
    bool appended = false;
    // Brace initialisation zeroes the maker and both flag fields, so the search is not narrowed by
    // maker.
    const ComponentDescription looking{type, subType, 0, 0, 0};
    // One owned handle is reused for every component's name, and each GetComponentInfo call
    // overwrites its contents.
    OwnedHandle name(NewHandle(0));
    for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking)) {
        ConflictingComponent found;
        // A component whose info cannot be read is skipped without ending the walk.
        if (GetComponentInfo(c, &found.description, name.get(), nullptr, nullptr) != noErr) continue;
        if (std::find(okMfgrs.begin(), okMfgrs.end(), found.description.componentManufacturer) != okMfgrs.end())
            continue;
        found.name = componentName(name.get());
        // text is only appended to, never cleared, so earlier content stays ahead of the new
        // lines.
        text += line(found);
        appended = true;
    }
    return appended;
}

void loadInstalledComponents() {
    // Platform components are registered before the installed modules are loaded.
    quicktime::RegisterPlatformComponents();
    quicktime::LoadInstalledComponentModules();
}
