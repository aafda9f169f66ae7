#pragma once
// Threads with a chosen name and stack size (std::thread cannot set either).
#include <cstddef>
#include <functional>
#include <string>

namespace qm::platform {

// Runs fn on a new thread with the given stack size and waits for it. Throws std::system_error
// when the thread cannot be started.
void run_on_thread(const std::string& name, std::size_t stack_size, std::function<void()> fn);

}  // namespace qm::platform
