/*
 * Runs an in-process component manager. A registry maps 32-bit component identifiers to
 * registrations (entry routine, name, resources, refcon, open count), and instance identifiers to
 * their component and storage. The handles given out are these identifiers cast to pointers, so
 * each entry point turns a pointer back into an identifier and looks it up under the registry's
 * one mutex. Opening allocates an instance and then sends it the open selector. Every call goes
 * through CallComponentDispatch, which finds the entry routine and storage under the lock and runs
 * the routine after releasing it, so components may call back into the manager.
 */
#include "quicktime/components/components.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "quicktime/components/componentcall.h"
#include "quicktime/toolbox/memory.h"

namespace {

// Identifiers: components count up from a value that looks like the
// platform's, instances carry the top bit so either can be told apart.
constexpr uint32_t kFirstComponentId = 0x00010001;
// Instance identifiers start at 0x80000001, while component identifiers count up from 0x00010001
// with the top bit clear.
constexpr uint32_t kInstanceTag = 0x80000000;

struct Registration {
    ComponentDescription description;
    ComponentRoutine entry = nullptr;
    std::string name;
    ComponentResources resources;
    intptr_t refcon = 0;
    // Raised in OpenAComponent and lowered in ForgetInstance.
    int32_t openInstances = 0;
};

struct Instance {
    uint32_t component = 0;
    void* storage = nullptr;
    // Set by CloseComponent, so a second close is refused and the test reset skips an instance
    // that is already closing.
    bool closing = false;
};

struct Registry {
    std::mutex lock;
    // Both ordered by identifier, which is the order of registration and of opening.
    std::map<uint32_t, Registration> components;
    std::map<uint32_t, Instance> instances;
    uint32_t nextComponent = kFirstComponentId;
    uint32_t nextInstance = kInstanceTag | 1;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// 0 for anything that cannot be one of our identifiers.
uint32_t IdOf(const void* p) {
    const auto value = reinterpret_cast<uintptr_t>(p);
    // A pointer wider than 32 bits maps to 0, which matches no identifier because both counters
    // start above 0.
    return value > UINT32_MAX ? 0 : static_cast<uint32_t>(value);
}

Component ComponentOf(uint32_t id) { return reinterpret_cast<Component>(static_cast<uintptr_t>(id)); }
ComponentInstance InstanceOf(uint32_t id) {
    return reinterpret_cast<ComponentInstance>(static_cast<uintptr_t>(id));
}

bool IsInstanceId(uint32_t id) { return (id & kInstanceTag) != 0; }

// The registration a component or an instance names, with the registry locked.
Registration* FindRegistration(Registry& registry, const void* componentOrInstance) {
    uint32_t id = IdOf(componentOrInstance);
    // An instance resolves to its component's registration, so instance and component share name,
    // resources and refcon.
    if (IsInstanceId(id)) {
        const auto instance = registry.instances.find(id);
        if (instance == registry.instances.end()) return nullptr;
        id = instance->second.component;
    }
    const auto it = registry.components.find(id);
    return it == registry.components.end() ? nullptr : &it->second;
}

OSErr MissingError(const void* componentOrInstance) {
    return IsInstanceId(IdOf(componentOrInstance)) ? static_cast<OSErr>(badComponentInstance)
                                                   : invalidComponentID;
}

// A zero type, subtype or manufacturer in the search matches anything; flags are compared only
// under the mask, so a mask of 0 accepts any flags.
bool Matches(const ComponentDescription& registered, const ComponentDescription& looking) {
    const auto field = [](OSType have, OSType want) { return want == 0 || have == want; };
    return field(registered.componentType, looking.componentType) &&
           field(registered.componentSubType, looking.componentSubType) &&
           field(registered.componentManufacturer, looking.componentManufacturer) &&
           (registered.componentFlags & looking.componentFlagsMask) ==
               (looking.componentFlags & looking.componentFlagsMask);
}

// A component's 32-bit answer as the platform's 16-bit result, never
// turning a failure into success.
OSErr ToOSErr(ComponentResult result) {
    // Keeps the low 16 bits, except when they are zero on a failure: 0x00010000 becomes -1 rather
    // than noErr, while -50 stays -50.
    if (result == 0) return noErr;
    const auto low = static_cast<OSErr>(result);
    return low != 0 ? low : OSErr{-1};
}

void ForgetInstance(uint32_t id) {
    Registry& registry = TheRegistry();
    // Takes the lock itself, so callers must not hold it.
    std::lock_guard guard(registry.lock);
    const auto it = registry.instances.find(id);
    if (it == registry.instances.end()) return;
    const auto component = registry.components.find(it->second.component);
    if (component != registry.components.end()) --component->second.openInstances;
    registry.instances.erase(it);
}

OSErr GetInfo(const void* componentOrInstance, ComponentDescription* cd, Handle componentName,
              Handle componentInfo, Handle componentIcon) {
    // The name is copied out under the lock so the handle is resized after the lock is released.
    std::string name;
    {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        const Registration* registration = FindRegistration(registry, componentOrInstance);
        if (!registration) return MissingError(componentOrInstance);
        if (cd) {
            *cd = registration->description;
            // The answered description always has a zero mask.
            cd->componentFlagsMask = 0;
        }
        // Cut to 255 characters so the length fits the single Pascal length byte.
        name = registration->name.substr(0, 255);
    }
    if (componentName) {
        // The handle holds a length byte and then the text: "abc" gives 4 bytes, 3 followed by a,
        // b, c.
        SetHandleSize(componentName, static_cast<Size>(name.size() + 1));
        if (const OSErr err = MemError()) return err;
        **componentName = static_cast<char>(name.size());
        std::memcpy(*componentName + 1, name.data(), name.size());
    }
    // Info and icon handles, when given, are always emptied, since a registration keeps neither.
    for (Handle empty : {componentInfo, componentIcon}) {
        if (!empty) continue;
        SetHandleSize(empty, 0);
        if (const OSErr err = MemError()) return err;
    }
    return noErr;
}

intptr_t GetRefcon(const void* componentOrInstance) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const Registration* registration = FindRegistration(registry, componentOrInstance);
    // An unknown component or instance gives 0, the same as a refcon of 0.
    return registration ? registration->refcon : 0;
}

void SetRefcon(const void* componentOrInstance, intptr_t refcon) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    // The refcon belongs to the registration, so setting it through an instance changes it for the
    // component and every one of its instances.
    if (Registration* registration = FindRegistration(registry, componentOrInstance)) {
        registration->refcon = refcon;
    }
}

