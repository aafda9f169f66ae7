#pragma once
// An open of a file held at the very moment it happens, for tests that need a process stopped
// with a file it just made on disk (a temporary sibling before its rename, a lock before its
// write): the kernel's permission events on the files of one folder (fanotify) keep the opening
// thread waiting until the test lets it go. An open with O_CREAT is judged once the file exists,
// so the file stands while the open is held. Every other open in the folder goes on at once.
// Needs the privilege to watch (root); watch() answers nothing without it.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qm::test {

class HeldOpen {
public:
    using Matches = std::function<bool(const std::string& name)>;

    // Watches the files directly in each of `folders`: the first open by a process running
    // `program` of a file whose name `matches` accepts is held until let_go() (or until this
    // object goes).
    static std::unique_ptr<HeldOpen> watch(const std::vector<std::filesystem::path>& folders,
                                           const std::filesystem::path& program, Matches matches) {
        const int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_REPORT_TID, O_RDONLY | O_CLOEXEC | O_LARGEFILE);
        if (fd < 0) return nullptr;
        for (const std::filesystem::path& folder : folders) {
            if (::fanotify_mark(fd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0) {
                ::close(fd);
                return nullptr;
            }
        }
        return std::unique_ptr<HeldOpen>(new HeldOpen(fd, std::filesystem::canonical(program), std::move(matches)));
    }

    ~HeldOpen() {
        const std::uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        if (listener_.joinable()) listener_.join();
        let_go();
        ::close(stop_);
        ::close(fan_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    // The name of the file whose open is held, once one is (waiting up to 10 s); nothing then.
    std::optional<std::string> wait_held() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_fd_ >= 0; });
        if (held_fd_ < 0) return std::nullopt;
        return held_name_;
    }

    // Sends `sig` to the process `pid` through a thread of it other than the one whose open is
    // held: a signal the kernel hands to that thread would wait for its open to end before any
    // handler runs. False when it has no other thread.
    bool signal_beside_held(pid_t pid, int sig) {
        pid_t held = 0;
        {
            std::lock_guard lock(mutex_);
            held = held_tid_;
        }
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
            const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
            if (tid != held && ::syscall(SYS_tgkill, pid, tid, sig) == 0) return true;
        }
        return false;
    }

    // The held open goes on; later opens are not held.
    void let_go() {
        std::lock_guard lock(mutex_);
        if (held_fd_ < 0) return;
        allow(held_fd_);
        held_fd_ = -2;
    }

private:
    HeldOpen(int fan, std::filesystem::path program, Matches matches)
        : fan_(fan), stop_(::eventfd(0, EFD_CLOEXEC)), program_(std::move(program)), matches_(std::move(matches)) {
        listener_ = std::thread([this] { listen(); });
    }

    void allow(int event_fd) {
        const fanotify_response answer{event_fd, FAN_ALLOW};
        (void)!::write(fan_, &answer, sizeof answer);
        ::close(event_fd);
    }

    static std::string link_of(const std::string& path) {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }

    void listen() {
        alignas(fanotify_event_metadata) char buf[8192];
        for (;;) {
            pollfd fds[2] = {{fan_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const ssize_t n = ::read(fan_, buf, sizeof buf);
            if (n <= 0) continue;
            auto* event = reinterpret_cast<const fanotify_event_metadata*>(buf);
            for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (event->fd < 0) continue;
                const std::string name =
                    std::filesystem::path(link_of("/proc/self/fd/" + std::to_string(event->fd))).filename().string();
                std::lock_guard lock(mutex_);
                if (held_fd_ == -1 && (event->mask & FAN_OPEN_PERM) && matches_(name) &&
                    link_of("/proc/" + std::to_string(event->pid) + "/exe") == program_.string()) {
                    held_fd_ = event->fd;
                    held_tid_ = event->pid;
                    held_name_ = name;
                    changed_.notify_all();
                    continue;
                }
                allow(event->fd);
            }
        }
    }

    int fan_;
    int stop_;
    std::filesystem::path program_;
    Matches matches_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_fd_ = -1;  // -1: none held yet; -2: let go
    pid_t held_tid_ = 0;  // the thread whose open is held
    std::string held_name_;
    std::thread listener_;
};

}  // namespace qm::test
