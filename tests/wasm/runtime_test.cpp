// The runtime's own guarantees, which the official suite does not exercise: fuel, epoch
// deadlines, the store's limits, host functions and modules shared between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/platform/process.hpp"
#include "temp_env.hpp"
#include "wasm/runtime.hpp"

using namespace qm::wasm;

namespace {

// Compiles WebAssembly text with the suite's converter (wabt), then with our own compiler.
std::shared_ptr<const Module> wat(const std::string& text) {
    qm::test::TempDir dir("qm-wasm-wat");
    const auto src = dir.path() / "m.wat";
    const auto out = dir.path() / "m.wasm";
    std::ofstream(src) << text;
    qm::process::Command cmd;
    cmd.program = "wat2wasm";
    cmd.args = {"--enable-tail-call", src.string(), "-o", out.string()};
    auto r = qm::process::run(cmd);
    if (!r || !r->success()) throw std::runtime_error("wat2wasm failed: " + (r ? r->err : std::string("not started")));
    std::ifstream in(out, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto m = compile_module(bytes);
    if (!m) throw std::runtime_error(m.error().text());
    return *m;
}

FuncInst* exported(Instance* inst, const char* name) {
    const Extern* e = inst->get_export(name);
    return e && e->kind == ExternKind::Func ? e->func : nullptr;
}

const char* kLoops = R"(
(module
  (func (export "spin") (loop $l (br $l)))
  (func $fib (export "fib") (param i32) (result i32)
    (if (result i32) (i32.lt_u (local.get 0) (i32.const 2))
      (then (local.get 0))
      (else (i32.add (call $fib (i32.sub (local.get 0) (i32.const 1)))
                     (call $fib (i32.sub (local.get 0) (i32.const 2)))))))
  (func $down (export "down") (param i64) (result i64)
    (if (result i64) (i64.eqz (local.get 0)) (then (i64.const 7))
      (else (return_call $down (i64.sub (local.get 0) (i64.const 1))))))
  (func $deep (export "deep") (param i32) (result i32)
    (if (result i32) (i32.eqz (local.get 0)) (then (i32.const 0))
      (else (i32.add (i32.const 1) (call $deep (i32.sub (local.get 0) (i32.const 1))))))))
)";

}  // namespace

TEST(WasmRuntime, FuelRunsOutWithATrapOfItsOwnKind) {
    auto module = wat(kLoops);
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;

    store.set_fuel(100000);
    auto r = store.call(exported(*inst, "fib"), std::vector{Value::i32(10)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)[0].lo, 55u);
    ASSERT_TRUE(store.fuel());
    EXPECT_LT(*store.fuel(), 100000u);
    EXPECT_GT(*store.fuel(), 0u);

    store.set_fuel(5000);
    r = store.call(exported(*inst, "spin"), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::OutOfFuel);
    EXPECT_EQ(r.error().text, "all fuel consumed");
    EXPECT_EQ(store.fuel(), 0u);
}

TEST(WasmRuntime, FuelIsChargedExactlyAcrossJumpsCallsAndReturns) {
    // Fuel is paid per straight run of code; however the runs are cut, a call costs the same
    // every time, succeeds with exactly that much fuel and traps with one unit less.
    auto module = wat(kLoops);
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst);
    FuncInst* fib = exported(*inst, "fib");
    FuncInst* down = exported(*inst, "down");
    for (auto [func, arg] : {std::pair{fib, Value::i32(15)}, std::pair{down, Value::i64(500)}}) {
        store.set_fuel(10000000);
        ASSERT_TRUE(store.call(func, std::vector{arg}));
        const std::uint64_t cost = 10000000 - *store.fuel();
        EXPECT_GT(cost, 500u);
        store.set_fuel(10000000);
        ASSERT_TRUE(store.call(func, std::vector{arg}));
        EXPECT_EQ(10000000 - *store.fuel(), cost);
        store.set_fuel(cost);
        auto r = store.call(func, std::vector{arg});
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(store.fuel(), 0u);
        store.set_fuel(cost - 1);
        r = store.call(func, std::vector{arg});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, TrapKind::OutOfFuel);
        EXPECT_EQ(store.fuel(), 0u);
    }
}