OSErr GetIndString(const void* componentOrInstance, Str255 theString, int16_t strListID, int16_t index) {
    if (!theString) return paramErr;
    // Cleared before any error check, so a failed lookup leaves an empty Pascal string.
    theString[0] = 0;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const Registration* registration = FindRegistration(registry, componentOrInstance);
    if (!registration) return MissingError(componentOrInstance);
    const auto& lists = registration->resources.stringLists;
    const auto list = std::find_if(lists.begin(), lists.end(),
                                   [&](const ComponentStringList& l) { return l.id == strListID; });
    // The index is 1-based: index 1 reads strings[0], and 0 or anything past the list gives
    // resNotFound.
    if (list == lists.end() || index < 1 || static_cast<size_t>(index) > list->strings.size()) {
        return resNotFound;
    }
    const std::string& text = list->strings[static_cast<size_t>(index - 1)];
    const size_t length = std::min<size_t>(text.size(), 255);
    std::memcpy(theString + 1, text.data(), length);
    theString[0] = static_cast<unsigned char>(length);
    return noErr;
}

OSErr GetResource(const void* componentOrInstance, OSType resType, int16_t resID, Handle* theResource) {
    if (!theResource) return paramErr;
    *theResource = nullptr;
    std::vector<uint8_t> bytes;
    {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        const Registration* registration = FindRegistration(registry, componentOrInstance);
        if (!registration) return MissingError(componentOrInstance);
        const auto& resources = registration->resources.resources;
        const auto found = std::find_if(resources.begin(), resources.end(), [&](const ComponentResource& r) {
            return r.type == resType && r.id == resID;
        });
        if (found == resources.end()) return resNotFound;
        // Copied under the lock; the handle is allocated after the lock is released.
        bytes = found->bytes;
    }
    const Handle h = NewHandle(static_cast<Size>(bytes.size()));
    if (!h) return MemError();
    // An empty resource comes back as a zero-size handle, not null.
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    *theResource = h;
    return noErr;
}

}  // namespace

