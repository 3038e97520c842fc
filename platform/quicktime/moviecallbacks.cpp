#include "quicktime/moviecallbacks.h"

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
    int32_t triggers = 0;
};

struct Entry {
    TimeBase base = nullptr;
    bool armed = false;
    Armed arming;
};

struct Table {
    std::mutex lock;
    uintptr_t next = 1;
    std::map<uintptr_t, Entry> entries;  // ordered: callbacks fire in the order they were made
};

Table& TheTable() {
    static Table table;
    return table;
}

uintptr_t IdOf(QTCallBack cb) { return reinterpret_cast<uintptr_t>(cb); }
QTCallBack CallBackOf(uintptr_t id) { return reinterpret_cast<QTCallBack>(id); }

}  // namespace

QTCallBack NewCallBack(TimeBase tb, int16_t cbType) {
    if (!tb || cbType != callBackAtExtremes) return nullptr;
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    const uintptr_t id = table.next++;
    table.entries.emplace(id, Entry{tb, false, {}});
    return CallBackOf(id);
}

OSErr CallMeWhen(QTCallBack cb, QTCallBackUPP callBackProc, intptr_t refCon, int32_t param1, int32_t, int32_t) {
    const int32_t triggers = param1 & (triggerAtStart | triggerAtStop);
    if (!callBackProc || !triggers) return paramErr;
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    const auto it = table.entries.find(IdOf(cb));
    if (it == table.entries.end()) return paramErr;
    it->second.armed = true;
    it->second.arming = {callBackProc, refCon, triggers};
    return noErr;
}

void CancelCallBack(QTCallBack cb) {
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    const auto it = table.entries.find(IdOf(cb));
    if (it != table.entries.end()) it->second.armed = false;
}

void DisposeCallBack(QTCallBack cb) {
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    table.entries.erase(IdOf(cb));
}

TimeBase GetCallBackTimeBase(QTCallBack cb) {
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    const auto it = table.entries.find(IdOf(cb));
    return it == table.entries.end() ? nullptr : it->second.base;
}

namespace quicktime {

void FireExtremesCallBacks(TimeBase tb, int32_t trigger) {
    std::vector<std::pair<uintptr_t, Armed>> due;
    {
        Table& table = TheTable();
        std::lock_guard guard(table.lock);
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
            Table& table = TheTable();
            std::lock_guard guard(table.lock);
            if (!table.entries.count(id)) continue;
        }
        armed.routine(CallBackOf(id), armed.refCon);
    }
}

void DisposeCallBacksOf(TimeBase tb) {
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    std::erase_if(table.entries, [&](const auto& item) { return item.second.base == tb; });
}

}  // namespace quicktime
