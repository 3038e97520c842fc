#include "appkit/timer.h"

#include <QCoreApplication>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <map>

#include "appkit/qt/qtsupport.h"

namespace appkit {

namespace {

// One object runs every timer, so that a timer may be let go from inside its
// own callback.
class TimerDispatcher : public QObject {
public:
    using QObject::QObject;
    std::map<int, std::function<void()>> callbacks;

protected:
    void timerEvent(QTimerEvent* event) override {
        auto it = callbacks.find(event->timerId());
        if (it == callbacks.end()) return;
        const auto fire = it->second;  // the callback may invalidate its timer
        fire();
    }
};

TimerDispatcher& dispatcher() {
    qt::ensureGuiApplication();
    static TimerDispatcher* instance = new TimerDispatcher(qApp);
    return *instance;
}

}  // namespace

std::unique_ptr<Timer> Timer::scheduledRepeating(double seconds, std::function<void()> fire) {
    if (!(seconds > 0.0001)) seconds = 0.0001;
    if (seconds > 1.0e6) seconds = 1.0e6;
    const int milliseconds = std::max(1, int(std::lround(seconds * 1000)));
    TimerDispatcher& d = dispatcher();
    const int id = d.startTimer(milliseconds, Qt::PreciseTimer);
    if (id == 0) return std::unique_ptr<Timer>(new Timer(0, seconds));
    d.callbacks[id] = std::move(fire);
    return std::unique_ptr<Timer>(new Timer(id, seconds));
}

Timer::~Timer() { invalidate(); }

void Timer::invalidate() {
    if (id_ == 0) return;
    TimerDispatcher& d = dispatcher();
    d.killTimer(id_);
    d.callbacks.erase(id_);
    id_ = 0;
}

}  // namespace appkit