Component RegisterComponent(const ComponentDescription& description, ComponentRoutine entry,
                            const char* name, const ComponentResources& resources) {
    if (!entry) return nullptr;
    uint32_t id = 0;
    {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        // The identifier is spent even if the component later declines, so identifiers are never
        // reused.
        id = registry.nextComponent++;
        Registration& registration = registry.components[id];
        registration.description = description;
        registration.entry = entry;
        registration.name = name ? name : "";
        registration.resources = resources;
    }
    const Component component = ComponentOf(id);
    // The lock is released by now, because opening dispatches into the component's own entry
    // routine.
    if (description.componentFlags & cmpWantsRegisterMessage) {
        ComponentInstance ci = nullptr;
        ComponentResult declined = OpenAComponent(component, &ci);
        if (declined == noErr) {
            declined = CallComponent(ci, kComponentRegisterSelect);
            CloseComponent(ci);
        }
        // Failure to open or a non-noErr answer to the register selector removes the registration
        // and returns null.
        if (declined != noErr) {
            Registry& registry = TheRegistry();
            std::lock_guard guard(registry.lock);
            registry.components.erase(id);
            return nullptr;
        }
    }
    return component;
}

Component FindNextComponent(Component previous, const ComponentDescription* looking) {
    if (!looking) return nullptr;
    // A null previous gives 0, so the search starts at the first component; upper_bound then
    // yields only components registered after previous.
    const uint32_t after = IdOf(previous);
    // An instance cannot serve as the place to continue a search.
    if (IsInstanceId(after)) return nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    for (auto it = registry.components.upper_bound(after); it != registry.components.end(); ++it) {
        if (Matches(it->second.description, *looking)) return ComponentOf(it->first);
    }
    return nullptr;
}

int32_t CountComponentInstances(Component c) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const Registration* registration = FindRegistration(registry, c);
    return registration ? registration->openInstances : 0;
}

OSErr GetComponentInfo(Component c, ComponentDescription* cd, Handle componentName, Handle componentInfo,
                       Handle componentIcon) {
    return GetInfo(c, cd, componentName, componentInfo, componentIcon);
}

OSErr GetComponentInfo(ComponentInstance ci, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon) {
    return GetInfo(ci, cd, componentName, componentInfo, componentIcon);
}

intptr_t GetComponentRefcon(Component c) { return GetRefcon(c); }
intptr_t GetComponentRefcon(ComponentInstance ci) { return GetRefcon(ci); }
void SetComponentRefcon(Component c, intptr_t refcon) { SetRefcon(c, refcon); }
void SetComponentRefcon(ComponentInstance ci, intptr_t refcon) { SetRefcon(ci, refcon); }

OSErr GetComponentIndString(Component c, Str255 theString, int16_t strListID, int16_t index) {
    return GetIndString(c, theString, strListID, index);
}

OSErr GetComponentIndString(ComponentInstance ci, Str255 theString, int16_t strListID, int16_t index) {
    return GetIndString(ci, theString, strListID, index);
}

OSErr GetComponentResource(Component c, OSType resType, int16_t resID, Handle* theResource) {
    return GetResource(c, resType, resID, theResource);
}

OSErr GetComponentResource(ComponentInstance ci, OSType resType, int16_t resID, Handle* theResource) {
    return GetResource(ci, resType, resID, theResource);
}

OSErr OpenAComponent(Component c, ComponentInstance* ci) {
    if (!ci) return paramErr;
    *ci = nullptr;
    const uint32_t componentId = IdOf(c);
    uint32_t instanceId = 0;
    {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        // An instance passed where a component is expected is refused as invalidComponentID.
        const auto it = IsInstanceId(componentId) ? registry.components.end()
                                                  : registry.components.find(componentId);
        if (it == registry.components.end()) return invalidComponentID;
        instanceId = registry.nextInstance++;
        // Storage stays null until the component's open routine sets it.
        registry.instances[instanceId].component = componentId;
        ++it->second.openInstances;
    }
    const ComponentInstance instance = InstanceOf(instanceId);
    // The open selector receives the new instance as its only argument, with the instance already
    // in the registry so the routine can reach it.
    const ComponentResult result = CallComponent(instance, kComponentOpenSelect, instance);
    if (result != noErr) {
        // The component may have set up part of its storage before failing;
        // its close routine releases that.
        CallComponent(instance, kComponentCloseSelect, instance);
        // Removing the instance also lowers the open count raised above.
        ForgetInstance(instanceId);
        return ToOSErr(result);
    }
    *ci = instance;
    return noErr;
}

ComponentInstance OpenComponent(Component c) {
    ComponentInstance ci = nullptr;
    return OpenAComponent(c, &ci) == noErr ? ci : nullptr;
}

OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci) {
    if (!ci) return paramErr;
    *ci = nullptr;
    ComponentDescription looking;
    looking.componentType = componentType;
    looking.componentSubType = componentSubType;
    // The first match in registration order is opened.
    const Component found = FindNextComponent(nullptr, &looking);
    if (!found) return invalidComponentID;
    return OpenAComponent(found, ci);
}

