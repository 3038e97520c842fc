/*
 * Formats text and routes each message either to standard error behind a timestamp, program name
 * and process id, or into the newest LogCapture. Captures form a stack through previous_, pushed
 * on construction and popped on destruction, which restores the right one when they end in the
 * reverse order they began.
 */
#include "foundation/log.h"

#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace fnd {
namespace {

// Guards the capture chain, the captured messages and each write to standard error.
std::mutex logMutex;
LogCapture* currentCapture = nullptr;

// "2024-05-01 12:34:56.789 program[123] ", as the old platform's log lines begin.
std::string linePrefix() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Milliseconds past the whole second: 12345 ms since the epoch gives 345.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local {};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return format("%s.%03d %s[%d] ", stamp, static_cast<int>(millis), program_invocation_short_name,
                  static_cast<int>(::getpid()));
}

}  // namespace

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    // This first pass only measures, and it spends args, so the writing pass uses the copy. A
    // length of zero or a negative one (a formatting error) leaves the result empty.
    const int length = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    }
    va_end(again);
    return text;
}

void log(const std::string& message) {
    std::lock_guard lock(logMutex);
    if (currentCapture) {
        // Kept without the prefix and without an added line end.
        currentCapture->messages_.push_back(message);
        return;
    }
    std::string line = linePrefix() + message;
    if (line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

LogCapture::LogCapture() {
    std::lock_guard lock(logMutex);
    previous_ = currentCapture;
    currentCapture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard lock(logMutex);
    currentCapture = previous_;
}

std::vector<std::string> LogCapture::messages() const {
    std::lock_guard lock(logMutex);
    return messages_;
}

bool LogCapture::contains(const std::string& text) const {
    std::lock_guard lock(logMutex);
    for (const auto& message : messages_) {
        if (message.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace fnd
