#pragma once
// Running compiled modules: the engine (shared by every store, owner of the epoch counter), the
// store (all run-time objects of one sandbox, its limits, fuel and epoch deadline), instances,
// the linker of imports by module and name, and calls into exported functions.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "wasm/module.hpp"

namespace qm::wasm {

// Why a call stopped. Callers branch on the kind; the text is for people.
enum class TrapKind {
    Unreachable,
    MemoryOutOfBounds,
    TableOutOfBounds,          // "undefined element"
    UninitializedElement,
    IndirectCallTypeMismatch,
    IntegerDivideByZero,
    IntegerOverflow,
    InvalidConversion,
    CallStackExhausted,
    OutOfFuel,
    GrowthLimit,               // memory.grow or table.grow past the store's limit
    Interrupted,               // the epoch callback ended the call
    Host,                      // a host function failed
    Canonical,                 // a component value broke the canonical ABI (a bad pointer, discriminant, string)
};

struct Trap {
    TrapKind kind = TrapKind::Unreachable;
    std::string text;
};

std::string trap_text(TrapKind kind);

// A reference is a FuncInst pointer (funcref) or a host-chosen number (externref); 0 is null.
using Ref = std::uint64_t;

// A value crossing the boundary between C++ and WebAssembly.
struct Value {
    ValType type = ValType::I32;
    std::uint64_t lo = 0;  // i32 (zero-extended), i64, f32/f64 bits, a Ref, the low half of a v128
    std::uint64_t hi = 0;  // the high half of a v128

    static Value i32(std::uint32_t v) { return {ValType::I32, v, 0}; }
    static Value i64(std::uint64_t v) { return {ValType::I64, v, 0}; }
    static Value f32_bits(std::uint32_t v) { return {ValType::F32, v, 0}; }
    static Value f64_bits(std::uint64_t v) { return {ValType::F64, v, 0}; }
};

class Engine {
public:
    // Advanced by a ticker thread; every store compares its deadline against it.
    void increment_epoch() { epoch_.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t epoch() const { return epoch_.load(std::memory_order_relaxed); }
    // Compiled code reads the counter in place.
    const std::atomic<std::uint64_t>& epoch_counter() const { return epoch_; }

private:
    std::atomic<std::uint64_t> epoch_{0};
};

struct StoreLimits {
    std::uint64_t memory_bytes = std::uint64_t{kMaxPages} * kPageSize;
    std::uint64_t table_elements = 0xFFFFFFFFull;
    std::uint64_t instances = 10000;
    std::uint64_t memories = 10000;
    std::uint64_t tables = 10000;
};

struct Instance;
class Store;
namespace jit {
struct Context;
}

// A host function: reads its arguments and writes its results as 8-byte slots (a v128 takes
// two); returns a trap to stop the call.
using HostFn = std::function<std::optional<Trap>(Store&, std::span<const std::uint64_t> args,
                                                 std::span<std::uint64_t> results)>;

struct FuncInst {
    FuncType type;
    Instance* instance = nullptr;    // null for host functions
    const Function* code = nullptr;  // null for host functions
    const void* native = nullptr;    // the function's machine code, when it was compiled
    HostFn host;
};

struct TableInst {
    TableType type;
    std::vector<Ref> elements;
};

struct MemoryInst {
    MemoryType type;
    std::vector<std::uint8_t> bytes;
    std::uint32_t pages() const { return static_cast<std::uint32_t>(bytes.size() / kPageSize); }
};

struct GlobalInst {
    GlobalType type;
    std::uint64_t lo = 0, hi = 0;
};

struct ElemInst {
    ValType type = ValType::FuncRef;
    std::vector<Ref> elements;  // emptied by elem.drop
};

struct DataInst {
    std::span<const std::uint8_t> bytes;  // emptied by data.drop
};

struct Extern {
    ExternKind kind = ExternKind::Func;
    FuncInst* func = nullptr;
    TableInst* table = nullptr;
    MemoryInst* memory = nullptr;
    GlobalInst* global = nullptr;
};

struct Instance {
    std::shared_ptr<const Module> module;
    std::vector<FuncInst*> funcs;
    std::vector<TableInst*> tables;
    std::vector<MemoryInst*> memories;
    std::vector<GlobalInst*> globals;
    std::vector<ElemInst> elems;
    std::vector<DataInst> datas;
    std::map<std::string, Extern, std::less<>> exports;

