/*
 * Tests the iokit calls against fake services. SetUp publishes three services by class name, and
 * tests match them, open connections whose calls reach an EchoClient, and release the handles.
 * TearDown checks that no object is left alive. The file also covers one-shot failures injected at
 * a chosen step, and window memory whose claimed words go to a device. It ends with
 * DriverPatience, which bounds one thread's waits and stops that thread's calls once a driver has
 * not responded.
 */
#include "iokit/iokit.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "iokit/driverpatience.h"
#include "iokit/faults.h"
#include "iokit/service.h"
#include "iokit/window.h"

namespace {

using namespace iokit;

// A driver that answers selector 1 by echoing its scalars doubled and its
// structure reversed, and maps one word of memory.
class EchoClient : public UserClient {
public:
    // Makes CallMethod return kIOReturnNotResponding, so tests can produce a driver that does not
    // respond.
    static constexpr uint32_t kSilentSelector = 2;  // answers as a driver that does not respond
    // Counts every CallMethod on any EchoClient, across threads and tests, so tests compare counts
    // before and after rather than absolute values.
    static inline std::atomic<int> calls{0};

    // The destructor raises the owning service's counter, so closing a connection shows which
    // service it was on.
    explicit EchoClient(int* closed) : closed_(closed) {}
    ~EchoClient() override { ++*closed_; }
    IOReturn CallMethod(uint32_t selector, MethodArguments& a) override {
        ++calls;
        if (selector == kSilentSelector) return kIOReturnNotResponding;
        if (selector != 1) return kIOReturnUnsupported;
        // Echoes the smaller of the input and output counts and reports it back; two scalars in
        // with room for three gives two out.
        const uint32_t n = std::min(a.scalarInCount, a.scalarOutCount);
        for (uint32_t i = 0; i < n; ++i) a.scalarsOut[i] = a.scalarsIn[i] * 2;
        a.scalarOutCount = n;
        const size_t bytes = std::min(a.structInSize, a.structOutSize);
        // Output byte i is input byte bytes-1-i, so {1,2,3} becomes {3,2,1}.
        for (size_t i = 0; i < bytes; ++i) {
            static_cast<uint8_t*>(a.structOut)[i] = static_cast<const uint8_t*>(a.structIn)[bytes - 1 - i];
        }
        a.structOutSize = bytes;
        return kIOReturnSuccess;
    }
    IOReturn MapMemory(uint32_t type, void** address, size_t* size) override {
        // Only type 0 maps, and it gives the client's own 4-byte word, which stays valid while the
        // client lives.
        if (type != 0) return kIOReturnBadArgument;
        *address = &word_;
        *size = sizeof word_;
        return kIOReturnSuccess;
    }

private:
    int* closed_;
    uint32_t word_ = 0;
};

class EchoService : public Service {
public:
    explicit EchoService(int id) : id(id) {}
    IOReturn Open(uint32_t type, std::unique_ptr<UserClient>* client) override {
        if (type != 0) return kIOReturnBadArgument;
        *client = std::make_unique<EchoClient>(&closed);
        return kIOReturnSuccess;
    }
    int id;
    int closed = 0;
};

class IOKitTest : public ::testing::Test {
protected:
    // The service with id 2 is published as "other", so matching "echo" finds ids 1 and 3.
    void SetUp() override {
        for (int id : {1, 2, 3}) {
            services_.push_back(std::make_shared<EchoService>(id));
            PublishService(id == 2 ? "other" : "echo", services_.back());
        }
    }
    // Withdraws the services and clears injected failures; every handle a test took must be
    // released by now, or the live count is not zero.
    void TearDown() override {
        for (const auto& s : services_) WithdrawService(s.get());
        ClearFailures();
        EXPECT_EQ(LiveObjectCount(), 0u);
    }

    // The services of the class in the order matching returns them; a
    // service shows who it is by the connection that closes on it.
    std::vector<int> Match(const char* serviceClass) {
        // Each matched service is opened and closed at once; the service whose counter rose to 1
        // is the one matched, and every counter is reset for the next pass.
        Handle master = 0, iterator = 0;
        EXPECT_EQ(MasterPort(&master), kIOReturnSuccess);
        EXPECT_EQ(GetMatchingServices(master, ServiceMatching(serviceClass), &iterator), kIOReturnSuccess);
        std::vector<int> found;
        while (const Handle service = IteratorNext(iterator)) {
            Handle connection = 0;
            EXPECT_EQ(ServiceOpen(service, TaskSelf(), 0, &connection), kIOReturnSuccess);
            EXPECT_EQ(ServiceClose(connection), kIOReturnSuccess);
            for (const auto& s : services_) {
                if (s->closed == 1) found.push_back(s->id);
                s->closed = 0;
            }
            ObjectRelease(service);
        }
        // An exhausted iterator keeps returning 0.
        EXPECT_EQ(IteratorNext(iterator), 0u);
        ObjectRelease(iterator);
        PortDeallocate(TaskSelf(), master);
        return found;
    }