TEST(WasmRuntime, CompilationNeverFusesARunThatABranchLandsInside) {
    // "local.get; i32.const; i32.add" would be one fused instruction, but the loop's branch
    // lands on the add (with its own two operands on the stack): the run must stay apart.
    auto module = wat(R"(
      (module
        (func (export "steps") (param $n i32) (result i32) (local $i i32)
          (local.get $n)
          (i32.const 3)
          (loop $l (param i32 i32) (result i32)
            (i32.add)
            (local.set $i (i32.add (local.get $i) (i32.const 1)))
            (i32.const 7)
            (br_if $l (i32.lt_u (local.get $i) (i32.const 4)))
            (drop))))
    )");
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    auto r = store.call(exported(*inst, "steps"), std::vector{Value::i32(100)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)[0].lo, 100u + 3 + 7 * 3);
}

TEST(WasmRuntime, EpochDeadlineStopsEndlessLoopsAndDeepWorkThroughTheCallback) {
    auto module = wat(kLoops);
    auto engine = std::make_shared<Engine>();
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            engine->increment_epoch();
        }
    });
    for (const char* name : {"spin", "fib"}) {
        SCOPED_TRACE(name);
        Store store(engine);
        auto inst = Linker().instantiate(store, module);
        ASSERT_TRUE(inst);
        int calls = 0;
        store.set_epoch_deadline(1);
        store.set_epoch_callback([&](Store&) -> std::expected<std::uint64_t, Trap> {
            if (++calls < 3) return 1;  // carry on for one more tick, twice
            return std::unexpected(Trap{TrapKind::Interrupted, "invocation timed out"});
        });
        const auto start = std::chrono::steady_clock::now();
        auto r = std::string(name) == "spin" ? store.call(exported(*inst, "spin"), {})
                                             : store.call(exported(*inst, "fib"), std::vector{Value::i32(60)});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, TrapKind::Interrupted);
        EXPECT_EQ(r.error().text, "invocation timed out");
        EXPECT_EQ(calls, 3);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    stop = true;
    ticker.join();
}

TEST(WasmRuntime, StoreLimitsRefuseLargeMemoriesAndTrapGrowthPastThem) {
    auto module = wat(R"(
      (module
        (memory (export "mem") 1)
        (table 1 funcref)
        (func (export "grow") (param i32) (result i32) (memory.grow (local.get 0)))
        (func (export "grow_table") (param i32) (result i32) (table.grow 0 (ref.null func) (local.get 0))))
    )");
    StoreLimits limits;
    limits.memory_bytes = 2 * kPageSize;
    limits.table_elements = 4;
    limits.instances = 1;
    Store store(std::make_shared<Engine>(), limits);
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    auto r = store.call(exported(*inst, "grow"), std::vector{Value::i32(1)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].lo, 1u);  // the old size in pages
    r = store.call(exported(*inst, "grow"), std::vector{Value::i32(1)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::GrowthLimit);
    r = store.call(exported(*inst, "grow_table"), std::vector{Value::i32(3)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].lo, 1u);
    r = store.call(exported(*inst, "grow_table"), std::vector{Value::i32(1)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::GrowthLimit);

    // A second instance is over the count; a memory whose minimum is over the size fails too.
    auto second = Linker().instantiate(store, module);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, InstantiateError::Kind::Limit);
    Store small(std::make_shared<Engine>(), StoreLimits{kPageSize / 2, 10, 10, 10, 10});
    auto big = Linker().instantiate(small, module);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind, InstantiateError::Kind::Limit);
    EXPECT_EQ(big.error().text, "memory minimum of 1 pages exceeds the store's limit of 32768 bytes");
}

