// The default notification centre: observers register a closure for a name
// and, optionally, one sending object; a post delivers at once, on the
// posting (main) thread, to every matching observer in the order they
// registered. Observers remove themselves before they go.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace appkit {

class Object;

struct Notification {
    std::string name;
    Object* object = nullptr;  // the sender, or null
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `observer` identifies the registration for removal only. An empty name
    // matches every name; a null object matches every sender.
    void addObserver(const void* observer, std::string name, const Object* object, Handler handler);
    // Every registration of `observer`.
    void removeObserver(const void* observer);
    // The registrations of `observer` for this name and sender; an empty name
    // or a null object stands for any.
    void removeObserver(const void* observer, const std::string& name, const Object* object);

    // An observer removed by an earlier handler of the same post is not called.
    void postNotification(const std::string& name, Object* object);

private:
    struct Registration {
        uint64_t id;
        const void* observer;
        std::string name;
        const Object* object;
        Handler handler;
    };
    bool registered(uint64_t id) const;

    std::vector<Registration> registrations_;
    uint64_t nextId_ = 1;
};

}  // namespace appkit