    const Extern* get_export(std::string_view name) const;
};

class Store {
public:
    explicit Store(std::shared_ptr<Engine> engine, StoreLimits limits = {});
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    Engine& engine() { return *engine_; }
    const StoreLimits& limits() const { return limits_; }

    // Fuel: when set, every instruction run takes one unit (a run the compiler fused counts as
    // one). It is paid per straight run of code, at each jump, call and return, and running dry
    // traps with OutOfFuel there: at most one run's instructions go past the budget.
    void set_fuel(std::optional<std::uint64_t> fuel) { fuel_ = fuel; }
    std::optional<std::uint64_t> fuel() const { return fuel_; }

    // Epoch deadline: when the engine's epoch reaches it (checked at every function entry and
    // loop back-edge), the callback decides: a number of ticks to continue for, or a trap.
    using EpochCallback = std::function<std::expected<std::uint64_t, Trap>(Store&)>;
    void set_epoch_deadline(std::uint64_t ticks_from_now);
    void set_epoch_callback(EpochCallback cb) { epoch_callback_ = std::move(cb); }

    // For host functions that wait (a sleep, a poll, a child process): waits up to `duration`
    // in slices of at most kWaitSlice, running the same deadline check as WebAssembly code
    // between slices. `ready` (when given) is asked before every slice and ends the wait early
    // when it answers true. Returns the trap that ends the call (the epoch callback's error)
    // when the deadline stops the wait; a host function hands it back as its own result.
    static constexpr std::chrono::milliseconds kWaitSlice{10};
    std::optional<Trap> wait_interruptible(std::chrono::nanoseconds duration,
                                           const std::function<bool()>& ready = {});
    // The deadline check alone: nothing while the engine's epoch is short of the deadline,
    // else what the callback decides (a trap, or nothing with a new deadline).
    std::optional<Trap> check_epoch() {
        if (engine_->epoch() < epoch_deadline_) return std::nullopt;
        return epoch_expired();
    }

    FuncInst* add_host_func(FuncType type, HostFn fn);
    TableInst* add_table(TableType type, Ref init = 0);
    MemoryInst* add_memory(MemoryType type);
    GlobalInst* add_global(GlobalType type, std::uint64_t lo, std::uint64_t hi = 0);

    std::expected<std::vector<Value>, Trap> call(FuncInst* func, std::span<const Value> args);

private:
    friend class Interpreter;
    friend struct Instantiator;
    friend struct JitStoreAccess;

    // The deadline has been reached: the callback's answer, or Interrupted without one.
    std::optional<Trap> epoch_expired();

    std::shared_ptr<Engine> engine_;
    StoreLimits limits_;
    std::optional<std::uint64_t> fuel_;
    std::uint64_t epoch_deadline_ = ~std::uint64_t{0};
    EpochCallback epoch_callback_;
    std::deque<FuncInst> funcs_;
    std::deque<TableInst> tables_;
    std::deque<MemoryInst> memories_;
    std::deque<GlobalInst> globals_;
    std::deque<Instance> instances_;
    std::uint64_t defined_memories_ = 0, defined_tables_ = 0;
    std::unique_ptr<std::uint64_t[]> stack_;  // the value stack, allocated on first call
    std::size_t stack_used_ = 0;              // slots in use by calls in progress (host calls re-enter)
    std::shared_ptr<jit::Context> jit_;       // compiled code's state, made on its first call
};

// Why instantiation failed.
struct InstantiateError {
    enum class Kind {
        Unlinkable,  // an import is missing or has the wrong type
        Limit,       // the store's limits refuse a memory, table or instance
        Trap,        // a segment was out of bounds or the start function trapped
    };
    Kind kind = Kind::Unlinkable;
    std::string text;
    std::optional<Trap> trap;
};

class Linker {
public:
    void define(std::string module, std::string name, Extern value);
    // Every export of the instance under the given module name.
    void define_instance(const std::string& module, const Instance& instance);
    const Extern* find(std::string_view module, std::string_view name) const;

    std::expected<Instance*, InstantiateError> instantiate(Store& store, std::shared_ptr<const Module> module) const;

private:
    std::map<std::pair<std::string, std::string>, Extern, std::less<>> defs_;
};

}  // namespace qm::wasm