OSErr CloseComponent(ComponentInstance ci) {
    const uint32_t id = IdOf(ci);
    {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        const auto it = registry.instances.find(id);
        // An instance already closing is refused, so a close routine that closes itself again gets
        // badComponentInstance instead of recursing.
        if (it == registry.instances.end() || it->second.closing) {
            return static_cast<OSErr>(badComponentInstance);
        }
        it->second.closing = true;
    }
    // The instance stays callable while it closes: close routines use their
    // own instance (refcon, storage) and may call themselves.
    const ComponentResult result = CallComponent(ci, kComponentCloseSelect, ci);
    // Forgotten only after the close routine returns, so the instance stays findable while it
    // closes.
    ForgetInstance(id);
    return ToOSErr(result);
}

void* GetComponentInstanceStorage(ComponentInstance ci) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const auto it = registry.instances.find(IdOf(ci));
    return it == registry.instances.end() ? nullptr : it->second.storage;
}

void SetComponentInstanceStorage(ComponentInstance ci, void* storage) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const auto it = registry.instances.find(IdOf(ci));
    // One pointer slot per instance; setting it on an unknown instance does nothing.
    if (it != registry.instances.end()) it->second.storage = storage;
}

ComponentResult CallComponentDispatch(ComponentParameters* cp) {
    // paramSize counts 4 bytes per argument word whatever the pointer size: two arguments give 8,
    // and the instance word then sits at params[2].
    if (!cp || cp->paramSize % 4 != 0 || cp->paramSize / 4 > kMaxComponentParamWords) return paramErr;
    const uintptr_t instanceWord = cp->params[cp->paramSize / 4];
    // A word wider than 32 bits cannot be one of the registry's identifiers.
    if (instanceWord > UINT32_MAX) return badComponentInstance;
    const auto id = static_cast<uint32_t>(instanceWord);
    ComponentRoutine entry = nullptr;
    void* storage = nullptr;
    {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        const auto instance = registry.instances.find(id);
        if (instance == registry.instances.end()) return badComponentInstance;
        const auto component = registry.components.find(instance->second.component);
        if (component == registry.components.end()) return badComponentInstance;
        entry = component->second.entry;
        storage = instance->second.storage;
    }
    // Called without the lock, so the routine may call the manager or other components.
    return entry(cp, storage);
}

ComponentResult DelegateComponentCall(ComponentParameters* originalParams, ComponentInstance ci) {
    if (!originalParams || originalParams->paramSize % 4 != 0 ||
        originalParams->paramSize / 4 > kMaxComponentParamWords) {
        return paramErr;
    }
    // A copy, so the caller's block keeps its own instance word; only the instance word is
    // replaced.
    ComponentParameters delegated = *originalParams;
    delegated.params[delegated.paramSize / 4] = reinterpret_cast<uintptr_t>(ci);
    return CallComponentDispatch(&delegated);
}

ComponentResult CallComponentFunctionWithStorage(void* storage, ComponentParameters* params,
                                                 ComponentFunctionUPP func) {
    if (!params) return paramErr;
    // A null routine answers badComponentSelector, the same as an unrouted selector.
    return func ? func(storage, params) : badComponentSelector;
}

ComponentResult CallComponentCanDo(ComponentInstance ci, int16_t ftnNumber) {
    // The component answers whether it handles the selector, which it receives as its only
    // argument.
    return CallComponent(ci, kComponentCanDoSelect, ftnNumber);
}

ComponentResult ComponentFunctionImplemented(ComponentInstance ci, int16_t ftnNumber) {
    return CallComponentCanDo(ci, ftnNumber);
}

ComponentResult ComponentSetTarget(ComponentInstance ci, ComponentInstance target) {
    return CallComponent(ci, kComponentTargetSelect, target);
}

namespace quicktime {

void ResetComponentsForTests() {
    Registry& registry = TheRegistry();
    // Closes the newest open instance one at a time and rescans after each close, since close
    // routines may close or open others.
    for (;;) {
        ComponentInstance newest = nullptr;
        {
            std::lock_guard guard(registry.lock);
            for (auto it = registry.instances.rbegin(); it != registry.instances.rend(); ++it) {
                if (!it->second.closing) {
                    newest = InstanceOf(it->first);
                    break;
                }
            }
        }
        if (!newest) break;
        CloseComponent(newest);
    }
    // Whatever is left, including instances caught mid-close, is dropped along with every
    // registration.
    std::lock_guard guard(registry.lock);
    registry.instances.clear();
    registry.components.clear();
}

}  // namespace quicktime
