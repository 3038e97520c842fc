// The user-client seam: what a program calls to find a driver's service by
// its class name, open a connection to it, call the driver's methods by
// selector and map the driver's memory windows. Every object is a 32-bit
// handle, as the driver connection keeps them; 0 is no object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "iokit/ioreturn.h"

namespace iokit {

using Handle = uint32_t;

IOReturn MasterPort(Handle* masterPort);
IOReturn PortDeallocate(Handle task, Handle port);
Handle TaskSelf();

// A matching request for one service class; 0 when none can be made. It is
// consumed by GetMatchingServices, whatever that answers.
Handle ServiceMatching(const char* serviceClass);
// An iterator over the services of the class, in the order the driver
// published them, so that a board number always names the same card.
IOReturn GetMatchingServices(Handle masterPort, Handle matching, Handle* iterator);
// The next service (released by the caller), 0 at the end.
Handle IteratorNext(Handle iterator);
IOReturn ObjectRelease(Handle object);

IOReturn ServiceOpen(Handle service, Handle task, uint32_t connectionType, Handle* connection);
IOReturn ServiceClose(Handle connection);

// One driver method: scalars are 64-bit so that host addresses fit. The
// output counts say how much room the caller gives; the driver answers with
// exactly what it wrote. The four call forms of the old platform (scalars
// only, scalars and a structure in, scalars and a structure out, structure
// in and out) are all this call.
IOReturn ConnectCallMethod(Handle connection, uint32_t selector, const uint64_t* scalarsIn,
                           uint32_t scalarInCount, const void* structIn, size_t structInSize,
                           uint64_t* scalarsOut, uint32_t* scalarOutCount, void* structOut,
                           size_t* structOutSize);

constexpr uint32_t kIOMapAnywhere = 0x1;

// Maps one of the driver's memory windows into the process. The same window
// of one card maps at the same address every time, and stays mapped while
// the card exists.
IOReturn ConnectMapMemory(Handle connection, uint32_t memoryType, Handle task, void** address,
                          size_t* size, uint32_t options);

}  // namespace iokit
