// A victim held at one system call of its own while the test changes the
// world under it, as an attacker racing it would: the child runs traced
// from its first step (ptrace), and at the point under test it is stopped
// until the change is made, so the race runs every time rather than by luck.
// A parent may trace its own child without any right of its own.
#pragma once

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace testsupport {

// The string at `address` in the stopped child.
inline std::string StringIn(pid_t child, unsigned long long address) {
    std::string text;
    for (size_t at = 0; at < 4096; at += sizeof(long)) {
        errno = 0;
        const long word = ::ptrace(PTRACE_PEEKDATA, child, address + at, nullptr);
        if (errno != 0) break;
        char bytes[sizeof(long)];
        std::memcpy(bytes, &word, sizeof bytes);
        for (const char c : bytes) {
            if (c == '\0') return text;
            text += c;
        }
    }
    return text;
}

// Whether `text` ends with `end`.
inline bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A point under test: a system call of the victim's, on its way in or out.
struct SystemCallPoint {
    const char* name;
    std::function<bool(pid_t child, const user_regs_struct& regs, bool entering)> reached;
};

// The point where the victim's open of a file whose path ends with `end` has succeeded.
inline SystemCallPoint OpenedFileEndingWith(const char* name, std::string end) {
    return {name, [end = std::move(end)](pid_t child, const user_regs_struct& regs, bool entering) {
                return !entering && regs.orig_rax == SYS_openat && static_cast<long long>(regs.rax) >= 0 &&
                       EndsWith(StringIn(child, regs.rsi), end);
            }};
}

// Runs `victim` in a child traced from its first step; at `point` the child
// is held while `change` runs, then let go. "" once the child ended with 0
// after the change, else why not: the victim's own answer, or that it never
// reached the point.
inline std::string HoldAt(const SystemCallPoint& point, const std::function<int()>& victim,
                          const std::function<bool()>& change) {
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(120);
        ::raise(SIGSTOP);
        ::_exit(victim());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return "the victim did not stop to be traced";
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool entering = true, changed = false;
    int signal = 0;
    while (!changed) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) return "the victim could not be traced";
        signal = 0;
        if (::waitpid(child, &status, 0) != child) return "the victim was lost";
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            return std::string("the victim ended before it reached the point under test (") + point.name + ")";
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        user_regs_struct regs {};
        ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
        if (point.reached(child, regs, entering)) {
            if (!change()) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
                return std::string("the test could not make its change when ") + point.name;
            }
            changed = true;
        }
        entering = !entering;
    }
    ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    if (::waitpid(child, &status, 0) != child) return "the victim was lost";
    if (WIFSIGNALED(status)) return "the victim ended with signal " + std::to_string(WTERMSIG(status));
    return WEXITSTATUS(status) == 0 ? "" : "the victim answered " + std::to_string(WEXITSTATUS(status));
}

}  // namespace testsupport
