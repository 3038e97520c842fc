/*
 * Keeps every object a program reaches through the seam in one process-wide registry keyed by
 * handle, along with the services drivers published and the failures tests queued. A program goes
 * MasterPort, ServiceMatching, GetMatchingServices, IteratorNext, ServiceOpen, then
 * ConnectCallMethod or ConnectMapMemory. Each call checks the kind behind a handle before using
 * it. The registry holds its mutex only while touching its maps; driver Open, CallMethod and
 * MapMemory run afterwards, on shared_ptr copies.
 */
#include "iokit/iokit.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "iokit/driverpatience.h"
#include "iokit/faults.h"
#include "iokit/service.h"

namespace iokit {
namespace {

// The only task handle accepted. Object handles start at 0x100, so they never equal it or 0.
constexpr Handle kTaskSelf = 1;

struct Port {};
struct Matching {
    std::string serviceClass;
};
struct Iterator {
    // A snapshot of the published services at matching time; later publishing or withdrawing
    // leaves it as it was.
    std::vector<std::shared_ptr<Service>> services;
    size_t next = 0;
};
struct ServiceRef {
    std::shared_ptr<Service> service;
};
struct Connection {
    // Shared, so the copy Get hands out keeps the client alive through a call even if another
    // thread closes the connection.
    std::shared_ptr<UserClient> client;
};
using Object = std::variant<Port, Matching, Iterator, ServiceRef, Connection>;

struct Published {
    std::string serviceClass;
    std::shared_ptr<Service> service;
};

// Everything a process holds through the seam, under one lock. Driver calls
// themselves run outside it.
class Registry {
public:
    static Registry& Instance() {
        // Never destroyed: cards removed while the program exits still reach it.
        static auto* registry = new Registry;
        return *registry;
    }

    Handle Add(Object object) {
        std::lock_guard lock(mutex_);
        const Handle handle = nextHandle_++;
        objects_.emplace(handle, std::move(object));
        return handle;
    }

