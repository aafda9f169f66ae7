// Stores, the linker and instantiation: imports matched by module, name and type, the store's
// limits applied, globals and segments initialised in order, and the start function run.
#include <fmt/format.h>

#include <cstring>
#include <thread>

#include "wasm/interpreter.hpp"
#include "wasm/runtime.hpp"

namespace qm::wasm {

std::string trap_text(TrapKind kind) {
    switch (kind) {
        case TrapKind::Unreachable: return "unreachable";
        case TrapKind::MemoryOutOfBounds: return "out of bounds memory access";
        case TrapKind::TableOutOfBounds: return "undefined element";
        case TrapKind::UninitializedElement: return "uninitialized element";
        case TrapKind::IndirectCallTypeMismatch: return "indirect call type mismatch";
        case TrapKind::IntegerDivideByZero: return "integer divide by zero";
        case TrapKind::IntegerOverflow: return "integer overflow";
        case TrapKind::InvalidConversion: return "invalid conversion to integer";
        case TrapKind::CallStackExhausted: return "call stack exhausted";
        case TrapKind::OutOfFuel: return "all fuel consumed";
        case TrapKind::GrowthLimit: return "growth beyond the store's limit";
        case TrapKind::Interrupted: return "interrupted";
        case TrapKind::Host: return "host function failed";
        case TrapKind::Canonical: return "invalid component value";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new kind has no text.
    return "trap";
}

const Extern* Instance::get_export(std::string_view name) const {
    // The map's transparent comparison looks the view up without building a string.
    auto it = exports.find(name);
    return it == exports.end() ? nullptr : &it->second;
}

Store::Store(std::shared_ptr<Engine> engine, StoreLimits limits) : engine_(std::move(engine)), limits_(limits) {}
Store::~Store() = default;

// Counted from the current epoch: at epoch 5, 3 ticks set the deadline to 8, so checks pass
// through 7 and expire at 8. Zero ticks expire at the next check.
void Store::set_epoch_deadline(std::uint64_t ticks_from_now) { epoch_deadline_ = engine_->epoch() + ticks_from_now; }

std::optional<Trap> Store::epoch_expired() {
    if (!epoch_callback_) return Trap{TrapKind::Interrupted, trap_text(TrapKind::Interrupted)};
    auto r = epoch_callback_(*this);
    if (!r) return std::move(r.error());
    // The engine's epoch is read again after the callback, so ticks that passed while it ran are
    // not charged to the new allowance. An answer of 0 makes the next check ask again.
    epoch_deadline_ = engine_->epoch() + *r;
    return std::nullopt;
}

std::optional<Trap> Store::wait_interruptible(std::chrono::nanoseconds duration, const std::function<bool()>& ready) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + duration;
    for (;;) {
        // The deadline is tested before `ready`, so a trap wins when both hold, and both are
        // consulted at least once even for a zero duration.
        if (auto t = check_epoch()) return t;
        if (ready && ready()) return std::nullopt;
        const auto now = clock::now();
        if (now >= until) return std::nullopt;
        // The last slice is cut to the time left: a 25 ms wait sleeps about 10, 10 and 5 ms.
        std::this_thread::sleep_for(std::min<clock::duration>(until - now, kWaitSlice));
    }
}

FuncInst* Store::add_host_func(FuncType type, HostFn fn) {
    // Adding at the back of a deque leaves existing elements in place, so the pointers handed out
    // here and by the other add functions survive later additions.
    FuncInst& f = funcs_.emplace_back();
    // Slot counts are recomputed from the value types, whatever the caller left in them;
    // parameters (i32, v128) take 3 slots.
    type.param_slots = type.result_slots = 0;
    for (ValType v : type.params) type.param_slots += slot_count(v);
    for (ValType v : type.results) type.result_slots += slot_count(v);
    f.type = std::move(type);
    f.host = std::move(fn);
    return &f;
}

// Neither tests the store's limits nor counts towards `defined_tables_`; instantiation does both
// for the tables a module defines. The same holds for `add_memory` and its counter.
TableInst* Store::add_table(TableType type, Ref init) {
    TableInst& t = tables_.emplace_back();
    t.type = type;
    t.elements.assign(type.limits.min, init);
    return &t;
}

MemoryInst* Store::add_memory(MemoryType type) {
    MemoryInst& m = memories_.emplace_back();
    m.type = type;
    // Widened before multiplying, since the byte size of a large memory can exceed 32 bits. New
    // pages must read as zero.
    m.bytes.assign(std::size_t{type.limits.min} * kPageSize, 0);
    return &m;
}

GlobalInst* Store::add_global(GlobalType type, std::uint64_t lo, std::uint64_t hi) {
    GlobalInst& g = globals_.emplace_back();
    g.type = type;
    g.lo = lo;
    g.hi = hi;
    return &g;
}

std::expected<std::vector<Value>, Trap> Store::call(FuncInst* func, std::span<const Value> args) {
    // The interpreter object lasts for one call; the value stack and fuel live in the store, so
    // calls nested through host functions share them.
    return Interpreter(*this).call(func, args);
}

void Linker::define(std::string module, std::string name, Extern value) {
    // A second definition under the same pair replaces the first. Only the Extern's pointers are
    // stored, so the objects behind them must outlive their use through the linker.
    defs_[{std::move(module), std::move(name)}] = value;
}

void Linker::define_instance(const std::string& module, const Instance& instance) {
    // Copies the exports as they stand now; the linker keeps no tie to the Instance's own map.
    for (const auto& [name, ext] : instance.exports) define(module, name, ext);
}

const Extern* Linker::find(std::string_view module, std::string_view name) const {
    auto it = defs_.find(std::pair<std::string, std::string>(module, name));
    return it == defs_.end() ? nullptr : &it->second;
}

namespace {

// An import's limits accept an actual size and maximum when the size is at least the minimum
// and the maximum (if the import names one) is present and no larger.
bool limits_match(std::uint64_t actual_min, std::optional<std::uint32_t> actual_max, const Limits& want) {
    // With a wanted minimum of 1 and maximum of 4, a size of 2 with maximum 3 matches, but a size
    // of 2 with no maximum does not, since it could grow past 4.
    if (actual_min < want.min) return false;
    if (want.max) {
        if (!actual_max) return false;
        if (*actual_max > *want.max) return false;
    }
    return true;
}

}  // namespace

struct Instantiator {
    Store& store;
    const Linker& linker;

