/*
 * Puts simulated cards on a process-wide bus and publishes each as an I/O service under its board
 * type's class name. A service's Open hands out a user client that holds the card only through a
 * weak pointer, so removing the card from the bus makes later calls answer "no device". Cards are
 * counted per board type in the order added; that count names the card's state file and is also
 * the index Find accepts. Clear takes the entries out under the bus lock and withdraws their
 * services after the lock is released.
 */
#include "cardsim/simbus.h"

#include <algorithm>
#include <stdexcept>

#include "iokit/service.h"

namespace cardsim {
namespace {

// Pairs a board type with the class name its service is published under.
struct ServiceClass {
    uint32_t boardType;
    const char* name;
};

constexpr ServiceClass kServiceClasses[] = {
    {1, "com_zeb_iokit_MAVKDriver_PAVON"},
    {2, "com_zeb_iokit_MAVKDriver_TSD"},
    {4, "com_zeb_iokit_MAVKDriver_THD"},
    {8, "com_zeb_iokit_tarn"},
};

// One open connection; it lets the card go when the program closes it. A call
// holds the card for its length, so removing the card waits for it.
class SimUserClient : public iokit::UserClient {
public:
    explicit SimUserClient(std::weak_ptr<SimCard> card) : card_(std::move(card)) {}
    // The card may already be gone after SimBus::Clear, and then there is no connection count left
    // to lower.
    ~SimUserClient() override {
        if (auto card = card_.lock()) card->CloseConnection();
    }
    iokit::IOReturn CallMethod(uint32_t selector, iokit::MethodArguments& args) override {
        auto card = card_.lock();
        return card ? card->Call(selector, args) : iokit::kIOReturnNoDevice;
    }
    iokit::IOReturn MapMemory(uint32_t memoryType, void** address, size_t* size) override {
        auto card = card_.lock();
        return card ? card->Map(memoryType, address, size) : iokit::kIOReturnNoDevice;
    }

private:
    std::weak_ptr<SimCard> card_;
};

}  // namespace

class SimService : public iokit::Service {
public:
    explicit SimService(std::weak_ptr<SimCard> card) : card_(std::move(card)) {}
    // Only connection type 0 is accepted. The card's own Open may refuse, for example with a
    // failure injected through FailNextOpen, and then no client is made.
    iokit::IOReturn Open(uint32_t connectionType, std::unique_ptr<iokit::UserClient>* client) override {
        auto card = card_.lock();
        if (!card) return iokit::kIOReturnNoDevice;
        if (connectionType != 0) return iokit::kIOReturnBadArgument;
        const iokit::IOReturn result = card->Open();
        if (result != iokit::kIOReturnSuccess) return result;
        *client = std::make_unique<SimUserClient>(card);
        return iokit::kIOReturnSuccess;
    }

private:
    std::weak_ptr<SimCard> card_;
};

// Linear search over the table; a board type it does not list gives nullptr.
const char* ServiceClassOf(uint32_t boardType) {
    const auto* found = std::find_if(std::begin(kServiceClasses), std::end(kServiceClasses),
                                     [boardType](const ServiceClass& c) { return c.boardType == boardType; });
    return found == std::end(kServiceClasses) ? nullptr : found->name;
}

SimBus& SimBus::Instance() {
    // Function-local static, so there is one bus per process and it is built on first use.
    static SimBus bus;
    return bus;
}

SimCard& SimBus::AddCard(const SimCardConfig& config, const std::string& stateDir) {
    const char* serviceClass = ServiceClassOf(config.boardType);
    // Checked before the lock is taken, so an unknown type leaves the bus untouched.
    if (serviceClass == nullptr) {
        throw std::runtime_error("no driver for board type " + std::to_string(config.boardType));
    }
    std::lock_guard lock(mutex_);
    // The new card's index is the number of cards of its type already on the bus: the second card
    // of type 2 gets index 1. Find(2, 1) later returns that same card.
    const auto index = static_cast<uint32_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [&](const Entry& e) { return e.card->Config().boardType == config.boardType; }));
    auto card = std::make_shared<SimCard>(config, stateDir, index);
    auto service = std::make_shared<SimService>(card);
    // Published while the lock is still held, so services appear in the same order as the entries.
    iokit::PublishService(serviceClass, service);
    entries_.push_back({card, service});
    return *card;
}

SimCard* SimBus::Find(uint32_t boardType, uint32_t index) {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
        // Counts down once per matching card. Find(2, 1) skips the first type-2 card (1 becomes 0)
        // and returns the second.
        if (e.card->Config().boardType == boardType && index-- == 0) return e.card.get();
    }
    return nullptr;
}

size_t SimBus::CardCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void SimBus::Clear() {
    std::vector<Entry> removed;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the bus under the lock. The withdrawals and the cards' destruction then
        // happen without it.
        removed.swap(entries_);
    }
    for (const auto& e : removed) iokit::WithdrawService(e.service.get());
}

size_t SimBus::OpenConnections() const {
    std::lock_guard lock(mutex_);
    size_t open = 0;
    for (const auto& e : entries_) open += e.card->OpenConnections();
    return open;
}

ScopedSimCards::ScopedSimCards(std::initializer_list<SimCardConfig> configs) {
    for (const auto& config : configs) cards_.push_back(&SimBus::Instance().AddCard(config));
}

// Clear removes every card on the bus, including cards added outside this object.
ScopedSimCards::~ScopedSimCards() { SimBus::Instance().Clear(); }

}  // namespace cardsim
