#pragma once
// Runs a reader against a path that is a FIFO without letting a reader that blocks on it hang
// the test: when the call has not returned after a while, a writer is opened on every FIFO
// named and closed again, which ends a blocked open (it then reads nothing), and the test is
// marked failed. A reader that refuses the FIFO returns at once and never meets the writer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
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
        ADD_FAILURE() << "the reader waited on a FIFO";
        // Releases the blocked open; keeps trying while the reader may not have reached it yet.
        while (call.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            for (const auto& fifo : fifos) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
    }
    return call.get();
}

}  // namespace qm::test
