/*
 * Keeps registrations in a vector in the order they were added, each with an id from an
 * ever-increasing counter. Removal erases by observer, optionally narrowed by name and sender. A
 * post first copies the matching handlers, then calls each one only if its id is still registered.
 */
#include "appkit/notificationcenter.h"

#include <algorithm>

namespace appkit {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, std::string name, const Object* object, Handler handler) {
    // Ids are never reused, so a registration removed and added again during a post gets a new id
    // and is not called by that post.
    registrations_.push_back({nextId_++, observer, std::move(name), object, std::move(handler)});
}

void NotificationCenter::removeObserver(const void* observer) {
    std::erase_if(registrations_, [&](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name, const Object* object) {
    std::erase_if(registrations_, [&](const Registration& r) {
        return r.observer == observer && (name.empty() || r.name == name) && (!object || r.object == object);
    });
}

bool NotificationCenter::registered(uint64_t id) const {
    return std::any_of(registrations_.begin(), registrations_.end(), [&](const Registration& r) { return r.id == id; });
}

void NotificationCenter::postNotification(const std::string& name, Object* object) {
    // Handlers may add or remove observers, so the matching ones are taken
    // first and each is checked again just before its call.
    std::vector<std::pair<uint64_t, Handler>> matching;
    for (const auto& r : registrations_) {
        // The handler is copied, so erasing its registration during the post does not destroy the
        // closure while it runs.
        if ((r.name.empty() || r.name == name) && (!r.object || r.object == object)) matching.emplace_back(r.id, r.handler);
    }
    const Notification note{name, object};
    for (auto& [id, handler] : matching) {
        // registered scans the whole vector, so each delivery costs one pass over all
        // registrations.
        if (registered(id)) handler(note);
    }
}

}  // namespace appkit