    // The first "echo" service with a connection open on it; Release gives
    // back the rest, the connection being the test's to close.
    struct Opened {
        Handle master = 0, iterator = 0, service = 0, connection = 0;
    };
    // Checks only the open; Release later gives back the service, iterator and master port, but
    // not the connection.
    static Opened OpenFirstEcho() {
        Opened o;
        MasterPort(&o.master);
        GetMatchingServices(o.master, ServiceMatching("echo"), &o.iterator);
        o.service = IteratorNext(o.iterator);
        EXPECT_EQ(ServiceOpen(o.service, TaskSelf(), 0, &o.connection), kIOReturnSuccess);
        return o;
    }
    static void Release(const Opened& o) {
        ObjectRelease(o.service);
        ObjectRelease(o.iterator);
        PortDeallocate(TaskSelf(), o.master);
    }

    std::vector<std::shared_ptr<EchoService>> services_;
};

TEST_F(IOKitTest, MatchesServicesOfTheClassInPublishOrder) {
    // Matching twice gives the same order, and every handle is released in between.
    EXPECT_EQ(Match("echo"), (std::vector<int>{1, 3}));
    EXPECT_EQ(Match("echo"), (std::vector<int>{1, 3}));
    EXPECT_TRUE(Match("nothing").empty());
}

TEST_F(IOKitTest, MatchingNeedsAClassName) {
    // A null or empty class name gives no matching request.
    EXPECT_EQ(ServiceMatching(nullptr), 0u);
    EXPECT_EQ(ServiceMatching(""), 0u);
}

TEST_F(IOKitTest, InjectedFailuresHitOnceAtTheirStep) {
    Handle master = 0, iterator = 0;
    // FailNext makes the next call at that step return the given code once; the call after it
    // succeeds.
    FailNext(OpenStep::MasterPort, kIOReturnNoResources);
    EXPECT_EQ(MasterPort(&master), kIOReturnNoResources);
    ASSERT_EQ(MasterPort(&master), kIOReturnSuccess);

    FailNext(OpenStep::ServiceMatching, kIOReturnError);
    EXPECT_EQ(ServiceMatching("echo"), 0u);

    // A failed lookup still consumes its matching request.
    FailNext(OpenStep::GetMatchingServices, kIOReturnNoMemory);
    EXPECT_EQ(GetMatchingServices(master, ServiceMatching("echo"), &iterator), kIOReturnNoMemory);
    // Only the master port is still alive: the failed lookup consumed its matching request and
    // made no iterator. Deallocating the port lets TearDown find zero objects.
    EXPECT_EQ(LiveObjectCount(), 1u);
    EXPECT_EQ(PortDeallocate(TaskSelf(), master), kIOReturnSuccess);
}

TEST_F(IOKitTest, CallMethodCarriesScalarsAndStructuresBothWays) {
    const Opened opened = OpenFirstEcho();
    const Handle connection = opened.connection;

    // Doubling 0x1'0000'0001 gives 0x2'0000'0002, which needs the upper 32 bits; 21 gives 42.
    const uint64_t in[2] = {0x1'0000'0001, 21};
    uint64_t out[3] = {};
    // There is room for three scalars out, and the driver reports the two it filled.
    uint32_t outCount = 3;
    const std::array<uint8_t, 3> structIn{1, 2, 3};
    std::array<uint8_t, 3> structOut{};
    size_t structOutSize = structOut.size();
    ASSERT_EQ(ConnectCallMethod(connection, 1, in, 2, structIn.data(), structIn.size(), out,
                                &outCount, structOut.data(), &structOutSize),
              kIOReturnSuccess);
    EXPECT_EQ(outCount, 2u);
    EXPECT_EQ(out[0], 0x2'0000'0002u);  // 64-bit scalars: pointers fit
    EXPECT_EQ(out[1], 42u);
    EXPECT_EQ(structOut, (std::array<uint8_t, 3>{3, 2, 1}));

    // Counts without their buffers are refused before the driver sees them.
    EXPECT_EQ(ConnectCallMethod(connection, 1, nullptr, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              kIOReturnBadArgument);
    // With no counts, the call reaches the driver, which does not know selector 7.
    EXPECT_EQ(ConnectCallMethod(connection, 7, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              kIOReturnUnsupported);

    void* address = nullptr;
    size_t size = 0;
    // Mapping is accepted only with kIOMapAnywhere; the size is EchoClient's single 4-byte word.
    EXPECT_EQ(ConnectMapMemory(connection, 0, TaskSelf(), &address, &size, 0), kIOReturnBadArgument);
    EXPECT_EQ(ConnectMapMemory(connection, 0, TaskSelf(), &address, &size, kIOMapAnywhere), kIOReturnSuccess);
    EXPECT_EQ(size, 4u);

    ASSERT_EQ(ServiceClose(connection), kIOReturnSuccess);
    // services_[0] is id 1, the first "echo" service matched.
    EXPECT_EQ(services_[0]->closed, 1);
    // After closing, the connection handle gives kIOReturnNotOpen for calls and for a second
    // close.
    EXPECT_EQ(ConnectCallMethod(connection, 1, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              kIOReturnNotOpen);
    EXPECT_EQ(ServiceClose(connection), kIOReturnNotOpen);
    // A connection is closed, never released as a plain object.
    Release(opened);
}

// Claims the second word of a two-word window and records what reaches it.
class SecondWordDevice : public WindowDevice {
public:
    // Offsets 4 to 7, the second 32-bit word.
    bool Claims(size_t offset) const override { return offset / 4 == 1; }
    void Write32(size_t, uint32_t value) override { written.push_back(value); }
    // A fixed value, so a read that reaches the device can be told from one that reads memory.
    uint32_t Read32(size_t) override { return 0xD0D0; }
    std::vector<uint32_t> written;
};

TEST(WindowAccess, ClaimedWordsReachTheDeviceAndTheRestIsMemory) {
    uint32_t window[3] = {};
    SecondWordDevice device;
    // An 8-byte window covers window[0] and window[1]; window[2] lies outside it.
    AttachWindowDevice(window, 8, &device);
    WindowWrite32(&window[0], 5);
    WindowWrite32(&window[1], 6);
    WindowWrite32(&window[2], 7);  // outside the attached window
    EXPECT_EQ(window[0], 5u);
    // The claimed word went to the device, so its memory stays 0.
    EXPECT_EQ(window[1], 0u);
    EXPECT_EQ(window[2], 7u);
    EXPECT_EQ(device.written, std::vector<uint32_t>{6});
    EXPECT_EQ(WindowRead32(&window[1]), 0xD0D0u);
    EXPECT_EQ(WindowRead32(&window[0]), 5u);

    // After detaching, writes go to memory and the device receives nothing more.
    DetachWindowDevice(&device);
    WindowWrite32(&window[1], 8);
    EXPECT_EQ(window[1], 8u);
    EXPECT_EQ(device.written.size(), 1u);
}

}  // namespace

// A thread that bounds its waits stops asking a driver that did not respond
// until it asks again; the bound reaches the driver, is gone with the
// patience, and belongs to its thread alone.
TEST_F(IOKitTest, APatientThreadAsksADriverThatDidNotRespondOnlyWhenItAsksAgain) {
    const Opened opened = OpenFirstEcho();
    const Handle connection = opened.connection;
    const auto call = [&](uint32_t selector) {
        uint64_t out = 0;
        uint32_t outCount = 1;
        return ConnectCallMethod(connection, selector, nullptr, 0, nullptr, 0, &out, &outCount, nullptr, nullptr);
    };
    // Returns how many calls reached an EchoClient while the lambda ran.
    const auto callsReached = [](const std::function<void()>& calls) {
        const int before = EchoClient::calls;
        calls();
        return EchoClient::calls - before;
    };
    using std::chrono::milliseconds;

    EXPECT_EQ(ThisThreadsDriverWait(), std::nullopt) << "unbounded unless the thread bounds it";
    // The comma operator runs both calls; without patience, both reach the driver.
    EXPECT_EQ(callsReached([&] { call(EchoClient::kSilentSelector), call(EchoClient::kSilentSelector); }), 2)
        << "a thread without patience asks every time";
    {
        // While it lives, DriverPatience bounds this thread's waits to 200 ms.
        DriverPatience patience(milliseconds(200));
        EXPECT_EQ(ThisThreadsDriverWait(), milliseconds(200));
        EXPECT_EQ(call(1), kIOReturnSuccess);
        EXPECT_FALSE(patience.FoundNotResponding());
        // Only the first call reaches the driver; after it does not respond, the next two return
        // kIOReturnNotResponding without asking.
        EXPECT_EQ(callsReached([&] {
                      EXPECT_EQ(call(EchoClient::kSilentSelector), kIOReturnNotResponding);
                      EXPECT_EQ(call(1), kIOReturnNotResponding);
                      EXPECT_EQ(call(1), kIOReturnNotResponding);
                  }),
                  1);
        EXPECT_TRUE(patience.FoundNotResponding());
        // After the driver fails to respond, calls from this thread carry a wait of zero.
        EXPECT_EQ(ThisThreadsDriverWait(), milliseconds(0)) << "what reaches the driver only tries";
        // A thread without its own patience has no bound and reaches the driver.
        std::thread other([&] {
            EXPECT_EQ(ThisThreadsDriverWait(), std::nullopt);
            EXPECT_EQ(call(1), kIOReturnSuccess) << "another thread asks as ever";
        });
        other.join();
        // AskAgain sets a new 20 ms bound and lets calls reach the driver again.
        patience.AskAgain(milliseconds(20));
        EXPECT_EQ(ThisThreadsDriverWait(), milliseconds(20));
        EXPECT_EQ(callsReached([&] { EXPECT_EQ(call(1), kIOReturnSuccess); }), 1);
        // Leaves the patience having found a driver that did not respond, to show the stop does
        // not outlast it.
        call(EchoClient::kSilentSelector);
    }
    EXPECT_EQ(ThisThreadsDriverWait(), std::nullopt);
    // With the patience gone, calls reach the driver again.
    EXPECT_EQ(callsReached([&] { EXPECT_EQ(call(1), kIOReturnSuccess); }), 1) << "the bound ends with the patience";

    EXPECT_EQ(ServiceClose(connection), kIOReturnSuccess);
    Release(opened);
}
