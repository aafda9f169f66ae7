#pragma once
// A folder swapped for a symbolic link and back, as fast as the system allows, in a thread of its
// own while a test runs a writer beside it: the race a gate loses when it checks a path and then
// writes by its name again. The swap is one renameat2(RENAME_EXCHANGE) of the folder and a link
// kept beside it, so the folder's name always stands for one of the two. It runs until stop()
// (or the destructor), and never longer than its time limit; after it the folder stands at its
// name again.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace qm::test {

class LinkSwap {
public:
    // `folder` is made when missing; the link beside it says `link_text` (".git/hooks", say).
    LinkSwap(std::filesystem::path folder, const std::string& link_text,
             std::chrono::seconds limit = std::chrono::seconds(30))
        : folder_(std::move(folder)), link_(folder_.string() + ".swap") {
        std::filesystem::create_directories(folder_);
        std::filesystem::remove(link_);
        std::filesystem::create_symlink(link_text, link_);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        thread_ = std::thread([this, deadline] {
            while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline) {
                if (::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE) == 0)
                    swaps_.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    ~LinkSwap() { stop(); }
    LinkSwap(const LinkSwap&) = delete;
    LinkSwap& operator=(const LinkSwap&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        struct stat st {};
        if (::lstat(folder_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE);
        std::error_code ec;
        std::filesystem::remove(link_, ec);
    }
    std::uint64_t swaps() const { return swaps_.load(); }

private:
    std::filesystem::path folder_;
    std::filesystem::path link_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> swaps_{0};
    std::thread thread_;
};

}  // namespace qm::test
