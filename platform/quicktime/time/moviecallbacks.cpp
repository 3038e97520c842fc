/*
 * Keeps the movie extremes callbacks in one process-wide table guarded by a single mutex.
 * NewCallBack adds an unarmed entry for a time base and returns its id as the QTCallBack.
 * CallMeWhen arms it with a routine, a refcon and start/stop triggers, and CancelCallBack disarms
 * it. FireExtremesCallBacks disarms each armed entry of a time base that matches the trigger, then
 * runs the routines outside the lock. DisposeCallBack and DisposeCallBacksOf erase entries, after
 * which their handles are refused everywhere.
 */
#include "quicktime/time/moviecallbacks.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Callback values are identifiers of this table, never dereferenced and
// never reused, so a disposed one is refused rather than followed.
struct Armed {
    QTCallBackUPP routine = nullptr;
    intptr_t refCon = 0;
    // Only the triggerAtStart and triggerAtStop bits, masked in CallMeWhen; never 0 once armed.
    int32_t triggers = 0;
};

struct CallBackEntry {
    TimeBase base = nullptr;
    // Kept apart from the arming, so cancelling and firing leave the entry and its time base in
    // place for a later CallMeWhen.
    bool armed = false;
    Armed arming;
};

struct CallBackTable {
    std::mutex lock;
    // Starts at 1, so no id is 0, the null QTCallBack; it only grows, which is what keeps ids from
    // being reused.
    uintptr_t next = 1;
    std::map<uintptr_t, CallBackEntry> entries;  // ordered: callbacks fire in the order they were made
};

CallBackTable& TheCallBackTable() {
    static CallBackTable table;
    return table;
}

uintptr_t CallBackId(QTCallBack cb) { return reinterpret_cast<uintptr_t>(cb); }
QTCallBack CallBackOf(uintptr_t id) { return reinterpret_cast<QTCallBack>(id); }

}  // namespace

QTCallBack NewCallBack(TimeBase tb, int16_t cbType) {
    // Only callBackAtExtremes is supported; a null time base or any other type yields a null
    // callback.
    if (!tb || cbType != callBackAtExtremes) return nullptr;
    CallBackTable& table = TheCallBackTable();
    std::lock_guard guard(table.lock);
    const uintptr_t id = table.next++;
    table.entries.emplace(id, CallBackEntry{tb, false, {}});
    return CallBackOf(id);
}

// param2 and param3 are ignored; bits of param1 other than the two triggers are dropped, so param1
// = triggerAtStart plus any other bits arms for start only.
OSErr CallMeWhen(QTCallBack cb, QTCallBackUPP callBackProc, intptr_t refCon, int32_t param1, int32_t, int32_t) {
    const int32_t triggers = param1 & (triggerAtStart | triggerAtStop);
    if (!callBackProc || !triggers) return paramErr;
    CallBackTable& table = TheCallBackTable();
    std::lock_guard guard(table.lock);
    const auto it = table.entries.find(CallBackId(cb));
    // An unknown or disposed callback gives paramErr; a missing routine or no trigger bit is
    // refused before the lock is taken.
    if (it == table.entries.end()) return paramErr;
    it->second.armed = true;
    // Arming again replaces the earlier routine, refcon and triggers.
    it->second.arming = {callBackProc, refCon, triggers};
    return noErr;
}

void CancelCallBack(QTCallBack cb) {
    CallBackTable& table = TheCallBackTable();
    std::lock_guard guard(table.lock);
    const auto it = table.entries.find(CallBackId(cb));
    // An unknown callback is ignored; a known one keeps its entry and may be armed again.
    if (it != table.entries.end()) it->second.armed = false;
}

void DisposeCallBack(QTCallBack cb) {
    CallBackTable& table = TheCallBackTable();
    std::lock_guard guard(table.lock);
    // Erasing an id that is not there does nothing, so disposing twice is harmless.
    table.entries.erase(CallBackId(cb));
}

TimeBase GetCallBackTimeBase(QTCallBack cb) {
    CallBackTable& table = TheCallBackTable();
    std::lock_guard guard(table.lock);
    const auto it = table.entries.find(CallBackId(cb));
    return it == table.entries.end() ? nullptr : it->second.base;
}

namespace quicktime {

// `trigger` is tested with a bitwise AND, so passing both bits fires entries armed for either.
void FireExtremesCallBacks(TimeBase tb, int32_t trigger) {
    std::vector<std::pair<uintptr_t, Armed>> due;
    {
        CallBackTable& table = TheCallBackTable();
        std::lock_guard guard(table.lock);
        // Map order is ascending id, which is creation order, so routines run in the order their
        // callbacks were made.
        for (auto& [id, entry] : table.entries) {
            if (entry.base != tb || !entry.armed || !(entry.arming.triggers & trigger)) continue;
            entry.armed = false;  // one shot per arming
            due.emplace_back(id, entry.arming);
        }
    }
    // Run without the lock, so that a routine may arm its callback again;
    // one disposed of by an earlier routine is passed over.
    for (const auto& [id, armed] : due) {
        {
            CallBackTable& table = TheCallBackTable();
            std::lock_guard guard(table.lock);
            // Only disposal is checked here: a callback that an earlier routine merely cancelled
            // was already collected and still runs.
            if (!table.entries.count(id)) continue;
        }
        // Called with the lock released, with the callback's own handle and the refcon from its
        // arming.
        armed.routine(CallBackOf(id), armed.refCon);
    }
}

// Erases every entry on that base, armed or not; their handles are refused from then on, including
// by a FireExtremesCallBacks already collecting.
void DisposeCallBacksOf(TimeBase tb) {
    CallBackTable& table = TheCallBackTable();
    std::lock_guard guard(table.lock);
    std::erase_if(table.entries, [&](const auto& item) { return item.second.base == tb; });
}

}  // namespace quicktime
