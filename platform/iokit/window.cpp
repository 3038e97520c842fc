#include "iokit/window.h"

#include <mutex>
#include <shared_mutex>
#include <vector>

namespace iokit {
namespace {

struct AttachedWindow {
    uintptr_t begin;
    uintptr_t end;
    WindowDevice* device;
};

class Windows {
public:
    static Windows& Instance() {
        // Never destroyed: cards removed while the program exits still reach it.
        static auto* windows = new Windows;
        return *windows;
    }

    void Attach(uintptr_t begin, size_t size, WindowDevice* device) {
        std::unique_lock lock(mutex_);
        windows_.push_back({begin, begin + size, device});
    }

    void Detach(const WindowDevice* device) {
        std::unique_lock lock(mutex_);
        std::erase_if(windows_, [&](const AttachedWindow& w) { return w.device == device; });
    }

    // Runs the device's access when it claims the address; false leaves the
    // access to plain memory. The lock is shared, so accesses of one
    // program's threads do not wait for each other here.
    template <typename Access>
    bool Route(uintptr_t address, Access access) {
        std::shared_lock lock(mutex_);
        for (const auto& w : windows_) {
            if (address >= w.begin && address < w.end) {
                const size_t offset = address - w.begin;
                if (!w.device->Claims(offset)) return false;
                access(*w.device, offset);
                return true;
            }
        }
        return false;
    }

private:
    std::shared_mutex mutex_;
    std::vector<AttachedWindow> windows_;
};

}  // namespace

void AttachWindowDevice(const volatile void* base, size_t size, WindowDevice* device) {
    Windows::Instance().Attach(reinterpret_cast<uintptr_t>(base), size, device);
}

void DetachWindowDevice(const WindowDevice* device) { Windows::Instance().Detach(device); }

void WindowWrite32(volatile uint32_t* address, uint32_t value) {
    const bool routed = Windows::Instance().Route(
        reinterpret_cast<uintptr_t>(address),
        [value](WindowDevice& device, size_t offset) { device.Write32(offset, value); });
    if (!routed) *address = value;
}

uint32_t WindowRead32(const volatile uint32_t* address) {
    uint32_t value = 0;
    const bool routed = Windows::Instance().Route(
        reinterpret_cast<uintptr_t>(address),
        [&value](WindowDevice& device, size_t offset) { value = device.Read32(offset); });
    return routed ? value : *address;
}

}  // namespace iokit
