// The C++ half of running compiled code: entering it, the helpers it calls for calls that leave
// it and for the rarer instructions, and the store's state kept in step both ways.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "wasm/float_ops.hpp"
#include "wasm/interpreter.hpp"
#include "wasm/jit.hpp"
#include "wasm/jit_runtime.hpp"

namespace qm::wasm {

// The store's private state the compiled code's runtime reads and keeps current.
struct JitStoreAccess {
    static std::optional<std::uint64_t>& fuel(Store& s) { return s.fuel_; }
    static std::uint64_t* deadline(Store& s) { return &s.epoch_deadline_; }
    static std::uint64_t* stack(Store& s) { return s.stack_.get(); }
    static std::size_t& used(Store& s) { return s.stack_used_; }
    static const StoreLimits& limits(Store& s) { return s.limits_; }
    static std::shared_ptr<jit::Context>& context(Store& s) { return s.jit_; }
};

namespace jit {

const void* trap_exit_address();
using EntryFn = int (*)(Hot*, const void*, std::uint64_t*);
EntryFn entry_fn();

namespace {

using A = JitStoreAccess;

// Helpers are handed just the Hot pointer; hot.self, set by invoke when it creates the context,
// leads back to the rest.
Context& ctx_of(Hot* h) { return *h->self; }

std::uint64_t* stack_base(Context& c) { return A::stack(*c.store); }

// The kind is stored plus one so that 0 can mean no trap: a kind of value 4 is kept as 5, and
// invoke takes the one off again. With c.trap left empty, invoke uses the standard text for the
// kind.
void fail(Context& c, TrapKind kind) { c.hot.trap_kind = static_cast<std::uint32_t>(kind) + 1; }
void fail(Context& c, Trap t) {
    c.hot.trap_kind = static_cast<std::uint32_t>(t.kind) + 1;
    c.trap = std::move(t);
}

// Compiled code counts fuel in a signed number that may end below zero; the store's is unsigned,
// so -3 goes back as 0 and not as a huge budget.
void fuel_to_store(Context& c) {
    if (A::fuel(*c.store)) A::fuel(*c.store) = c.hot.fuel < 0 ? 0 : static_cast<std::uint64_t>(c.hot.fuel);
}
// Without metering the counter starts at the largest signed value. A budget above that is cut down
// to it, since a plain cast would turn it negative.
void fuel_from_store(Context& c) {
    const auto& f = A::fuel(*c.store);
    c.hot.metered = f.has_value();
    c.hot.fuel = f ? static_cast<std::int64_t>(std::min<std::uint64_t>(*f, std::numeric_limits<std::int64_t>::max()))
                   : std::numeric_limits<std::int64_t>::max();
}

// Any function, from compiled code, with its arguments at `args`; false when it trapped.
bool call_out(Context& c, FuncInst* callee, std::uint64_t* args) {
    Store& s = *c.store;
    std::optional<Trap> t;
    const std::size_t saved_used = A::used(s);
    const std::size_t at = static_cast<std::size_t>(args - stack_base(c));
    // The callee draws on the store's own count, so what has been spent here must be there first;
    // fuel_from_store picks up the remainder afterwards.
    fuel_to_store(c);
    // Through C++ again (a host function may call back in): a far larger native frame than a
    // compiled call's.
    c.hot.depth += kThroughCppDepth;
    if (c.hot.depth > kMaxDepth) {
        t = Trap{TrapKind::CallStackExhausted, trap_text(TrapKind::CallStackExhausted)};
    } else if (callee->host) {
        const std::uint32_t ps = callee->type.param_slots, rs = callee->type.result_slots;
        // Up to four result slots need no allocation. The results get a buffer of their own
        // because the host may still be reading its arguments from the slots that will receive
        // them.
        std::uint64_t small[4] = {};
        std::vector<std::uint64_t> big;
        std::span<std::uint64_t> results(small, rs);
        if (rs > 4) {
            big.resize(rs);
            results = big;
        }
        // Arguments and results share the slots from `at`, so the larger count is reserved: at 10,
        // with one parameter and three results, the mark is 13.
        A::used(s) = at + std::max(ps, rs);
        t = callee->host(s, std::span<const std::uint64_t>(args, ps), results);
        if (!t) std::copy(results.begin(), results.end(), args);
    } else if (callee->native) {
        // The results are left in the same slots, and invoke puts this context's instance and
        // depth back before it returns.
        t = invoke(s, callee, args);
    } else {
        A::used(s) = at;
        t = Interpreter(s).run(callee, at);
    }
    c.hot.depth -= kThroughCppDepth;
    A::used(s) = saved_used;
    fuel_from_store(c);
    // The callee may have grown this memory and moved its bytes, so the cached base and size are
    // taken again, after a trap too.
    refresh_memory(c);
    if (t) {
        fail(c, std::move(*t));
        return false;
    }
    return true;
}

std::uint64_t h_call(Hot* h, std::uint64_t args, std::uint64_t, std::uint64_t, std::uint64_t func) {
    Context& c = ctx_of(h);
    call_out(c, c.inst->funcs[func], reinterpret_cast<std::uint64_t*>(args));
    return 0;
}

// The immediate carries the table index in its upper half and the expected type index in its
// lower: table 1 with type 5 arrives as 0x100000005.
std::uint64_t h_call_indirect(Hot* h, std::uint64_t elem, std::uint64_t args, std::uint64_t, std::uint64_t imm) {
    Context& c = ctx_of(h);
    const auto type_index = static_cast<std::uint32_t>(imm);
    TableInst& t = *c.inst->tables[static_cast<std::uint32_t>(imm >> 32)];
    const auto i = static_cast<std::uint32_t>(elem);
    if (i >= t.elements.size()) {
        fail(c, Trap{TrapKind::TableOutOfBounds, "undefined element"});
        return 0;
    }
    const Ref r = t.elements[i];
    if (r == 0) {
        fail(c, TrapKind::UninitializedElement);
        return 0;
    }
    auto* callee = reinterpret_cast<FuncInst*>(r);
    // Within one module equal type indexes settle it cheaply. Unequal ones don't rule out a match,
    // as a module may list the same type twice, and an index from another module means nothing
    // here, so both cases fall back to comparing the types themselves.
    const bool same_type = (callee->code && callee->instance->module == c.inst->module && callee->code->type_index == type_index) ||
                           callee->type == c.inst->module->types[type_index];
    if (!same_type) {
        fail(c, TrapKind::IndirectCallTypeMismatch);
        return 0;
    }
    call_out(c, callee, reinterpret_cast<std::uint64_t*>(args));
    return 0;
}

std::uint64_t h_epoch(Hot* h, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) {
    Context& c = ctx_of(h);
    fuel_to_store(c);
    if (auto t = c.store->check_epoch()) fail(c, std::move(*t));
    fuel_from_store(c);
    return 0;
}

// Past the memory's own maximum, or when allocation fails, the module gets 0xFFFFFFFF, which is -1
// as an i32, and can carry on; past the store's limit it traps. Success gives the old size in
// pages, with the new pages zeroed.
std::uint64_t h_memory_grow(Hot* h, std::uint64_t delta32, std::uint64_t, std::uint64_t, std::uint64_t) {
    Context& c = ctx_of(h);
    MemoryInst& m = *c.memory;
    const auto delta = static_cast<std::uint32_t>(delta32);
    const std::uint64_t old_pages = m.pages();
    // Added in 64 bits so the sum can't wrap: 1 page plus 0xFFFFFFFF is 0x100000000, not 0.
    const std::uint64_t want = old_pages + delta;
    const std::uint64_t max = m.type.limits.max ? *m.type.limits.max : kMaxPages;
    if (want > max) return 0xFFFFFFFFu;
    if (want * kPageSize > A::limits(*c.store).memory_bytes) {
        fail(c, TrapKind::GrowthLimit);
        return 0;
    }
    try {
        m.bytes.resize(want * kPageSize, 0);
    } catch (const std::bad_alloc&) {
        return 0xFFFFFFFFu;
    }
    refresh_memory(c);
    return old_pages;
}

TableInst& table(Context& c, std::uint64_t i) { return *c.inst->tables[static_cast<std::uint32_t>(i)]; }
Trap table_oob() { return Trap{TrapKind::TableOutOfBounds, "out of bounds table access"}; }

std::uint64_t h_table_get(Hot* h, std::uint64_t i, std::uint64_t, std::uint64_t, std::uint64_t ti) {
    Context& c = ctx_of(h);
    TableInst& t = table(c, ti);
    if (static_cast<std::uint32_t>(i) >= t.elements.size()) {
        fail(c, table_oob());
        return 0;
    }
    return t.elements[static_cast<std::uint32_t>(i)];
}
std::uint64_t h_table_set(Hot* h, std::uint64_t i, std::uint64_t r, std::uint64_t, std::uint64_t ti) {
    Context& c = ctx_of(h);
    TableInst& t = table(c, ti);
    if (static_cast<std::uint32_t>(i) >= t.elements.size()) {
        fail(c, table_oob());
        return 0;
    }
    t.elements[static_cast<std::uint32_t>(i)] = r;
    return 0;
}
std::uint64_t h_table_size(Hot* h, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t ti) {
    return table(ctx_of(h), ti).elements.size();
}
// Answers as h_memory_grow does: 0xFFFFFFFF for the table's own maximum or a failed allocation, a
// trap for the store's limit, otherwise the old size.
std::uint64_t h_table_grow(Hot* h, std::uint64_t init, std::uint64_t n32, std::uint64_t, std::uint64_t ti) {
    Context& c = ctx_of(h);
    TableInst& t = table(c, ti);
    const std::uint64_t n = static_cast<std::uint32_t>(n32);
    const std::uint64_t old = t.elements.size();
    const std::uint64_t max = t.type.limits.max ? *t.type.limits.max : 0xFFFFFFFFull;
    if (old + n > max) return 0xFFFFFFFFu;
    if (old + n > A::limits(*c.store).table_elements) {
        fail(c, TrapKind::GrowthLimit);
        return 0;
    }
    try {
        t.elements.resize(old + n, init);
    } catch (const std::bad_alloc&) {
        return 0xFFFFFFFFu;
    }
    return old;
}
std::uint64_t h_table_fill(Hot* h, std::uint64_t d32, std::uint64_t r, std::uint64_t n32, std::uint64_t ti) {
    Context& c = ctx_of(h);
    TableInst& t = table(c, ti);
    // Widened to 64 bits before adding: with d 0xFFFFFFFF and n 2 the sum is 0x100000001, where 32
    // bits would give 1. Filling zero elements exactly at the end is allowed; starting past it
    // traps.
    const std::uint64_t d = static_cast<std::uint32_t>(d32), n = static_cast<std::uint32_t>(n32);
    if (d + n > t.elements.size()) {
        fail(c, table_oob());
        return 0;
    }
    std::fill_n(t.elements.begin() + static_cast<std::ptrdiff_t>(d), n, r);
    return 0;
}
// The destination table is in the lower half of the immediate, the source in the upper. Both
// ranges are checked before anything is written.
std::uint64_t h_table_copy(Hot* h, std::uint64_t d32, std::uint64_t s32, std::uint64_t n32, std::uint64_t imm) {
    Context& c = ctx_of(h);
    TableInst& dst = table(c, imm & 0xFFFFFFFFu);
    TableInst& src = table(c, imm >> 32);
    const std::uint64_t d = static_cast<std::uint32_t>(d32), s = static_cast<std::uint32_t>(s32), n = static_cast<std::uint32_t>(n32);
    if (s + n > src.elements.size() || d + n > dst.elements.size()) {
        fail(c, table_oob());
        return 0;
    }
    // Both may be the same table with overlapping ranges, hence memmove. A length of 0 is skipped
    // because an empty table may have a null data pointer, which memmove must not be given.
    if (n) std::memmove(dst.elements.data() + d, src.elements.data() + s, n * sizeof(Ref));
    return 0;
}
// The lower half of the immediate is the element segment, the upper the table. A dropped segment
// has size 0, so afterwards only a length of 0 from source 0 passes its check.
std::uint64_t h_table_init(Hot* h, std::uint64_t d32, std::uint64_t s32, std::uint64_t n32, std::uint64_t imm) {
    Context& c = ctx_of(h);
    const auto& elems = c.inst->elems[static_cast<std::uint32_t>(imm)].elements;
    TableInst& t = table(c, imm >> 32);
    const std::uint64_t d = static_cast<std::uint32_t>(d32), s = static_cast<std::uint32_t>(s32), n = static_cast<std::uint32_t>(n32);
    if (s + n > elems.size() || d + n > t.elements.size()) {
        fail(c, table_oob());
        return 0;
    }
    std::copy_n(elems.begin() + static_cast<std::ptrdiff_t>(s), n, t.elements.begin() + static_cast<std::ptrdiff_t>(d));
    return 0;
}
// The emptied segment keeps its place in the list, so the indexes of the others still hold.
std::uint64_t h_elem_drop(Hot* h, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t i) {
    auto& e = ctx_of(h).inst->elems[static_cast<std::uint32_t>(i)].elements;
    e.clear();
    e.shrink_to_fit();
    return 0;
}
std::uint64_t h_memory_init(Hot* h, std::uint64_t d32, std::uint64_t s32, std::uint64_t n32, std::uint64_t seg) {
    Context& c = ctx_of(h);
    const std::uint64_t d = static_cast<std::uint32_t>(d32), s = static_cast<std::uint32_t>(s32), n = static_cast<std::uint32_t>(n32);
    const auto& data = c.inst->datas[static_cast<std::uint32_t>(seg)].bytes;
    // The bound is the cached size, so whatever resizes the memory has to call refresh_memory.
    // Without a memory the size is 0 and the base null, and the test on n keeps that null from
    // memcpy.
    if (s + n > data.size() || d + n > c.hot.mem_size) {
        fail(c, TrapKind::MemoryOutOfBounds);
        return 0;
    }
    if (n) std::memcpy(c.hot.mem_base + d, data.data() + s, n);
    return 0;
}
std::uint64_t h_memory_copy(Hot* h, std::uint64_t d32, std::uint64_t s32, std::uint64_t n32, std::uint64_t) {
    Context& c = ctx_of(h);
    const std::uint64_t d = static_cast<std::uint32_t>(d32), s = static_cast<std::uint32_t>(s32), n = static_cast<std::uint32_t>(n32);
    if (s + n > c.hot.mem_size || d + n > c.hot.mem_size) {
        fail(c, TrapKind::MemoryOutOfBounds);
        return 0;
    }
    if (n) std::memmove(c.hot.mem_base + d, c.hot.mem_base + s, n);
    return 0;
}
std::uint64_t h_memory_fill(Hot* h, std::uint64_t d32, std::uint64_t v, std::uint64_t n32, std::uint64_t) {
    Context& c = ctx_of(h);
    const std::uint64_t d = static_cast<std::uint32_t>(d32), n = static_cast<std::uint32_t>(n32);
    if (d + n > c.hot.mem_size) {
        fail(c, TrapKind::MemoryOutOfBounds);
        return 0;
    }
    if (n) std::memset(c.hot.mem_base + d, static_cast<std::uint8_t>(v), n);
    return 0;
}
std::uint64_t h_data_drop(Hot* h, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t i) {
    ctx_of(h).inst->datas[static_cast<std::uint32_t>(i)].bytes = {};
    return 0;
}

float f32(std::uint64_t s) { return std::bit_cast<float>(static_cast<std::uint32_t>(s)); }
double f64(std::uint64_t s) { return std::bit_cast<double>(s); }
std::uint64_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

template <class I, class F>
std::uint64_t trunc_or_fail(Context& c, F x) {
    I v{};
    switch (detail::trunc_checked<I>(x, v)) {
        case detail::Conv::Nan: fail(c, TrapKind::InvalidConversion); return 0;
        case detail::Conv::Overflow: fail(c, TrapKind::IntegerOverflow); return 0;
        case detail::Conv::Ok: break;
    }
    // Through the unsigned type first, so a negative i32 isn't sign-extended over the slot: -1
    // gives 0x00000000FFFFFFFF.
    if constexpr (sizeof(I) == 4) return static_cast<std::uint32_t>(v);
    else return static_cast<std::uint64_t>(v);
}

// The float instructions the compiled code leaves to the same functions as the interpreter.
std::uint64_t h_float(Hot* h, std::uint64_t a, std::uint64_t b, std::uint64_t, std::uint64_t opcode) {
    using namespace detail;
    Context& c = ctx_of(h);
    switch (opcode) {
        case 0x8D: return bits(wasm_ceil(f32(a)));
        case 0x8E: return bits(wasm_floor(f32(a)));
        case 0x8F: return bits(wasm_trunc(f32(a)));
        case 0x90: return bits(wasm_nearest(f32(a)));
        case 0x9B: return bits(wasm_ceil(f64(a)));
        case 0x9C: return bits(wasm_floor(f64(a)));
        case 0x9D: return bits(wasm_trunc(f64(a)));
        case 0x9E: return bits(wasm_nearest(f64(a)));
        case 0x96: return bits(wasm_min(f32(a), f32(b)));
        case 0x97: return bits(wasm_max(f32(a), f32(b)));
        case 0xA4: return bits(wasm_min(f64(a), f64(b)));
        case 0xA5: return bits(wasm_max(f64(a), f64(b)));
        // The whole slot is taken as an unsigned 64-bit integer, so a set top bit gives a large
        // positive number. It goes to float directly, as a step through double could round twice.
        case 0xB5: return bits(static_cast<float>(a));
        case 0xBA: return bits(static_cast<double>(a));
        case 0xA8: return trunc_or_fail<std::int32_t>(c, f32(a));
        case 0xA9: return trunc_or_fail<std::uint32_t>(c, f32(a));
        case 0xAA: return trunc_or_fail<std::int32_t>(c, f64(a));
        case 0xAB: return trunc_or_fail<std::uint32_t>(c, f64(a));
        case 0xAE: return trunc_or_fail<std::int64_t>(c, f32(a));
        case 0xAF: return trunc_or_fail<std::uint64_t>(c, f32(a));
        case 0xB0: return trunc_or_fail<std::int64_t>(c, f64(a));
        case 0xB1: return trunc_or_fail<std::uint64_t>(c, f64(a));
        case kPrefixFC + 0: return static_cast<std::uint32_t>(trunc_sat<std::int32_t>(f32(a)));
        case kPrefixFC + 1: return static_cast<std::uint32_t>(trunc_sat<std::uint32_t>(f32(a)));
        case kPrefixFC + 2: return static_cast<std::uint32_t>(trunc_sat<std::int32_t>(f64(a)));
        case kPrefixFC + 3: return static_cast<std::uint32_t>(trunc_sat<std::uint32_t>(f64(a)));
        case kPrefixFC + 4: return static_cast<std::uint64_t>(trunc_sat<std::int64_t>(f32(a)));
        case kPrefixFC + 5: return static_cast<std::uint64_t>(trunc_sat<std::uint64_t>(f32(a)));
        case kPrefixFC + 6: return static_cast<std::uint64_t>(trunc_sat<std::int64_t>(f64(a)));
        case kPrefixFC + 7: return static_cast<std::uint64_t>(trunc_sat<std::uint64_t>(f64(a)));
        default: return 0;
    }
}

}  // namespace

const Helpers& helpers() {
    // Filled by position, so the order has to follow the fields of Helpers; the compiler won't
    // notice two swapped helpers.
    static const Helpers h{h_call,       h_call_indirect, h_epoch,       h_memory_grow, h_table_get,   h_table_set,
                           h_table_size, h_table_grow,    h_table_fill,  h_table_copy,  h_table_init,  h_elem_drop,
                           h_memory_init, h_memory_copy,  h_memory_fill, h_data_drop,   h_float};
    return h;
}

// Tries out whether a vector is three words, with the start of its elements in the first and their
// end in the second: here the second must be data() + 3. The answer is worked out once and kept.
bool vector_layout_known() {
    static const bool known = [] {
        std::vector<Ref> v{1, 2, 3};
        Ref* words[3];
        std::memcpy(words, &v, sizeof words);
        return sizeof v == 3 * sizeof(void*) && words[0] == v.data() && words[1] == v.data() + 3;
    }();
    return known;
}

// Has to run after anything that resizes the current memory or changes which one is current, or
// compiled code keeps the old base and size.
void refresh_memory(Context& c) {
    if (c.memory) {
        c.hot.mem_base = c.memory->bytes.data();
        c.hot.mem_size = c.memory->bytes.size();
    } else {
        c.hot.mem_base = nullptr;
        c.hot.mem_size = 0;
    }
}

// The hot state gets raw pointers into the instance's vectors, not copies, so they hold only while
// those vectors keep their storage. c.memory is set before refresh_memory, which reads it.
void enter_instance(Context& c, Instance* inst) {
    c.inst = inst;
    c.memory = inst->memories.empty() ? nullptr : inst->memories[0];
    c.hot.globals = inst->globals.data();
    c.hot.funcs = inst->funcs.data();
    c.hot.inst = inst;
    c.hot.tables = inst->tables.data();
    refresh_memory(c);
}

std::optional<Trap> invoke(Store& store, FuncInst* func, std::uint64_t* frame) {
    auto& slot = A::context(store);
    // One context serves the store's calls from then on. hot.self points back into it, so it must
    // not be moved or copied.
    if (!slot) {
        slot = std::make_shared<Context>();
        slot->store = &store;
        slot->hot.self = slot.get();
        slot->hot.trap_exit = trap_exit_address();
    }
    Context& c = *slot;
    c.hot.epoch = reinterpret_cast<const std::uint64_t*>(&store.engine().epoch_counter());
    c.hot.deadline = A::deadline(store);
    c.hot.stack_end = A::stack(store) + Interpreter::kStackSlots;
    // An outer compiled call (through C++) keeps its instance; it is put back afterwards.
    Instance* const saved_inst = c.inst;
    // Put back by value, so it's right even if the run ended in a trap with its count still
    // raised.
    const std::uint32_t saved_depth = c.hot.depth;
    enter_instance(c, func->instance);
    fuel_from_store(c);
    const int trapped = entry_fn()(&c.hot, func->native, frame);
    // Done before the trap is looked at, so the zero written for OutOfFuel isn't overwritten.
    fuel_to_store(c);
    c.hot.depth = saved_depth;
    std::optional<Trap> result;
    if (trapped) {
        const auto kind = static_cast<TrapKind>(c.hot.trap_kind - 1);
        // A helper with a message of its own left it in c.trap; a bare kind gets its standard
        // text. Both are cleared afterwards, or the next run could report them; call_out sets them
        // anew for an outer compiled call.
        if (c.trap) result = std::move(*c.trap);
        else result = Trap{kind, trap_text(kind)};
        c.trap.reset();
        c.hot.trap_kind = 0;
        if (result->kind == TrapKind::OutOfFuel) A::fuel(store) = 0;
    }
    // An outer compiled call goes on with its own globals, functions, tables and memory. A null
    // instance tells the next call that it has nothing to put back.
    if (saved_inst) enter_instance(c, saved_inst);
    else c.inst = nullptr;
    return result;
}

}  // namespace jit
}  // namespace qm::wasm
