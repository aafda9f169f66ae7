#pragma once
// Runs a reader (or a writer) against a path that is a FIFO without letting one that blocks on it
// hang the test: when the call has not returned after a while, a writer and a reader are opened
// on every FIFO named and closed again, which ends a blocked open (a reader then reads nothing, a
// writer's write fails), and the test is marked failed. A call that refuses the FIFO returns at
// once and never meets them.
#include <fcntl.h>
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

}  // namespace qm::test