TEST(WasmRuntime, DeepRecursionAndTailCallsUseNoNativeStack) {
    auto module = wat(kLoops);
    Store store(std::make_shared<Engine>());
    auto inst = Linker().instantiate(store, module);
    ASSERT_TRUE(inst);
    // A million tail calls run in one frame.
    auto r = store.call(exported(*inst, "down"), std::vector{Value::i64(1000000)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)[0].lo, 7u);
    r = store.call(exported(*inst, "deep"), std::vector{Value::i32(10000)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)[0].lo, 10000u);
    r = store.call(exported(*inst, "deep"), std::vector{Value::i32(1000000)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::CallStackExhausted);
    EXPECT_EQ(r.error().text, "call stack exhausted");
    // The store stays usable after the trap.
    r = store.call(exported(*inst, "fib"), std::vector{Value::i32(15)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].lo, 610u);
}

TEST(WasmRuntime, HostFunctionsAreLinkedByNameAndTheirTrapsEndTheCall) {
    auto module = wat(R"(
      (module
        (import "host" "twice" (func $twice (param i32) (result i32)))
        (import "host" "fail" (func $fail))
        (func (export "quad") (param i32) (result i32) (call $twice (call $twice (local.get 0))))
        (func (export "boom") (call $fail) (unreachable)))
    )");
    Store store(std::make_shared<Engine>());
    Linker linker;
    FuncType i32_i32{{ValType::I32}, {ValType::I32}};
    Extern twice{ExternKind::Func};
    twice.func = store.add_host_func(i32_i32, [](Store&, std::span<const std::uint64_t> a, std::span<std::uint64_t> r) {
        r[0] = static_cast<std::uint32_t>(a[0] * 2);
        return std::optional<Trap>();
    });
    Extern fail{ExternKind::Func};
    fail.func = store.add_host_func(FuncType{}, [](Store&, std::span<const std::uint64_t>, std::span<std::uint64_t>) {
        return std::optional<Trap>(Trap{TrapKind::Host, "the host refused"});
    });
    // Missing imports and imports of the wrong type fail to link.
    auto missing = linker.instantiate(store, module);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, InstantiateError::Kind::Unlinkable);
    EXPECT_EQ(missing.error().text, "unknown import host::twice");
    linker.define("host", "twice", fail);
    auto wrong = linker.instantiate(store, module);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text, "incompatible import type for host::twice: expected [i32] -> [i32], found [] -> []");

    linker.define("host", "twice", twice);
    linker.define("host", "fail", fail);
    auto inst = linker.instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    auto r = store.call(exported(*inst, "quad"), std::vector{Value::i32(5)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].lo, 20u);
    r = store.call(exported(*inst, "boom"), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::Host);
    EXPECT_EQ(r.error().text, "the host refused");
    // Arguments are checked against the function's type.
    r = store.call(exported(*inst, "quad"), std::vector{Value::i64(5)});
    ASSERT_FALSE(r);
}

TEST(WasmRuntime, OneCompiledModuleRunsInEightStoresAtOnce) {
    auto module = wat(kLoops);
    auto engine = std::make_shared<Engine>();
    std::vector<std::uint64_t> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            Store store(engine);
            auto inst = Linker().instantiate(store, module);
            if (!inst) return;
            auto r = store.call(exported(*inst, "fib"), std::vector{Value::i32(20 + static_cast<std::uint32_t>(t % 2))});
            if (r) results[t] = (*r)[0].lo;
        });
    }
    for (auto& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], t % 2 ? 10946u : 6765u) << t;
}

