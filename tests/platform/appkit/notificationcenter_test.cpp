/*
 * Tests NotificationCenter's matching and delivery. An observer registers with a token pointer, a
 * name and a sender, where an empty name or a null sender matches any. postNotification calls the
 * matching handlers in registration order. Removal works by token alone or by token plus name and
 * sender. Changes made by a handler during a post take effect as the last cases check. Log turns
 * each delivery into a "label:name" entry so misses and order show.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appkit/notificationcenter.h"
#include "appkit/object.h"

using namespace appkit;

namespace {

// Each observer writes its label into one log, so order and misses show.
struct Log {
    std::vector<std::string> entries;
    // The handler captures this, so the Log must outlive every registration made with it.
    NotificationCenter::Handler note(const std::string& label) {
        return [this, label](const Notification& n) { entries.push_back(label + ":" + n.name); };
    }
};

}  // namespace

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder) {
    NotificationCenter center;
    Object viewA, viewB;
    // Observers are known only by their address, so plain ints serve as tokens.
    int observer1 = 0, observer2 = 0, observer3 = 0;
    Log log;
    center.addObserver(&observer1, "RotateWindows", nullptr, log.note("any sender"));
    center.addObserver(&observer2, "RotateWindows", &viewA, log.note("from A"));
    center.addObserver(&observer3, "", &viewB, log.note("all from B"));

    struct Case { const char* name; Object* sender; std::vector<std::string> delivered; };
    // A post with a null sender reaches only the any-sender observer; a post from B reaches
    // observer3 whatever its name.
    const Case cases[] = {
        {"RotateWindows", &viewA, {"any sender:RotateWindows", "from A:RotateWindows"}},
        {"RotateWindows", &viewB, {"any sender:RotateWindows", "all from B:RotateWindows"}},
        {"RotateWindows", nullptr, {"any sender:RotateWindows"}},
        {"Other", &viewA, {}},
        {"Other", &viewB, {"all from B:Other"}},
    };
    for (const auto& c : cases) {
        log.entries.clear();
        center.postNotification(c.name, c.sender);
        EXPECT_EQ(log.entries, c.delivered) << c.name << " from " << (c.sender == &viewA ? "A" : c.sender ? "B" : "none");
    }
}

TEST(NotificationCenter, HandlerSeesTheSender) {
    NotificationCenter center;
    Object view;
    Object* seen = nullptr;
    int observer = 0;
    center.addObserver(&observer, "RotateWindows", nullptr, [&](const Notification& n) { seen = n.object; });
    center.postNotification("RotateWindows", &view);
    EXPECT_EQ(seen, &view);
}

TEST(NotificationCenter, RemovalByObserverAndBySelection) {
    NotificationCenter center;
    Object viewA, viewB;
    int kept = 0, removed = 0;
    Log log;
    center.addObserver(&kept, "N", &viewA, log.note("kept A"));
    center.addObserver(&kept, "N", &viewB, log.note("kept B"));
    center.addObserver(&kept, "M", nullptr, log.note("kept M"));
    center.addObserver(&removed, "N", nullptr, log.note("removed"));

    // By token alone every registration of that token goes.
    center.removeObserver(&removed);
    center.removeObserver(&kept, "N", &viewB);  // only the B registration of N
    center.postNotification("N", &viewA);
    center.postNotification("N", &viewB);
    center.postNotification("M", &viewB);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"kept A:N", "kept M:M"}));

    log.entries.clear();
    center.removeObserver(&kept, "", nullptr);  // any name, any sender
    center.postNotification("N", &viewA);
    center.postNotification("M", nullptr);
    EXPECT_TRUE(log.entries.empty());
}

TEST(NotificationCenter, ObserversChangedDuringAPost) {
    NotificationCenter center;
    int first = 0, second = 0, late = 0;
    Log log;
    // The first handler removes the second and adds a third: the removed one
    // is not called, the added one waits for the next post.
    center.addObserver(&first, "N", nullptr, [&](const Notification& n) {
        log.entries.push_back("first:" + n.name);
        // second is removed before its turn in this same post, so it is never called.
        center.removeObserver(&second);
        center.addObserver(&late, "N", nullptr, log.note("late"));
    });
    center.addObserver(&second, "N", nullptr, log.note("second"));
    center.postNotification("N", nullptr);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"first:N"}));

    // With first gone, the next post shows that late stayed registered.
    center.removeObserver(&first);
    log.entries.clear();
    center.postNotification("N", nullptr);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"late:N"}));
}

TEST(NotificationCenter, DefaultCenterIsOneObject) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    EXPECT_EQ(&center, &NotificationCenter::defaultCenter());
    int observer = 0, calls = 0;
    center.addObserver(&observer, "RotateWindows", nullptr, [&](const Notification&) { ++calls; });
    NotificationCenter::defaultCenter().postNotification("RotateWindows", nullptr);
    // Removal is needed before returning, because the shared center outlives the captured calls
    // counter.
    center.removeObserver(&observer);
    NotificationCenter::defaultCenter().postNotification("RotateWindows", nullptr);
    EXPECT_EQ(calls, 1);
}
