// The system log: each message goes to standard error prefixed with the
// program's name and process id, one line per message. A test installs a
// LogCapture to collect the messages instead.
#pragma once

#include <string>
#include <vector>

namespace fnd {

// printf formatting into a string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The message as given; a trailing line end is added when missing.
void log(const std::string& message);

// While alive, log() collects messages here instead of writing them (the
// newest capture wins; captures nest).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> messages() const;   // as passed to log()
    bool contains(const std::string& text) const;  // some message holds the text

private:
    friend void log(const std::string& message);
    LogCapture* previous_;
    std::vector<std::string> messages_;
};

}  // namespace fnd
