// A connection to a simulated card through the user-client seam, as the
// driver connection makes one, with small call helpers for the tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "cardsim/simbus.h"
#include "iokit/iokit.h"

// Status of a scalar call, with the outputs trimmed to the count the call reported.
struct CallResult {
    iokit::IOReturn result;
    std::vector<uint64_t> out;
};

class SimConnection {
public:
    // Opens the index-th service of the board type's class and releases each one skipped. If there
    // are fewer services, connection_ stays 0 and open() returns false.
    explicit SimConnection(uint32_t boardType = 8, uint32_t index = 0) {
        iokit::Handle master = 0, iterator = 0;
        EXPECT_EQ(iokit::MasterPort(&master), iokit::kIOReturnSuccess);
        iokit::GetMatchingServices(master, iokit::ServiceMatching(cardsim::ServiceClassOf(boardType)), &iterator);
        iokit::Handle service = 0;
        for (uint32_t i = 0; i <= index; ++i) {
            if (service != 0) iokit::ObjectRelease(service);
            service = iokit::IteratorNext(iterator);
        }
        if (service != 0) {
            EXPECT_EQ(iokit::ServiceOpen(service, iokit::TaskSelf(), 0, &connection_), iokit::kIOReturnSuccess);
            iokit::ObjectRelease(service);
        }
        iokit::ObjectRelease(iterator);
        iokit::PortDeallocate(iokit::TaskSelf(), master);
    }
    ~SimConnection() {
        if (connection_ != 0) iokit::ServiceClose(connection_);
    }
    // Copies are refused because the destructor closes the handle, and a copy would close it a
    // second time.
    SimConnection(const SimConnection&) = delete;
    SimConnection& operator=(const SimConnection&) = delete;

    // outCount goes in as the capacity and comes back as the number filled, and out is resized to
    // it.
    CallResult Scalars(uint32_t selector, std::initializer_list<uint64_t> in, uint32_t outCount = 0) {
        CallResult r{0, std::vector<uint64_t>(outCount)};
        r.result = iokit::ConnectCallMethod(connection_, selector, in.begin(), static_cast<uint32_t>(in.size()),
                                            nullptr, 0, r.out.data(), &outCount, nullptr, nullptr);
        r.out.resize(outCount);
        return r;
    }

    // Scalar outputs are received and dropped. structOutSize is passed by address, but the size it
    // comes back with is not returned.
    iokit::IOReturn Call(uint32_t selector, std::initializer_list<uint64_t> in, uint32_t outCount,
                         const void* structIn, size_t structInSize, void* structOut, size_t structOutSize) {
        std::vector<uint64_t> out(outCount);
        return iokit::ConnectCallMethod(connection_, selector, in.begin(), static_cast<uint32_t>(in.size()),
                                        structIn, structInSize, out.data(), &outCount, structOut, &structOutSize);
    }

    // On failure the EXPECT records it and 0 is returned, so a caller never indexes an empty
    // vector.
    uint32_t Read(uint32_t reg, uint32_t mask = 0xFFFFFFFF) {
        const CallResult r = Scalars(2, {reg, mask}, 1);
        EXPECT_EQ(r.result, iokit::kIOReturnSuccess) << "register " << reg;
        return r.out.empty() ? 0 : static_cast<uint32_t>(r.out[0]);
    }

    // The selector takes register, mask, value, while this helper takes value before mask.
    iokit::IOReturn Write(uint32_t reg, uint32_t value, uint32_t mask = 0xFFFFFFFF) {
        return Scalars(3, {reg, mask, value}).result;
    }

    // The tests map type 0 for the register window and type 2 for the flash window.
    void* Map(uint32_t type) {
        void* address = nullptr;
        size_t size = 0;
        EXPECT_EQ(iokit::ConnectMapMemory(connection_, type, iokit::TaskSelf(), &address, &size,
                                          iokit::kIOMapAnywhere),
                  iokit::kIOReturnSuccess);
        return address;
    }

    bool open() const { return connection_ != 0; }

private:
    iokit::Handle connection_ = 0;
};