TEST(WasmRuntime, HostCallbacksIntoWebAssemblyShareTheStackAndTheFuel) {
    auto module = wat(R"(
      (module
        (import "host" "back" (func $back (param i32) (result i32)))
        (func (export "work") (param i32) (result i32) (local i32)
          (loop $l
            (local.set 1 (i32.add (local.get 1) (local.get 0)))
            (local.set 0 (i32.sub (local.get 0) (i32.const 1)))
            (br_if $l (local.get 0)))
          (local.get 1))
        (func (export "outer") (param i32) (result i32)
          (i32.add (i32.const 1) (call $back (local.get 0)))))
    )");
    Store store(std::make_shared<Engine>());
    FuncInst* work = nullptr;
    Extern back{ExternKind::Func};
    back.func = store.add_host_func(FuncType{{ValType::I32}, {ValType::I32}},
                                    [&](Store& s, std::span<const std::uint64_t> a, std::span<std::uint64_t> r) {
                                        auto v = s.call(work, std::vector{Value::i32(static_cast<std::uint32_t>(a[0]))});
                                        if (!v) return std::optional<Trap>(v.error());
                                        r[0] = (*v)[0].lo;
                                        return std::optional<Trap>();
                                    });
    Linker linker;
    linker.define("host", "back", back);
    auto inst = linker.instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    work = exported(*inst, "work");

    store.set_fuel(1000000);
    auto r = store.call(work, std::vector{Value::i32(1000)});
    ASSERT_TRUE(r);
    const std::uint64_t work_alone = 1000000 - *store.fuel();
    store.set_fuel(1000000);
    r = store.call(exported(*inst, "outer"), std::vector{Value::i32(1000)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)[0].lo, 500501u);
    EXPECT_GT(1000000 - *store.fuel(), work_alone);  // the callback's fuel is not handed back
    // Running dry inside the callback ends the outer call too.
    store.set_fuel(work_alone / 2);
    r = store.call(exported(*inst, "outer"), std::vector{Value::i32(1000)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::OutOfFuel);
}

TEST(WasmRuntime, HostCallsThatWaitAreStoppedByTheDeadlineWithinATick) {
    auto module = wat(R"(
      (module
        (import "host" "sleep" (func $sleep (param i32)))
        (func (export "nap") (param i32) (call $sleep (local.get 0))))
    )");
    auto engine = std::make_shared<Engine>();
    constexpr auto kTick = std::chrono::milliseconds(50);
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop) {
            std::this_thread::sleep_for(kTick);
            engine->increment_epoch();
        }
    });
    Store store(engine);
    std::atomic<bool> ready{false};
    Extern sleep{ExternKind::Func};
    sleep.func = store.add_host_func(FuncType{{ValType::I32}, {}},
                                     [&](Store& s, std::span<const std::uint64_t> a, std::span<std::uint64_t>) {
                                         return s.wait_interruptible(std::chrono::milliseconds(a[0]), [&] { return ready.load(); });
                                     });
    Linker linker;
    linker.define("host", "sleep", sleep);
    auto inst = linker.instantiate(store, module);
    ASSERT_TRUE(inst) << inst.error().text;
    FuncInst* nap = exported(*inst, "nap");
    using clock = std::chrono::steady_clock;

    // With no deadline near, a short wait runs its whole length and the call succeeds.
    auto start = clock::now();
    auto r = store.call(nap, std::vector{Value::i32(30)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(30));

    // A five-second sleep ends with the deadline: the callback lets it go on for one more
    // tick, then ends the call with its own error.
    int calls = 0;
    store.set_epoch_deadline(1);
    store.set_epoch_callback([&](Store&) -> std::expected<std::uint64_t, Trap> {
        if (++calls < 2) return 1;
        return std::unexpected(Trap{TrapKind::Interrupted, "invocation timed out"});
    });
    start = clock::now();
    r = store.call(nap, std::vector{Value::i32(5000)});
    const auto took = clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, TrapKind::Interrupted);
    EXPECT_EQ(r.error().text, "invocation timed out");
    EXPECT_EQ(calls, 2);
    EXPECT_LT(took, 3 * kTick + 2 * Store::kWaitSlice + std::chrono::milliseconds(100));

    // What the host waits for ends the wait early.
    store.set_epoch_deadline(1000000);
    ready = true;
    start = clock::now();
    r = store.call(nap, std::vector{Value::i32(5000)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_LT(clock::now() - start, std::chrono::seconds(1));
    stop = true;
    ticker.join();
}
