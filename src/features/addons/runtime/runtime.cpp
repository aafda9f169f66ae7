#include "features/addons/runtime/runtime.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <system_error>

#include "core/error/app_error.hpp"

namespace qm::addons {

namespace {

constexpr auto kTick = std::chrono::milliseconds(10);

}  // namespace

void run_epoch_ticker(const std::shared_ptr<std::atomic<bool>>& stop, const std::shared_ptr<wasm::Engine>& engine) {
    while (!stop->load(std::memory_order_relaxed)) {
        // sleep_until resumes after an interruption for the time that is left.
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + kTick);
        engine->increment_epoch();
    }
}

ExtensionRuntime::ExtensionRuntime(std::filesystem::path state_dir) : state_dir_(std::move(state_dir)) {
    try {
        ticker_ = std::thread([stop = epoch_stop_, engine = engine_] {
            pthread_setname_np(pthread_self(), "qvx-extension-epoch");
            run_epoch_ticker(stop, engine);
        });
    } catch (const std::system_error& e) {
        throw AppError::other(fmt::format("failed to start extension epoch ticker: {}", e.what()));
    }
}

ExtensionRuntime::~ExtensionRuntime() {
    epoch_stop_->store(true, std::memory_order_relaxed);
    if (ticker_.joinable()) ticker_.join();
}

void cancel_addon_invocations(ExtensionRuntime& runtime, std::string_view addon_id) {
    {
        std::lock_guard lock(runtime.invocation_mutex);
        for (auto& [id, inv] : runtime.invocations.active)
            if (inv.addon_id == addon_id) inv.cancel_flag->store(true, std::memory_order_relaxed);
    }
    const auto deadline = std::chrono::steady_clock::now() + runtime.limits().invocation_timeout + std::chrono::milliseconds(20);
    while (true) {
        bool running = false;
        {
            std::lock_guard lock(runtime.invocation_mutex);
            for (const auto& [id, inv] : runtime.invocations.active) running = running || inv.addon_id == addon_id;
        }
        if (!running) return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw AppError::other(fmt::format("timed out while cancelling active add-on {} invocations", addon_id));
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
    }
}

void mark_addon_tasks_cancelled(ExtensionRuntime& runtime, std::string_view addon_id) {
    runtime.tasks.cancel_addon(addon_id);
}

void reset_addon_crash_count(ExtensionRuntime& runtime, std::string_view addon_id) {
    std::lock_guard lock(runtime.invocation_mutex);
    if (auto it = runtime.invocations.crash_counts.find(addon_id); it != runtime.invocations.crash_counts.end())
        runtime.invocations.crash_counts.erase(it);
}

RuntimeFailure runtime_failure_text(const wasm::Trap& error, bool cancelled, std::chrono::steady_clock::time_point started,
                                    std::chrono::nanoseconds timeout, std::chrono::steady_clock::time_point now) {
    if (cancelled) return {"The add-on invocation was cancelled.", "runtime_cancelled", FailureKind::Plain};
    if (now - started >= timeout)
        return {fmt::format("The add-on exceeded its {} ms timeout.",
                            std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count()),
                "runtime_timeout", FailureKind::Crash};
    if (error.kind == wasm::TrapKind::OutOfFuel)
        return {"The add-on exhausted its execution fuel.", "runtime_fuel_exhausted", FailureKind::Crash};
    return {fmt::format("The add-on trapped: {}", error.text), "runtime_trap", FailureKind::Crash};
}

}  // namespace qm::addons
