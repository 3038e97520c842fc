// The component manager, in-process. Components register with a description,
// an entry point, a name and their resources; clients find them by
// description (0 matches anything, flags compare under the mask), open them
// into instances and call them by selector with a parameter block. A refcon
// belongs to the registered component and is shared by all its instances;
// storage belongs to one instance.
//
// Component and ComponentInstance values are 32-bit identifiers dressed as
// pointers and never dereferenced: 0 is none, they fit the 4-byte slots the
// system stores them in, and an identifier is never reused, so a stale one is
// refused rather than mistaken for a newer one. Wherever the platform takes
// either, both are accepted.
//
// The registry is guarded by one lock that is never held while a component
// runs, so components may call the manager, themselves and each other from
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quicktime/toolbox/types.h"

struct ComponentRecord;
struct ComponentInstanceRecord;
using Component = ComponentRecord*;
using ComponentInstance = ComponentInstanceRecord*;

struct ComponentDescription {
    OSType componentType = 0;
    OSType componentSubType = 0;
    OSType componentManufacturer = 0;
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;
};

// A component with this flag is asked at registration (selector -5) whether
// it wants to stay registered; a nonzero answer unregisters it.
constexpr uint32_t cmpWantsRegisterMessage = 1u << 31;

enum : int16_t {
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
    kComponentRegisterSelect = -5,
    kComponentTargetSelect = -6,
};

constexpr OSErr resNotFound = -192;
constexpr OSErr invalidComponentID = -3000;
constexpr ComponentResult badComponentInstance = static_cast<int32_t>(0x80008001);
constexpr ComponentResult badComponentSelector = static_cast<int32_t>(0x80008002);

// A call's parameter block. Each argument takes one pointer-sized word; the
// size still counts 4 bytes a word, as the system's code states its sizes.
// For the platform's own calls word 0 holds the last argument. The calling
// instance occupies the word after the last parameter word.
constexpr int kMaxComponentParamWords = 16;
struct ComponentParameters {
    uint8_t flags = 0;
    uint8_t paramSize = 0;
    int16_t what = 0;
    uintptr_t params[kMaxComponentParamWords + 1] = {};
};

// A component's entry point: the call's block and its instance's storage.
using ComponentRoutine = ComponentResult (*)(ComponentParameters* params, void* storage);
// A routine of a component's dispatch table (see ComponentFunction).
using ComponentFunctionUPP = ComponentResult (*)(void* storage, ComponentParameters* params);

// Resources a component registers with: string lists by id, and typed
// resources of raw bytes by type and id.
struct ComponentStringList {
    int16_t id = 0;
    std::vector<std::string> strings;
};
struct ComponentResource {
    OSType type = 0;
    int16_t id = 0;
    std::vector<uint8_t> bytes;
};
struct ComponentResources {
    std::vector<ComponentStringList> stringLists;
    std::vector<ComponentResource> resources;
};

// Registration, in registration order. 0 when the entry is null or the
// component declines the register message.
Component RegisterComponent(const ComponentDescription& description, ComponentRoutine entry,
                            const char* name, const ComponentResources& resources = {});

// The next component after `previous` (0: the first) that matches.
Component FindNextComponent(Component previous, const ComponentDescription* looking);
int32_t CountComponentInstances(Component c);

// The description (flags mask 0) and the name as a Pascal string; the
// information and icon handles, when given, are emptied: registrations carry
// neither.
OSErr GetComponentInfo(Component c, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon);
OSErr GetComponentInfo(ComponentInstance ci, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon);

// 0 for no component.
intptr_t GetComponentRefcon(Component c);
intptr_t GetComponentRefcon(ComponentInstance ci);
void SetComponentRefcon(Component c, intptr_t refcon);
void SetComponentRefcon(ComponentInstance ci, intptr_t refcon);

// Item `index` (from 1) of string list `strListID`; resNotFound when either
// is missing (the string is then empty).
OSErr GetComponentIndString(Component c, Str255 theString, int16_t strListID, int16_t index);
OSErr GetComponentIndString(ComponentInstance ci, Str255 theString, int16_t strListID, int16_t index);
// A new handle holding the resource's bytes (the caller disposes of it);
// resNotFound and a null handle when there is none.
OSErr GetComponentResource(Component c, OSType resType, int16_t resID, Handle* theResource);
OSErr GetComponentResource(ComponentInstance ci, OSType resType, int16_t resID, Handle* theResource);

// Opening sends the open selector with the new instance; when the component
// answers an error, it is sent close and the instance is disposed of. A
// 32-bit failure reads as its low 16 bits, or -1 when those are 0.
OSErr OpenAComponent(Component c, ComponentInstance* ci);
ComponentInstance OpenComponent(Component c);  // 0 on failure
// Opens the first component of that type and subtype.
OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci);
// badComponentInstance (as an OSErr) for 0 or an instance that is not open.
OSErr CloseComponent(ComponentInstance ci);

void* GetComponentInstanceStorage(ComponentInstance ci);
void SetComponentInstanceStorage(ComponentInstance ci, void* storage);

// Calls the instance named in the block; badComponentInstance when there is
// none, paramErr for a block whose size is not whole words.
ComponentResult CallComponentDispatch(ComponentParameters* cp);
// Sends the same call to another instance.
ComponentResult DelegateComponentCall(ComponentParameters* originalParams, ComponentInstance ci);
// Calls a dispatch-table routine directly.
ComponentResult CallComponentFunctionWithStorage(void* storage, ComponentParameters* params,
                                                 ComponentFunctionUPP func);
ComponentResult CallComponentCanDo(ComponentInstance ci, int16_t ftnNumber);
ComponentResult ComponentFunctionImplemented(ComponentInstance ci, int16_t ftnNumber);
ComponentResult ComponentSetTarget(ComponentInstance ci, ComponentInstance target);

namespace quicktime {

// Closes every instance still open, newest first, and forgets every
// registration, so that each test starts from an empty manager.
void ResetComponentsForTests();

}  // namespace quicktime
