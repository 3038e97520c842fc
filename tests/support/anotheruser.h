// A process of another local user's that takes hold of something (opens a
// file, takes a lock) and keeps it until the test lets it go, as an attacker
// sharing the machine would. Acting as another user needs root, which may
// take any ids: the machine need not know the user.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testsupport {

// Whether the test may act as other users.
inline bool MayActAsAnotherUser() { return ::geteuid() == 0; }

class AnotherUsersHold {
public:
    // Runs `take` as user and group `uid` in a child, which then holds all it
    // took until this object ends; `take` answers whether it took it.
    AnotherUsersHold(uid_t uid, const std::function<bool()>& take) {
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const char took = ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
                                      ::setresuid(uid, uid, uid) == 0
                                  ? (take() ? 'y' : 'n')
                                  : 'u';
            if (::write(ready[1], &took, 1) != 1) ::_exit(1);
            char end;
            while (::read(release[0], &end, 1) < 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        ready_ = ready[0];
        release_ = release[1];
    }
    ~AnotherUsersHold() {
        if (release_ >= 0) ::close(release_);
        if (ready_ >= 0) ::close(ready_);
        if (child_ > 0) {
            int status = 0;
            ::waitpid(child_, &status, 0);
        }
    }
    AnotherUsersHold(const AnotherUsersHold&) = delete;
    AnotherUsersHold& operator=(const AnotherUsersHold&) = delete;

    // Empty once the child holds what it took; otherwise why not, after at
    // most a minute.
    std::string Holding() const {
        if (child_ <= 0) return "the other user's process could not be started";
        pollfd fd{ready_, POLLIN, 0};
        if (::poll(&fd, 1, 60000) != 1) return "the other user's process did not answer in a minute";
        char took = 0;
        if (::read(ready_, &took, 1) != 1) return "the other user's process ended before it answered";
        if (took == 'u') return "the process could not become the other user";
        return took == 'y' ? "" : "the other user could not take what the test gave it to take";
    }

private:
    pid_t child_ = -1;
    int ready_ = -1, release_ = -1;
};

}  // namespace testsupport