    std::expected<Instance*, InstantiateError> run(std::shared_ptr<const Module> mp);
    std::pair<std::uint64_t, std::uint64_t> eval(const Instance& inst, const ConstExpr& e);
};

// Runs the expression on a small operand stack and returns the low and high halves of its result.
// It checks neither stack depth nor indices, so the expression must have passed validation, which
// guarantees the operands and a single result.
std::pair<std::uint64_t, std::uint64_t> Instantiator::eval(const Instance& inst, const ConstExpr& e) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> st;
    auto pop = [&] {
        auto v = st.back();
        st.pop_back();
        return v.first;
    };
    for (const Instr& in : e.code) {
        switch (in.op) {
            case op::I32Const: st.push_back({in.a, 0}); break;
            case op::I64Const: case op::F32Const: case op::F64Const: st.push_back({in.b, 0}); break;
            case op::V128Const: {
                const V128& v = inst.module->v128_constants[in.a];
                std::uint64_t lo, hi;
                std::memcpy(&lo, v.data(), 8);
                std::memcpy(&hi, v.data() + 8, 8);
                st.push_back({lo, hi});
                break;
            }
            case op::RefNull: st.push_back({0, 0}); break;
            // A funcref is the FuncInst's address, so `inst.funcs` must be filled before any
            // expression that names a function is evaluated.
            case op::RefFunc: st.push_back({reinterpret_cast<Ref>(inst.funcs[in.a]), 0}); break;
            // Copies the value held at this moment; the global must already be in the instance, as
            // imports and earlier definitions are.
            case op::GlobalGet: st.push_back({inst.globals[in.a]->lo, inst.globals[in.a]->hi}); break;
            case op::I32Add: case op::I32Sub: case op::I32Mul: {
                // The right operand is on top and the declarators run left to right, so 8, 3, sub
                // gives 5. The 32-bit casts make results wrap with a zero upper half: 0 - 1 is
                // 0xFFFFFFFF.
                const auto b = static_cast<std::uint32_t>(pop()), a = static_cast<std::uint32_t>(pop());
                const std::uint32_t r = in.op == op::I32Add ? a + b : in.op == op::I32Sub ? a - b : a * b;
                st.push_back({r, 0});
                break;
            }
            case op::I64Add: case op::I64Sub: case op::I64Mul: {
                const std::uint64_t b = pop(), a = pop();
                st.push_back({in.op == op::I64Add ? a + b : in.op == op::I64Sub ? a - b : a * b, 0});
                break;
            }
            default: break;  // End
        }
    }
    return st.back();
}

