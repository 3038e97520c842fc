// Accesses to a mapped window that the device must see. Most of a window is
// plain memory; a device claims the few words it reacts to (a programming
// register, a flash array), and stores and loads of those go through these
// two helpers instead of a plain pointer access.
#pragma once

#include <cstddef>
#include <cstdint>

namespace iokit {

class WindowDevice {
public:
    virtual ~WindowDevice() = default;
    // True for a byte offset into the window that the device answers itself.
    virtual bool Claims(size_t offset) const = 0;
    virtual void Write32(size_t offset, uint32_t value) = 0;
    virtual uint32_t Read32(size_t offset) = 0;
};

// The device answers for the window [base, base + size) until it is detached.
void AttachWindowDevice(const volatile void* base, size_t size, WindowDevice* device);
void DetachWindowDevice(const WindowDevice* device);

void WindowWrite32(volatile uint32_t* address, uint32_t value);
uint32_t WindowRead32(const volatile uint32_t* address);

}  // namespace iokit
