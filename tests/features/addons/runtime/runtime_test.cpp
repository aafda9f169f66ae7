// The runtime's shared parts as host operations and invocations meet them: the ticker that
// drives deadlines stops with the runtime, cancellation marks an add-on's invocations and waits
// for them to leave, tasks are cancelled by exact add-on id, and a failed call is reported by
// the cancel flag first, then the clock, then the kind of trap.
#include <gtest/gtest.h>

#include <thread>

#include "core/error/app_error.hpp"
#include "features/addons/runtime/runtime.hpp"

using namespace qm::addons;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<std::atomic<bool>> flag() { return std::make_shared<std::atomic<bool>>(false); }

InvocationId id(std::uint8_t n) {
    InvocationId i{};
    i[0] = n;
    return i;
}

}  // namespace

TEST(AddonRuntime, TickerAdvancesTheEpochUntilTheRuntimeEnds) {
    std::shared_ptr<qm::wasm::Engine> engine;
    {
        ExtensionRuntime runtime("/nonexistent/extension-state");
        engine = runtime.engine();
        const auto start = engine->epoch();
        while (engine->epoch() < start + 3) std::this_thread::sleep_for(5ms);
    }
    const auto stopped = engine->epoch();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(engine->epoch(), stopped) << "no tick after the runtime was dropped";
}

TEST(AddonRuntime, CancellationMarksTheAddonsInvocationsAndWaitsForThem) {
    ExtensionRuntime runtime("/nonexistent/extension-state");
    auto mine = flag(), other = flag();
    {
        std::lock_guard lock(runtime.invocation_mutex);
        runtime.invocations.active[id(1)] = {"acme.lint", mine};
        runtime.invocations.active[id(2)] = {"acme.lint2", other};
    }
    // The invocation notices its flag and releases its reservation, as a real one does.
    std::thread invocation([&] {
        while (!mine->load()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        std::lock_guard lock(runtime.invocation_mutex);
        runtime.invocations.active.erase(id(1));
    });
    cancel_addon_invocations(runtime, "acme.lint");
    invocation.join();
    EXPECT_TRUE(mine->load());
    EXPECT_FALSE(other->load()) << "another add-on's invocation runs on";
    {
        std::lock_guard lock(runtime.invocation_mutex);
        EXPECT_EQ(runtime.invocations.active.size(), 1u);
    }
    cancel_addon_invocations(runtime, "acme.idle");  // nothing running: returns at once
}

TEST(AddonRuntime, TasksAreCancelledByExactAddonId) {
    ExtensionRuntime runtime("/nonexistent/extension-state");
    auto a = *runtime.tasks.register_task("acme.lint", "test");
    auto b = *runtime.tasks.register_task("acme.lint", "build");
    auto c = *runtime.tasks.register_task("acme.linter", "test");
    EXPECT_FALSE(runtime.tasks.register_task("acme.lint", "test")) << "one run per add-on and command";
    mark_addon_tasks_cancelled(runtime, "acme.lint");
    EXPECT_TRUE(a->load());
    EXPECT_TRUE(b->load());
    EXPECT_FALSE(c->load());
}

TEST(AddonRuntime, CrashCountResets) {
    ExtensionRuntime runtime("/nonexistent/extension-state");
    runtime.invocations.crash_counts["acme.lint"] = 2;
    runtime.invocations.crash_counts["acme.other"] = 1;
    reset_addon_crash_count(runtime, "acme.lint");
    EXPECT_FALSE(runtime.invocations.crash_counts.contains("acme.lint"));
    EXPECT_EQ(runtime.invocations.crash_counts["acme.other"], 1u);
}

TEST(AddonRuntime, FailedCallsAreReportedInOrderOfCancelClockAndTrap) {
    const auto start = std::chrono::steady_clock::time_point(100s);
    const auto timeout = std::chrono::nanoseconds(5s);
    const qm::wasm::Trap fuel{qm::wasm::TrapKind::OutOfFuel, "all fuel consumed"};
    const qm::wasm::Trap unreachable{qm::wasm::TrapKind::Unreachable, "unreachable"};
    struct Case {
        qm::wasm::Trap error;
        bool cancelled;
        std::chrono::nanoseconds elapsed;
        std::string display;
        FailureKind kind;
    };
    for (const Case& c : std::vector<Case>{
             {unreachable, true, 6s, "runtime_cancelled: The add-on invocation was cancelled.", FailureKind::Plain},
             {unreachable, false, 5s, "runtime_timeout: The add-on exceeded its 5000 ms timeout.", FailureKind::Crash},
             {fuel, false, 4999ms, "runtime_fuel_exhausted: The add-on exhausted its execution fuel.", FailureKind::Crash},
             {unreachable, false, 1s, "runtime_trap: The add-on trapped: unreachable", FailureKind::Crash},
         }) {
        const RuntimeFailure f = runtime_failure_text(c.error, c.cancelled, start, timeout, start + c.elapsed);
        EXPECT_EQ(f.display(), c.display);
        EXPECT_EQ(f.kind, c.kind) << c.display;
    }
}
