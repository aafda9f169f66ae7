#pragma once
// Function bodies decode and validate independently of each other, so a large module spreads
// them over a few threads. The outcome does not depend on the split: when bodies fail, the
// failure of the lowest-numbered one is rethrown, as a sequential walk would have found it.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::wasm::detail {

// Below this much code the threads cost more than they save.
constexpr std::size_t kParallelCodeBytes = 1 << 20;

// Calls body(i) for every i in [0, n). `code_bytes` is the size of the work, which decides
// whether threads are used.
template <class Body>
void for_each_body(std::size_t n, std::size_t code_bytes, Body&& body) {
    const unsigned hw = std::thread::hardware_concurrency();
    if (code_bytes < kParallelCodeBytes || n < 2 || hw < 2) {
        for (std::size_t i = 0; i < n; ++i) body(i);
        return;
    }
    constexpr std::size_t kBatch = 16;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::size_t first_failed = n;
    std::exception_ptr failure;
    auto worker = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t begin = next.fetch_add(kBatch);
            if (begin >= n) return;
            const std::size_t end = std::min(n, begin + kBatch);
            for (std::size_t i = begin; i < end; ++i) {
                try {
                    body(i);
                } catch (...) {
                    std::lock_guard guard(lock);
                    if (i < first_failed) {
                        first_failed = i;
                        failure = std::current_exception();
                    }
                    failed.store(true, std::memory_order_relaxed);
                    break;
                }
            }
        }
    };
    const unsigned count = std::min<unsigned>(std::min(hw, 8u), static_cast<unsigned>((n + kBatch - 1) / kBatch));
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (unsigned t = 1; t < count; ++t) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace qm::wasm::detail
