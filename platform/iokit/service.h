// The driver side of the seam: a driver publishes one service per device
// under its service class, and answers the connections opened on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "iokit/ioreturn.h"

namespace iokit {

// The arguments of one method call as the caller passed them. The driver
// sets the two output counts to what it wrote.
struct MethodArguments {
    const uint64_t* scalarsIn = nullptr;
    uint32_t scalarInCount = 0;
    const void* structIn = nullptr;
    size_t structInSize = 0;
    uint64_t* scalarsOut = nullptr;
    uint32_t scalarOutCount = 0;
    void* structOut = nullptr;
    size_t structOutSize = 0;
};

// One open connection. It is destroyed when the program closes it.
class UserClient {
public:
    virtual ~UserClient() = default;
    virtual IOReturn CallMethod(uint32_t selector, MethodArguments& args) = 0;
    virtual IOReturn MapMemory(uint32_t memoryType, void** address, size_t* size) = 0;
};

class Service {
public:
    virtual ~Service() = default;
    virtual IOReturn Open(uint32_t connectionType, std::unique_ptr<UserClient>* client) = 0;
};

// Services of one class are matched in the order they were published.
void PublishService(const std::string& serviceClass, std::shared_ptr<Service> service);
void WithdrawService(const Service* service);

}  // namespace iokit
