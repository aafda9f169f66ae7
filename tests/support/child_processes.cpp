/*
 * Forks children that block on a shared pipe, lets them go together by closing it, and counts
 * those that exit cleanly; a second pipe-based helper passes one byte between processes to order
 * their steps.
 */
#include "child_processes.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace qm::test {

int run_in_children(int n, const std::function<void(int)>& work) {
    int start[2];
    if (::pipe(start) != 0) return 0;
    std::vector<pid_t> children;
    for (int i = 0; i < n; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char c;
            (void)::read(start[0], &c, 1);  // returns when the parent closes its end
            try {
                work(i);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        // A failed fork is skipped, so it shows in the result: with n = 4 and one failed fork, at
        // most 3 is returned.
        if (pid > 0) children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    int ok = 0;
    for (pid_t pid : children) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) ++ok;
    }
    return ok;
}

ProcessSignal::ProcessSignal() {
    if (::pipe(fds_) != 0) throw std::runtime_error("no pipe for a process signal");
}

ProcessSignal::~ProcessSignal() {
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

void ProcessSignal::send() {
    const char c = 1;
    while (::write(fds_[1], &c, 1) < 0 && errno == EINTR) {
    }
}

// The byte is polled for but left unread, so a later wait, here or in another process holding the
// pipe, sees the signal too.
bool ProcessSignal::wait(std::chrono::milliseconds timeout) {
    pollfd p{.fd = fds_[0], .events = POLLIN, .revents = 0};
    int rc = 0;
    while ((rc = ::poll(&p, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
    }
    return rc > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace qm::test
