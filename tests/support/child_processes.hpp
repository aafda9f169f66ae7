#pragma once
// Test work run in processes of its own, as a second window or a one-shot quillmoor-invoke runs
// beside the first: each child has its own copy of every process-wide store and shares only the
// files with the others, which is what the stores' cross-process locking is for.
#include <chrono>
#include <functional>

namespace qm::test {

// Runs `work(i)` for i in [0, n) in n child processes at once (they start together once all are
// forked) and answers how many of them exited 0; a child whose work throws exits 1.
int run_in_children(int n, const std::function<void(int)>& work);

// A one-way signal between processes, made before they fork: one of them sends it, another waits
// for it, so that a test can order a step of one child before a step of another.
class ProcessSignal {
public:
    ProcessSignal();
    ~ProcessSignal();
    ProcessSignal(const ProcessSignal&) = delete;
    ProcessSignal& operator=(const ProcessSignal&) = delete;

    void send();
    // True once the signal has been sent; false when `timeout` passed first.
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    int fds_[2] = {-1, -1};
};

}  // namespace qm::test
