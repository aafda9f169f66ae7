#pragma once
// The runtime half of the add-on host: one WebAssembly engine for the process with the ticker
// thread "qvx-extension-epoch" advancing its epoch every 10 ms (the granularity of time-outs
// and cancellation), the fixed limits every invocation obeys, the table of running invocations
// and consecutive crash counts, compiled components by path, and the cancel flags of running
// add-on tasks.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "features/addons/runtime/task_registry.hpp"
#include "wasm/component/types.hpp"
#include "wasm/runtime.hpp"

namespace qm::addons {

struct RuntimeLimits {
    std::chrono::nanoseconds invocation_timeout = std::chrono::seconds(5);
    std::uint64_t fuel = 15ull << 30;
    std::uint64_t memory_bytes = 120ull << 20;
    std::uint64_t table_elements = 10000;
    std::uint64_t instances = 16;
    std::uint64_t memories = 4;
    std::uint64_t tables = 8;
    std::uint64_t input_bytes = 16ull << 20;
    std::uint64_t output_bytes = 1ull << 20;
    std::uint64_t component_bytes = 32ull << 20;
    std::uint64_t max_invocations = 4;
    std::uint64_t max_invocations_per_addon = 2;
    std::uint32_t crash_limit = 3;
};

enum class FailureKind { Plain = 0, Crash = 1, Quarantine = 2 };

struct RuntimeFailure {
    std::string message;
    std::string code;
    FailureKind kind = FailureKind::Plain;

    // "code: message"
    std::string display() const { return code + ": " + message; }
};

using InvocationId = std::array<std::uint8_t, 16>;

struct ActiveInvocation {
    std::string addon_id;
    std::shared_ptr<std::atomic<bool>> cancel_flag;
};

struct InvocationTable {
    std::map<InvocationId, ActiveInvocation> active;
    std::map<std::string, std::uint32_t, std::less<>> crash_counts;
};

// A component decoded, validated and ready to instantiate.
struct CompiledComponent {
    wasm::component::Component component;
    wasm::component::CTypePtr type;
};

struct ComponentCacheEntry {
    std::array<std::uint8_t, 32> digest{};
    std::shared_ptr<const CompiledComponent> component;
};

class ExtensionRuntime {
public:
    // Starts the ticker; throws AppError Other "failed to start extension epoch ticker: {}".
    explicit ExtensionRuntime(std::filesystem::path state_dir);
    // Stops the ticker and waits for it: no epoch advance happens more than a tick later.
    ~ExtensionRuntime();
    ExtensionRuntime(const ExtensionRuntime&) = delete;
    ExtensionRuntime& operator=(const ExtensionRuntime&) = delete;

    const RuntimeLimits& limits() const { return limits_; }
    const std::shared_ptr<wasm::Engine>& engine() const { return engine_; }
    const std::filesystem::path& state_dir() const { return state_dir_; }

    // The locks are innermost: never held while another host lock is taken or add-on code runs.
    std::mutex invocation_mutex;
    InvocationTable invocations;
    std::mutex component_cache_mutex;
    std::map<std::filesystem::path, ComponentCacheEntry> component_cache;
    TaskRegistry tasks;

private:
    RuntimeLimits limits_;
    std::shared_ptr<wasm::Engine> engine_ = std::make_shared<wasm::Engine>();
    std::filesystem::path state_dir_;
    std::shared_ptr<std::atomic<bool>> epoch_stop_ = std::make_shared<std::atomic<bool>>(false);
    std::thread ticker_;
};

// The ticker's body: advances the engine's epoch every 10 ms until `stop` reads true.
void run_epoch_ticker(const std::shared_ptr<std::atomic<bool>>& stop, const std::shared_ptr<wasm::Engine>& engine);

// Marks every running invocation of the add-on cancelled and waits until all have left the
// runtime: AppError Other "timed out while cancelling active add-on {} invocations" when some
// are still running 20 ms after the invocation time-out (their flags stay set).
void cancel_addon_invocations(ExtensionRuntime& runtime, std::string_view addon_id);
// Sets the cancel flag of every running task of the add-on; does not wait.
void mark_addon_tasks_cancelled(ExtensionRuntime& runtime, std::string_view addon_id);
void reset_addon_crash_count(ExtensionRuntime& runtime, std::string_view addon_id);

// How a failed call into a component is reported: cancelled (the flag decides, whatever the
// error), timed out (the clock decides), out of fuel, or trapped with the error's text.
RuntimeFailure runtime_failure_text(const wasm::Trap& error, bool cancelled, std::chrono::steady_clock::time_point started,
                                    std::chrono::nanoseconds timeout,
                                    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace qm::addons