    template <typename T>
    std::optional<T> Get(Handle handle) {
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(handle);
        if (it == objects_.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
        // The copy keeps the service or client alive for the caller after the lock is released.
        return std::get<T>(it->second);
    }

    template <typename T>
    std::optional<T> Take(Handle handle) {
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(handle);
        if (it == objects_.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
        // The entry leaves the map under the lock; the object itself is destroyed later, in the
        // caller.
        T object = std::move(std::get<T>(it->second));
        objects_.erase(it);
        return object;
    }

    bool Release(Handle handle) {
        std::optional<Object> released;
        {
            std::lock_guard lock(mutex_);
            const auto it = objects_.find(handle);
            // Connections are refused here; only ServiceClose ends them.
            if (it == objects_.end() || std::holds_alternative<Connection>(it->second)) return false;
            // Moved into a local so destruction happens after the lock is dropped; a destructor
            // that called back into the registry would otherwise lock mutex_ a second time on the
            // same thread.
            released = std::move(it->second);
            objects_.erase(it);
        }
        return true;  // the object dies here, outside the lock
    }

    Handle NextService(Handle iterator) {
        std::shared_ptr<Service> service;
        {
            std::lock_guard lock(mutex_);
            const auto it = objects_.find(iterator);
            if (it == objects_.end() || !std::holds_alternative<Iterator>(it->second)) return 0;
            auto& iter = std::get<Iterator>(it->second);
            // An exhausted iterator answers 0 on every later call and stays registered until
            // released.
            if (iter.next >= iter.services.size()) return 0;
            service = iter.services[iter.next++];
        }
        // Each call registers a new handle, even for a service returned before.
        return Add(ServiceRef{std::move(service)});
    }

    void Publish(const std::string& serviceClass, std::shared_ptr<Service> service) {
        std::lock_guard lock(mutex_);
        published_.push_back({serviceClass, std::move(service)});
    }

    void Withdraw(const Service* service) {
        std::lock_guard lock(mutex_);
        // Matched by address, so every entry of that service goes, whatever its class.
        std::erase_if(published_, [&](const Published& p) { return p.service.get() == service; });
    }

    std::vector<std::shared_ptr<Service>> ServicesOf(const std::string& serviceClass) {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<Service>> services;
        for (const auto& p : published_) {
            if (p.serviceClass == serviceClass) services.push_back(p.service);
        }
        return services;
    }

    size_t Count() {
        std::lock_guard lock(mutex_);
        return objects_.size();
    }

    // A pending failure of the step, consumed by this call.
    std::optional<IOReturn> TakeFailure(OpenStep step) {
        std::lock_guard lock(mutex_);
        const auto it = failures_.find(step);
        if (it == failures_.end()) return std::nullopt;
        const IOReturn code = it->second;
        failures_.erase(it);
        return code;
    }

    void SetFailure(OpenStep step, IOReturn code) {
        std::lock_guard lock(mutex_);
        // One pending failure per step; a second FailNext before the call replaces the first code.
        failures_[step] = code;
    }

    void ClearFailures() {
        std::lock_guard lock(mutex_);
        failures_.clear();
    }

private:
    std::mutex mutex_;
    Handle nextHandle_ = 0x100;
    std::unordered_map<Handle, Object> objects_;
    std::vector<Published> published_;
    std::map<OpenStep, IOReturn> failures_;
};

}  // namespace

IOReturn MasterPort(Handle* masterPort) {
    if (masterPort == nullptr) return kIOReturnBadArgument;
    // The failure is consumed only after the null check, so a call with a null pointer leaves it
    // for the next call.
    if (const auto failure = Registry::Instance().TakeFailure(OpenStep::MasterPort)) {
        return *failure;
    }
    *masterPort = Registry::Instance().Add(Port{});
    return kIOReturnSuccess;
}

IOReturn PortDeallocate(Handle task, Handle port) {
    if (task != kTaskSelf) return kIOReturnBadArgument;
    return Registry::Instance().Take<Port>(port) ? kIOReturnSuccess : kIOReturnBadArgument;
}

Handle TaskSelf() { return kTaskSelf; }

Handle ServiceMatching(const char* serviceClass) {
    // The failure is taken before the argument check, so even a call with an empty class uses it
    // up.
    if (Registry::Instance().TakeFailure(OpenStep::ServiceMatching)) return 0;
    if (serviceClass == nullptr || *serviceClass == '\0') return 0;
    return Registry::Instance().Add(Matching{serviceClass});
}

IOReturn GetMatchingServices(Handle masterPort, Handle matching, Handle* iterator) {
    auto& registry = Registry::Instance();
    // Taken before any check, so the request is gone whatever the answer, an injected failure
    // included; a handle of another kind gives nullopt and then kIOReturnBadArgument.
    const auto request = registry.Take<Matching>(matching);
    if (const auto failure = registry.TakeFailure(OpenStep::GetMatchingServices)) return *failure;
    if (!request || !registry.Get<Port>(masterPort) || iterator == nullptr) {
        return kIOReturnBadArgument;
    }
    *iterator = registry.Add(Iterator{registry.ServicesOf(request->serviceClass), 0});
    return kIOReturnSuccess;
}

Handle IteratorNext(Handle iterator) { return Registry::Instance().NextService(iterator); }

IOReturn ObjectRelease(Handle object) {
    return Registry::Instance().Release(object) ? kIOReturnSuccess : kIOReturnBadArgument;
}

IOReturn ServiceOpen(Handle service, Handle task, uint32_t connectionType, Handle* connection) {
    auto& registry = Registry::Instance();
    const auto ref = registry.Get<ServiceRef>(service);
    if (!ref || task != kTaskSelf || connection == nullptr) return kIOReturnBadArgument;
    std::unique_ptr<UserClient> client;
    // The driver's Open runs outside the registry lock. Only a success that supplies a client
    // becomes a connection; a success without one answers kIOReturnError.
    const IOReturn result = ref->service->Open(connectionType, &client);
    if (result != kIOReturnSuccess) return result;
    if (!client) return kIOReturnError;
    *connection = registry.Add(Connection{std::move(client)});
    return kIOReturnSuccess;
}

IOReturn ServiceClose(Handle connection) {
    // The client closes when its last user lets go, so a call still running
    // on another thread finishes first.
    return Registry::Instance().Take<Connection>(connection) ? kIOReturnSuccess
                                                             : kIOReturnNotOpen;
}

IOReturn ConnectCallMethod(Handle connection, uint32_t selector, const uint64_t* scalarsIn,
                           uint32_t scalarInCount, const void* structIn, size_t structInSize,
                           uint64_t* scalarsOut, uint32_t* scalarOutCount, void* structOut,
                           size_t* structOutSize) {
    const auto open = Registry::Instance().Get<Connection>(connection);
    if (!open) return kIOReturnNotOpen;
    // A nonzero size with a null buffer is refused before the driver sees it; a null buffer with
    // zero size is allowed.
    if ((scalarInCount > 0 && scalarsIn == nullptr) || (structInSize > 0 && structIn == nullptr)) {
        return kIOReturnBadArgument;
    }
    MethodArguments args;
    args.scalarsIn = scalarsIn;
    args.scalarInCount = scalarInCount;
    args.structIn = structIn;
    args.structInSize = structInSize;
    args.scalarsOut = scalarsOut;
    // A null count pointer reads as no room, so the driver sees 0 and nothing is written back
    // through it.
    args.scalarOutCount = scalarOutCount ? *scalarOutCount : 0;
    args.structOut = structOut;
    args.structOutSize = structOutSize ? *structOutSize : 0;
    if ((args.scalarOutCount > 0 && scalarsOut == nullptr) ||
        (args.structOutSize > 0 && structOut == nullptr)) {
        return kIOReturnBadArgument;
    }
    // Output counts are zeroed so the caller reads nothing from buffers the driver never filled.
    if (ThisThreadGaveUpOnDriver()) {
        if (scalarOutCount) *scalarOutCount = 0;
        if (structOutSize) *structOutSize = 0;
        return kIOReturnNotResponding;
    }
    const IOReturn result = open->client->CallMethod(selector, args);
    // This only flags threads holding a patience; a thread without one keeps reaching the driver.
    if (result == kIOReturnNotResponding) NoteDriverNotResponding();
    if (scalarOutCount) *scalarOutCount = args.scalarOutCount;
    if (structOutSize) *structOutSize = args.structOutSize;
    return result;
}

IOReturn ConnectMapMemory(Handle connection, uint32_t memoryType, Handle task, void** address,
                          size_t* size, uint32_t options) {
    const auto open = Registry::Instance().Get<Connection>(connection);
    if (!open) return kIOReturnNotOpen;
    if (task != kTaskSelf || address == nullptr || size == nullptr ||
        (options & kIOMapAnywhere) == 0) {
        return kIOReturnBadArgument;
    }
    return open->client->MapMemory(memoryType, address, size);
}

void PublishService(const std::string& serviceClass, std::shared_ptr<Service> service) {
    Registry::Instance().Publish(serviceClass, std::move(service));
}

void WithdrawService(const Service* service) { Registry::Instance().Withdraw(service); }

void FailNext(OpenStep step, IOReturn code) { Registry::Instance().SetFailure(step, code); }

void ClearFailures() { Registry::Instance().ClearFailures(); }

// Counts handles of every kind, so a test expecting 0 must have released each port, iterator and
// service and closed each connection.
size_t LiveObjectCount() { return Registry::Instance().Count(); }

}  // namespace iokit
