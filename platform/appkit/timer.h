// Repeating timers on the main event loop. The owner holds the timer;
// invalidating it, or letting it go, stops it.
#pragma once

#include <functional>
#include <memory>

namespace appkit {

class Timer {
public:
    // A period that is not positive (or NaN) counts as 0.1 ms, one over a
    // million seconds as a million seconds.
    static std::unique_ptr<Timer> scheduledRepeating(double seconds, std::function<void()> fire);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void invalidate();
    bool isValid() const { return id_ != 0; }
    double interval() const { return interval_; }

private:
    Timer(int id, double interval) : id_(id), interval_(interval) {}
    int id_;
    double interval_;
};

}  // namespace appkit