// Works in two stages. Limits and imports are checked first, and a refusal there leaves the store
// unchanged. Then objects are created, segments applied and the start function run; a trap in that
// stage leaves the instance and earlier writes in the store, because functions may already be
// reachable through imported tables.
std::expected<Instance*, InstantiateError> Instantiator::run(std::shared_ptr<const Module> mp) {
    const Module& m = *mp;
    using K = InstantiateError::Kind;
    auto unlinkable = [](std::string text) { return std::unexpected(InstantiateError{K::Unlinkable, std::move(text), {}}); };
    auto limit = [](std::string text) { return std::unexpected(InstantiateError{K::Limit, std::move(text), {}}); };

    if (store.instances_.size() + 1 > store.limits_.instances)
        return limit(fmt::format("instance count would exceed the store's limit of {}", store.limits_.instances));
    // Imports are subtracted because they bring in existing objects and create none.
    const std::uint64_t new_memories = m.memories.size() - m.imported_memories;
    const std::uint64_t new_tables = m.tables.size() - m.imported_tables;
    if (store.defined_memories_ + new_memories > store.limits_.memories)
        return limit(fmt::format("memory count would exceed the store's limit of {}", store.limits_.memories));
    if (store.defined_tables_ + new_tables > store.limits_.tables)
        return limit(fmt::format("table count would exceed the store's limit of {}", store.limits_.tables));
    // Each defined memory is measured alone, not as a sum, and a minimum exactly at the limit is
    // allowed.
    for (std::size_t i = m.imported_memories; i < m.memories.size(); ++i)
        if (std::uint64_t{m.memories[i].limits.min} * kPageSize > store.limits_.memory_bytes)
            return limit(fmt::format("memory minimum of {} pages exceeds the store's limit of {} bytes",
                                     m.memories[i].limits.min, store.limits_.memory_bytes));
    for (std::size_t i = m.imported_tables; i < m.tables.size(); ++i)
        if (m.tables[i].limits.min > store.limits_.table_elements)
            return limit(fmt::format("table minimum of {} elements exceeds the store's limit of {}",
                                     m.tables[i].limits.min, store.limits_.table_elements));

    // Filled aside until every import has matched. Pushing in import order gives imports the
    // lowest indices of each index space, as the module's code expects.
    Instance inst;
    inst.module = mp;
    for (const Import& im : m.imports) {
        const Extern* e = linker.find(im.module, im.name);
        if (!e) return unlinkable(fmt::format("unknown import {}::{}", im.module, im.name));
        // Must precede the switch, which follows only the pointer belonging to the import's kind.
        if (e->kind != im.kind)
            return unlinkable(fmt::format("incompatible import type for {}::{}: expected a {}, found a {}", im.module,
                                          im.name, kind_name(im.kind), kind_name(e->kind)));
        switch (im.kind) {
            case ExternKind::Func:
                if (!(e->func->type == m.types[im.type_index]))
                    return unlinkable(fmt::format("incompatible import type for {}::{}: expected {}, found {}",
                                                  im.module, im.name, to_string(m.types[im.type_index]),
                                                  to_string(e->func->type)));
                inst.funcs.push_back(e->func);
                break;
            case ExternKind::Table:
                // The table's present element count is compared, not its declared minimum, so a
                // table that has grown can meet a larger minimum. Memories are treated the same
                // way through `pages()`.
                if (e->table->type.elem != im.table.elem ||
                    !limits_match(e->table->elements.size(), e->table->type.limits.max, im.table.limits))
                    return unlinkable(fmt::format("incompatible import type for {}::{}", im.module, im.name));
                inst.tables.push_back(e->table);
                break;
            case ExternKind::Memory:
                if (!limits_match(e->memory->pages(), e->memory->type.limits.max, im.memory.limits))
                    return unlinkable(fmt::format("incompatible import type for {}::{}", im.module, im.name));
                inst.memories.push_back(e->memory);
                break;
            case ExternKind::Global:
                if (e->global->type.type != im.global.type || e->global->type.mut != im.global.mut)
                    return unlinkable(fmt::format("incompatible import type for {}::{}", im.module, im.name));
                inst.globals.push_back(e->global);
                break;
        }
    }
    // From here on only `live` may be used: `inst` has been moved from, and the functions below
    // keep the address of `live`, which the deque does not move.
    Instance& live = store.instances_.emplace_back(std::move(inst));
    for (const Function& f : m.functions) {
        FuncInst& fi = store.funcs_.emplace_back();
        fi.type = m.types[f.type_index];
        fi.instance = &live;
        // Points into the module, which `live.module` keeps alive.
        fi.code = &f;
        // Compiled code is looked up by position among the defined functions, without the imports.
        // The loop variable has to be a reference for this subtraction to give the index.
        if (m.native) fi.native = jit::entry_of(*m.native, static_cast<std::uint32_t>(&f - m.functions.data()));
        live.funcs.push_back(&fi);
    }
    for (std::size_t i = m.imported_tables; i < m.tables.size(); ++i) live.tables.push_back(store.add_table(m.tables[i]));
    for (std::size_t i = m.imported_memories; i < m.memories.size(); ++i)
        live.memories.push_back(store.add_memory(m.memories[i]));
    store.defined_tables_ += new_tables;
    store.defined_memories_ += new_memories;
    // Runs after the functions exist, for initialisers that take a function reference, and appends
    // one global at a time so that a later initialiser can read an earlier global.
    for (const Global& g : m.global_inits) {
        const auto [lo, hi] = eval(live, g.init);
        live.globals.push_back(store.add_global(g.type, lo, hi));
    }
    // Needs all four index spaces complete. A re-exported import yields the same object, since the
    // spaces hold pointers.
    for (const Export& e : m.exports) {
        Extern x;
        x.kind = e.kind;
        switch (e.kind) {
            case ExternKind::Func: x.func = live.funcs[e.index]; break;
            case ExternKind::Table: x.table = live.tables[e.index]; break;
            case ExternKind::Memory: x.memory = live.memories[e.index]; break;
            case ExternKind::Global: x.global = live.globals[e.index]; break;
        }
        live.exports.emplace(e.name, x);
    }
    // Items of every segment are evaluated before any segment is copied; passive ones keep their
    // references for later use by code.
    for (const ElemSegment& s : m.elems) {
        ElemInst ei;
        ei.type = s.type;
        ei.elements.reserve(s.items.size());
        for (const ConstExpr& e : s.items) ei.elements.push_back(eval(live, e).first);
        live.elems.push_back(std::move(ei));
    }
    // A view of the module's bytes, not a copy, so instances of one module share them.
    for (const DataSegment& d : m.datas) live.datas.push_back(DataInst{d.bytes});

    auto trap = [](TrapKind k) {
        return std::unexpected(InstantiateError{K::Trap, trap_text(k), Trap{k, trap_text(k)}});
    };
    // Segments apply in order, and each is bounds-checked whole before it is copied: a failing one
    // writes nothing, while those before it stay applied.
    for (std::size_t i = 0; i < m.elems.size(); ++i) {
        const ElemSegment& s = m.elems[i];
        ElemInst& ei = live.elems[i];
        if (s.mode == SegmentMode::Active) {
            const auto offset = static_cast<std::uint32_t>(eval(live, s.offset).first);
            TableInst& t = *live.tables[s.table];
            // The offset is unsigned, so -1 means 4294967295, and the 64-bit sum cannot wrap to a
            // small number. An empty segment may sit exactly at the table's end but not beyond it.
            if (std::uint64_t{offset} + ei.elements.size() > t.elements.size()) {
                // Built by hand because `trap_text` words this kind as "undefined element", which
                // suits a call through a table rather than a segment.
                return std::unexpected(InstantiateError{K::Trap, "out of bounds table access",
                                                        Trap{TrapKind::TableOutOfBounds, "out of bounds table access"}});
            }
            std::copy(ei.elements.begin(), ei.elements.end(), t.elements.begin() + offset);
        }
        // Active segments count as dropped once applied, and declarative ones from the start, so
        // later code finds them empty.
        if (s.mode != SegmentMode::Passive) ei.elements.clear();
    }
    for (std::size_t i = 0; i < m.datas.size(); ++i) {
        const DataSegment& d = m.datas[i];
        if (d.mode != SegmentMode::Active) continue;
        const auto offset = static_cast<std::uint32_t>(eval(live, d.offset).first);
        MemoryInst& mem = *live.memories[d.memory];
        if (std::uint64_t{offset} + d.bytes.size() > mem.bytes.size()) return trap(TrapKind::MemoryOutOfBounds);
        // `memcpy` must not be given null pointers even for zero bytes, and an empty vector's
        // `data()` may be null.
        if (!d.bytes.empty()) std::memcpy(mem.bytes.data() + offset, d.bytes.data(), d.bytes.size());
        // Empties this instance's view only; the module's bytes remain for other instances.
        live.datas[i].bytes = {};
    }
    // Comes last because the start function may use everything set up above, including segment
    // contents.
    if (m.start) {
        auto r = store.call(live.funcs[*m.start], {});
        if (!r) return std::unexpected(InstantiateError{K::Trap, r.error().text, r.error()});
    }
    // The store owns the instance, so the pointer is valid only while the store lives.
    return &live;
}

std::expected<Instance*, InstantiateError> Linker::instantiate(Store& store, std::shared_ptr<const Module> module) const {
    return Instantiator{store, *this}.run(std::move(module));
}

}  // namespace qm::wasm
