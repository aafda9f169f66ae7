#pragma once
// Runs a reader (or a writer) against a path that is a FIFO without letting one that blocks on it
// hang the test: when the call has not returned after a while, a writer and a reader are opened
// on every FIFO named and closed again, which ends a blocked open (a reader then reads nothing, a
// writer's write fails), and the test is marked failed. A call that refuses the FIFO returns at
// once and never meets them.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qm::test {

inline std::filesystem::path make_fifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + path.string());
    return path;
}

template <class Read>
auto without_hanging(const std::vector<std::filesystem::path>& fifos, Read&& read) {
    auto call = std::async(std::launch::async, std::forward<Read>(read));
    if (call.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the call waited on a FIFO";
        // Releases the blocked open; keeps trying while the reader may not have reached it yet.
        while (call.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            for (const auto& fifo : fifos) {
                for (const int mode : {O_WRONLY, O_RDONLY}) {
                    const int fd = ::open(fifo.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) ::close(fd);
                }
            }
    }
    return call.get();
}

// Stands by a named pipe and, whenever a reader waits on it, opens it for writing and closes it
// again, so that a read that blocked returns (finding nothing) instead of hanging the test. Says
// whether any reader ever opened it: the program must judge such a file without opening it.
class PipeWatch {
public:
    explicit PipeWatch(std::filesystem::path pipe) : pipe_(std::move(pipe)), thread_([this] { run(); }) {}
    ~PipeWatch() { opened(); }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;
    bool opened() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return opened_;
    }

private:
    void run() {
        while (!done_) {
            // Opening a pipe for writing without waiting succeeds only while a reader has it open.
            const int fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                opened_ = true;
                ::close(fd);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    std::filesystem::path pipe_;
    std::atomic<bool> done_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

// Holds a named pipe open for reading from the start, so that a writer's open of it goes on
// instead of waiting for a reader, and says whether any writer opened it (git opens a file it
// writes, a reflog's line or a message, and writes at once): the held end sees its bytes or its
// close. Once one has, a reader that waits on the pipe (git reading back what it wrote) is let go
// by opening it for writing and closing it again, as PipeWatch does; never before, so that those
// opens are not taken for git's.
class PipeWriteWatch {
public:
    explicit PipeWriteWatch(std::filesystem::path pipe)
        : pipe_(std::move(pipe)), fd_(::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this] { run(); }) {}
    ~PipeWriteWatch() {
        opened();
        if (fd_ >= 0) ::close(fd_);
    }
    PipeWriteWatch(const PipeWriteWatch&) = delete;
    PipeWriteWatch& operator=(const PipeWriteWatch&) = delete;
    bool opened() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return opened_;
    }

private:
    void run() {
        while (!done_ && fd_ >= 0) {
            if (!opened_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 1) > 0 && (p.revents & (POLLIN | POLLHUP))) opened_ = true;
                continue;
            }
            const int fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::filesystem::path pipe_;
    int fd_;
    std::atomic<bool> done_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

}  // namespace qm::test
