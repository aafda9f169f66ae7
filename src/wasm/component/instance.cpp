/*
 * Turns a parsed component into a live instance whose exports the host can call. `instantiate`
 * binds host interfaces to the imports, then `Instantiation::run` walks the definitions in order,
 * growing one index space per sort and recursing for nested components. Values cross the boundary
 * in two directions: `call_func` lowers host values into a core function and lifts its result,
 * while `Instantiation::lower` builds a host function that lifts guest arguments, goes through
 * `call_func` and lowers the result back. One `HandleTable` is shared by every nested instance, so
 * handles and resource destructors work across them. `finish` has to come last, since lookups and
 * calls on the instance use the fields it sets.
 */
#include "wasm/component/instance.hpp"

#include <fmt/format.h>

#include <map>

namespace qm::wasm::component {

// The type index space of one component being instantiated (with its enclosing one, for outer
// aliases) and its component index space, which nested definitions reach by outer aliases.
struct Scope {
    TypeScope types;
    std::vector<Item> components;
    // Null for the outermost component. Holding the parent here also keeps alive the type space
    // that `types.parent` points into.
    std::shared_ptr<const Scope> parent;
};

// Linear scan; with duplicate names the first entry wins. The pointer refers into `exports`, so it
// is valid only while that vector is alive and unchanged.
const Item* InstanceValue::find(std::string_view name) const {
    for (const auto& [n, item] : exports)
        if (n == name) return &item;
    return nullptr;
}

// A name that exists but is of another sort counts as not found, so callers see null for both
// cases.
const Func* ComponentInstance::func(std::string_view name) const {
    const Item* it = exports_->find(name);
    return it && it->sort == Sort::Func ? it->func.get() : nullptr;
}

const Func* ComponentInstance::func(std::string_view instance, std::string_view name) const {
    const Item* in = exports_->find(instance);
    // The sort has to be checked before `in->instance` is followed, because items of other sorts
    // are built without setting that member.
    if (!in || in->sort != Sort::Instance) return nullptr;
    const Item* it = in->instance->find(name);
    return it && it->sort == Sort::Func ? it->func.get() : nullptr;
}

// Uses the store recorded by `finish`, so the function must belong to the same store this
// component was instantiated in.
std::expected<std::optional<Value>, wasm::Trap> ComponentInstance::call(const Func& f, std::span<const Value> args) {
    return call_func(*store_, f, args);
}

namespace {

using CoreExports = std::map<std::string, wasm::Extern, std::less<>>;
using wasm::Trap;
using wasm::TrapKind;

std::unexpected<Trap> canonical(std::string text) { return std::unexpected(Trap{TrapKind::Canonical, std::move(text)}); }

// Core values travel in 64-bit slots while pointers, handles and representations are 32 bits wide.
// The upper half is dropped: 0x100000005 becomes 5.
std::uint32_t low32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

// A view of the bytes as they are at this moment. Guest code may grow the memory and move them, so
// take a new span after each call into the guest. No memory gives an empty span.
std::span<std::uint8_t> memory_of(wasm::MemoryInst* m) {
    return m ? std::span<std::uint8_t>(m->bytes) : std::span<std::uint8_t>();
}

// The guest memory a value is lowered into, allocating through the guest's realloc. A trap
// inside realloc itself (fuel, the deadline) is kept in `realloc_trap` so the caller answers
// it rather than a canonical fault.
LowerTarget lower_target(wasm::Store& store, wasm::MemoryInst* memory, wasm::FuncInst* realloc,
                         std::optional<Trap>& realloc_trap) {
    LowerTarget t;
    // A callback rather than a fixed span, because a realloc in the middle of lowering a value can
    // grow the memory.
    t.bytes = [memory] { return memory_of(memory); };
    // `store` and `realloc_trap` are captured by reference, so the target must not outlive the
    // caller's locals. Callers declare the trap slot just before the target for this reason.
    t.realloc = [&store, realloc, &realloc_trap](std::uint32_t align,
                                                std::uint32_t size) -> std::expected<std::uint32_t, std::string> {
        if (!realloc) return std::unexpected(std::string("the function has no realloc to allocate with"));
        // The guest's realloc takes old pointer, old size, alignment and new size. Two zeros in
        // front ask for a fresh block instead of resizing one.
        const wasm::Value args[] = {wasm::Value::i32(0), wasm::Value::i32(0), wasm::Value::i32(align), wasm::Value::i32(size)};
        auto r = store.call(realloc, args);
        if (!r) {
            // The error text alone would lose the trap's kind, so the whole trap is put aside
            // before the string error unwinds through the lowering code.
            realloc_trap = r.error();
            return std::unexpected(r.error().text);
        }
        return low32((*r)[0].lo);
    };
    return t;
}

// The parameter list seen as one tuple type, which gives the memory layout for spilled arguments.
// Names are dropped; order and types are kept.
CType params_tuple(const CType& func) {
    CType t{.kind = CType::Kind::Tuple};
    for (const auto& p : func.named) t.items.push_back(p.second);
    return t;
}

// Counts core values, not parameters. With a string (pointer and length) and a u32 the sum is 2 +
// 1 = 3.
std::size_t flat_count(const CType& func) {
    std::size_t n = 0;
    for (const auto& p : func.named) n += flatten_type(*p.second).size();
    return n;
}

// The limit is inclusive: 16 core values still go flat, 17 go through memory. Lowering and lifting
// both test against it and must agree, or one side would read a pointer as a value.
constexpr std::size_t kMaxFlatParams = 16;

// Lowers host values as the arguments of a core function: flat, or (past 16 core values) as a
// tuple in memory got from realloc whose pointer is the one argument.
std::expected<std::vector<std::uint64_t>, std::string> lower_params(LowerTarget& target, const CType& func,
                                                                    std::span<const Value> args, StringEncoding enc) {
    std::vector<std::uint64_t> slots;
    if (flat_count(func) > kMaxFlatParams) {
        const CType tuple = params_tuple(func);
        // The block for the tuple itself is allocated first; strings and lists inside it get their
        // own blocks while `store` writes the fields.
        auto ptr = target.realloc(alignment(tuple), elem_size(tuple));
        if (!ptr) return std::unexpected(ptr.error());
        Value v{.kind = CType::Kind::Tuple};
        v.items.assign(args.begin(), args.end());
        if (auto r = store(target, *ptr, v, tuple, enc); !r) return std::unexpected(r.error());
        slots.push_back(*ptr);
        return slots;
    }
    // Each call appends its core values to `slots`, so the parameter order fixes the slot order.
    // `args` must not be longer than `func.named`, which `call_func` checks beforehand.
    for (std::size_t i = 0; i < args.size(); ++i)
        if (auto r = lower_flat(target, args[i], *func.named[i].second, enc, slots); !r) return std::unexpected(r.error());
    return slots;
}

// Lifts the arguments a core function passed to a lowered function.
std::expected<std::vector<Value>, std::string> lift_params(std::span<const std::uint8_t> memory, const CType& func,
                                                           std::span<const std::uint64_t> slots, StringEncoding enc) {
    std::vector<Value> out;
    if (flat_count(func) > kMaxFlatParams) {
        // In the spilled form the only argument slot is the tuple's address, and the lifted
        // tuple's items are the parameters in order.
        auto v = load(memory, low32(slots[0]), params_tuple(func), enc);
        if (!v) return std::unexpected(v.error());
        return std::move(v->items);
    }
    // Shared by all iterations: each lift starts where the previous one stopped. For a string
    // followed by a u32 it moves from 0 to 2 to 3.
    std::size_t cursor = 0;
    for (const auto& p : func.named) {
        auto v = lift_flat(memory, slots, cursor, *p.second, enc);
        if (!v) return std::unexpected(v.error());
        out.push_back(std::move(*v));
    }
    return out;
}

// Owned and borrowed handles to resources that components define, shared by every component
// instance of one instantiation. Index 0 is never a handle.
struct HandleTable {
    // `rep` is the number by which the defining side knows the resource. `resource` is compared by
    // address, so two resource types with equal names stay distinct.
    struct Entry {
        std::uint32_t rep = 0;
        const ResourceIdentity* resource = nullptr;
    };
    // An empty entry is a dropped or transferred handle. Index 0 starts out empty, which makes
    // `get` reject it without a special case.
    std::vector<std::optional<Entry>> entries{std::nullopt};
    // Filled from resource definitions with a destructor and from host interfaces with a drop
    // callback. A resource without an entry is dropped by just emptying its slot.
    std::map<const ResourceIdentity*, std::function<std::optional<Trap>(wasm::Store&, std::uint32_t rep)>> destructors;

    // Only ever appends, so a freed index is not handed out again and a stale handle stays unknown
    // rather than naming a newer resource. The first call grows the vector from 1 to 2 and returns
    // 1.
    std::uint32_t add(std::uint32_t rep, const ResourceIdentity* resource) {
        entries.push_back(Entry{rep, resource});
        return static_cast<std::uint32_t>(entries.size() - 1);
    }

    // Returns a copy of the entry, which lets callers clear the slot and still use the
    // representation.
    std::expected<Entry, std::string> get(std::uint32_t handle, const ResourceIdentity* resource) const {
        if (handle >= entries.size() || !entries[handle]) return std::unexpected(fmt::format("unknown handle index {}", handle));
        if (entries[handle]->resource != resource)
            return std::unexpected(fmt::format("handle index {} is not a `{}`", handle, resource->name));
        return *entries[handle];
    }
};

// Lets `lower` skip walking values whose type can't contain a handle, such as a long list of
// bytes. A named member may have a null type, as with a variant case without payload, hence the
// null test.
bool has_handles(const CType& t) {
    if (t.kind == CType::Kind::Own || t.kind == CType::Kind::Borrow) return true;
    for (const auto& n : t.named)
        if (n.second && has_handles(*n.second)) return true;
    for (const auto& i : t.items)
        if (has_handles(*i)) return true;
    return (t.ok && has_handles(*t.ok)) || (t.err && has_handles(*t.err));
}

// Rewrites every handle in `v` (of type `t`) through `f`: guest handles to the host's
// representations on the way in, the host's new resources to guest handles on the way out.
using HandleMap = std::function<std::expected<std::uint32_t, std::string>(const CType& handle, std::uint32_t)>;

// Changes `v` in place, following the type and the value together, and stops at the first handle
// that `f` refuses.
std::expected<void, std::string> map_handles(Value& v, const CType& t, const HandleMap& f) {
    using K = CType::Kind;
    auto each = [&](std::size_t i, const CTypePtr& type) -> std::expected<void, std::string> {
        // A null type means there is no payload to visit, and a missing item is passed over, so
        // neither counts as an error.
        if (!type || i >= v.items.size()) return {};
        return map_handles(v.items[i], *type, f);
    };
    switch (t.kind) {
        case K::Own:
        case K::Borrow: {
            auto h = f(t, low32(v.bits));
            if (!h) return std::unexpected(h.error());
            v.bits = *h;
            return {};
        }
        case K::List:
            // All elements share the single element type in `items[0]`, so the loop runs over the
            // value's length. Records and tuples below run over the type's members instead.
            for (std::size_t i = 0; i < v.items.size(); ++i)
                if (auto r = each(i, t.items[0]); !r) return r;
            return {};
        case K::Record:
            for (std::size_t i = 0; i < t.named.size(); ++i)
                if (auto r = each(i, t.named[i].second); !r) return r;
            return {};
        case K::Tuple:
            for (std::size_t i = 0; i < t.items.size(); ++i)
                if (auto r = each(i, t.items[i]); !r) return r;
            return {};
        // For variants, options and results `bits` selects the case and the payload, if there is
        // one, is item 0. With `bits` 2 a variant uses the type of its third case; an option has a
        // payload only at 1; a result uses `ok` at 0 and `err` otherwise.
        case K::Variant: return v.bits < t.named.size() ? each(0, t.named[v.bits].second) : std::expected<void, std::string>{};
        case K::Option: return v.bits == 1 ? each(0, t.items[0]) : std::expected<void, std::string>{};
        case K::Result: return each(0, v.bits == 0 ? t.ok : t.err);
        default: return {};
    }
}

}  // namespace

std::expected<std::optional<Value>, Trap> call_func(wasm::Store& store, const Func& f, std::span<const Value> args) {
    // Host functions take the values as they are: nothing is flattened, and the argument count is
    // left to the function itself.
    if (f.host) return f.host(store, args);
    const CType& ft = *f.type;
    // Must come before `lower_params`, which indexes the parameter types by argument position.
    if (args.size() != ft.named.size())
        return std::unexpected(Trap{TrapKind::Host, fmt::format("expected {} arguments, got {}", ft.named.size(), args.size())});
    std::optional<Trap> realloc_trap;
    LowerTarget target = lower_target(store, f.memory, f.realloc, realloc_trap);
    auto slots = lower_params(target, ft, args, f.encoding);
    if (!slots) {
        // A trap raised inside realloc has priority, so running out of fuel is reported as such
        // and not as a malformed value.
        if (realloc_trap) return std::unexpected(*realloc_trap);
        return canonical(slots.error());
    }
    // Slots are untyped 64-bit patterns; the core function's own signature supplies the type of
    // each one.
    std::vector<wasm::Value> core_args;
    for (std::size_t i = 0; i < slots->size() && i < f.core->type.params.size(); ++i)
        core_args.push_back(wasm::Value{f.core->type.params[i], (*slots)[i], 0});
    auto results = store.call(f.core, core_args);
    if (!results) return std::unexpected(results.error());
    std::optional<Value> result;
    if (ft.result) {
        // Taken after the call, since the guest may have grown its memory while running.
        const auto memory = memory_of(f.memory);
        // Either the result itself or the address where the guest stored it; the flattened size
        // below decides which.
        const std::uint64_t first = results->empty() ? 0 : (*results)[0].lo;
        std::expected<Value, std::string> v;
        // A core function hands back at most one value here. A u32 flattens to one and is read
        // directly; a string flattens to two, so `first` is the address of its pointer and length.
        if (flatten_type(*ft.result).size() <= 1) {
            std::size_t cursor = 0;
            v = lift_flat(memory, std::span<const std::uint64_t>(&first, 1), cursor, *ft.result, f.encoding);
        } else {
            v = load(memory, low32(first), *ft.result, f.encoding);
        }
        if (!v) return canonical(v.error());
        result = std::move(*v);
    }
    // The guest may free what it handed back only once the host has copied it out.
    if (f.post_return)
        if (auto r = store.call(f.post_return, *results); !r) return std::unexpected(r.error());
    // Empty when the function type has no result, which is different from a failed call.
    return result;
}

// Working state of one `instantiate` call. Nested `run` calls use the same object, so they add to
// the same `out` and the same handle table.
struct Instantiation {
    wasm::Store& store;
    ComponentInstance& out;
    std::shared_ptr<HandleTable> handles = std::make_shared<HandleTable>();

    using Args = std::map<std::string, Item, std::less<>>;

    // Until this has run the instance has neither store nor exports, and its lookups dereference
    // the exports without a check.
    static void finish(ComponentInstance& o, wasm::Store& s, std::shared_ptr<const InstanceValue> exports) {
        o.store_ = &s;
        o.exports_ = std::move(exports);
    }

    // For errors in linking, which carry no trap. A trapping start function is reported separately
    // with its trap attached.
    static std::unexpected<wasm::InstantiateError> fail(std::string text) {
        return std::unexpected(wasm::InstantiateError{wasm::InstantiateError::Kind::Unlinkable, std::move(text), std::nullopt});
    }

    std::expected<std::shared_ptr<const InstanceValue>, wasm::InstantiateError> run(const Component& c,
                                                                                    std::shared_ptr<const Scope> parent,
                                                                                    const Args& args);

    // Wraps a component function as a core function that guest code can import. `callee` may be a
    // host function or a function lifted from another component; `call_func` handles both.
    wasm::FuncInst* lower(const std::shared_ptr<const Func>& callee, wasm::MemoryInst* memory, wasm::FuncInst* realloc,
                          StringEncoding enc) {
        // The closure lives in the store and outlasts this `Instantiation`, so it holds its own
        // reference to the table. `memory` and `realloc` are raw pointers and must stay valid as
        // long as the function can be called.
        std::shared_ptr<HandleTable> table = handles;
        HostFn fn = [callee, memory, realloc, enc, table](wasm::Store& s, std::span<const std::uint64_t> args,
                                                          std::span<std::uint64_t> results) -> std::optional<Trap> {
            const CType& ft = *callee->type;
            auto values = lift_params(memory_of(memory), ft, args, enc);
            if (!values) return Trap{TrapKind::Canonical, values.error()};
            // An owned handle passes to the callee (the guest loses it); a borrowed one stays.
            const HandleMap take = [&](const CType& h, std::uint32_t handle) -> std::expected<std::uint32_t, std::string> {
                auto e = table->get(handle, h.resource.get());
                if (!e) return std::unexpected(e.error());
                // Clearing the slot after `get` succeeded means a second use of the same owned
                // handle fails as unknown. `e` is a copy, so its representation is still readable.
                if (h.kind == CType::Kind::Own) table->entries[handle].reset();
                return e->rep;
            };
            // Has to happen before the call: the callee receives representations, not indices into
            // the guest's table. Handle 3 with representation 70 arrives as 70.
            for (std::size_t i = 0; i < ft.named.size(); ++i)
                if (has_handles(*ft.named[i].second))
                    if (auto m = map_handles((*values)[i], *ft.named[i].second, take); !m) return Trap{TrapKind::Canonical, m.error()};
            auto r = call_func(s, *callee, *values);
            if (!r) return r.error();
            if (!ft.result) return std::nullopt;
            // Only a host callee can get here, because a lifted function with a result type either
            // yields a value or returns an error.
            if (!*r) return Trap{TrapKind::Host, "the host function gave no result"};
            if (has_handles(*ft.result)) {
                // The opposite of `take`: each representation in the result gets a new table
                // entry, and the guest sees that entry's index.
                const HandleMap give = [&](const CType& h, std::uint32_t rep) -> std::expected<std::uint32_t, std::string> {
                    return table->add(rep, h.resource.get());
                };
                if (auto m = map_handles(**r, *ft.result, give); !m) return Trap{TrapKind::Canonical, m.error()};
            }
            std::optional<Trap> realloc_trap;
            LowerTarget target = lower_target(s, memory, realloc, realloc_trap);
            std::expected<void, std::string> stored;
            // The mirror of the choice in `call_func`. One core value is returned directly; a
            // larger result, such as a string, is written to an area the guest provides.
            if (flatten_type(*ft.result).size() <= 1) {
                std::vector<std::uint64_t> slots;
                stored = lower_flat(target, **r, *ft.result, enc, slots);
                if (stored && !results.empty() && !slots.empty()) results[0] = slots[0];
            } else {
                // The guest passes the address of the result area as an extra argument after the
                // regular ones, which is why it is the last.
                stored = component::store(target, low32(args.back()), **r, *ft.result, enc);
            }
            if (!stored) return realloc_trap ? *realloc_trap : Trap{TrapKind::Canonical, stored.error()};
            return std::nullopt;
        };
        // The signature comes from the callee's component type, so the slots the closure reads and
        // writes have to follow the same flattening rules.
        return store.add_host_func(flatten_function(*callee->type, false), std::move(fn));
    }
};

namespace {

// Picks an entry from the index space that belongs to `sort`. An index outside that space throws
// from `at`; a sort that is not a core item leaves the extern without a target.
wasm::Extern core_extern(Sort sort, std::uint32_t index, const std::vector<wasm::FuncInst*>& funcs,
                         const std::vector<wasm::TableInst*>& tables, const std::vector<wasm::MemoryInst*>& memories,
                         const std::vector<wasm::GlobalInst*>& globals) {
    wasm::Extern e;
    switch (sort) {
        case Sort::CoreFunc: e.kind = ExternKind::Func, e.func = funcs.at(index); break;
        case Sort::CoreTable: e.kind = ExternKind::Table, e.table = tables.at(index); break;
        case Sort::CoreMemory: e.kind = ExternKind::Memory, e.memory = memories.at(index); break;
        case Sort::CoreGlobal: e.kind = ExternKind::Global, e.global = globals.at(index); break;
        default: break;
    }
    return e;
}

}  // namespace

// Definitions are handled strictly in order, and each appends to an index space that later ones
// refer to by position. Skipping or reordering a push would shift every later index. The first
// failure ends the run.
std::expected<std::shared_ptr<const InstanceValue>, wasm::InstantiateError> Instantiation::run(const Component& c,
                                                                                              std::shared_ptr<const Scope> parent,
                                                                                              const Args& args) {
    auto scope = std::make_shared<Scope>();
    scope->parent = parent;
    // A raw pointer into the parent, valid because `scope->parent` holds a reference to it.
    scope->types.parent = parent ? &parent->types : nullptr;
    // Keeps the scope, and with it the types, for as long as the instance lives. Closures and
    // table keys made below hold plain pointers to resource identities reached through those
    // types.
    out.scopes_.push_back(scope);

    // One vector per index space; types and components live in `scope` instead, because nested
    // components reach those two through outer aliases.
    std::vector<std::shared_ptr<const Module>> modules;
    std::vector<std::shared_ptr<const CoreExports>> core_instances;
    std::vector<wasm::FuncInst*> core_funcs;
    std::vector<wasm::TableInst*> core_tables;
    std::vector<wasm::MemoryInst*> core_memories;
    std::vector<wasm::GlobalInst*> core_globals;
    std::vector<std::shared_ptr<const Func>> funcs;
    std::vector<std::shared_ptr<const InstanceValue>> instances;
    auto result = std::make_shared<InstanceValue>();

    auto add_core = [&](const wasm::Extern& e) {
        switch (e.kind) {
            case ExternKind::Func: core_funcs.push_back(e.func); break;
            case ExternKind::Table: core_tables.push_back(e.table); break;
            case ExternKind::Memory: core_memories.push_back(e.memory); break;
            case ExternKind::Global: core_globals.push_back(e.global); break;
        }
    };
    // What an import, an alias or an export brings into this scope's index spaces.
    auto add = [&](const Item& it) {
        switch (it.sort) {
            case Sort::Func: funcs.push_back(it.func); break;
            case Sort::Type: scope->types.types.push_back(it.type); break;
            case Sort::Instance: instances.push_back(it.instance); break;
            case Sort::Component: scope->components.push_back(it); break;
            case Sort::CoreModule: modules.push_back(it.module); break;
            default: break;
        }
    };
    // The reverse of `add`: reads an index space entry back as an item, for use as an
    // instantiation argument or an export.
    auto item = [&](const SortIdx& s) -> Item {
        Item it{.sort = s.sort};
        switch (s.sort) {
            case Sort::Func: it.func = funcs.at(s.index); break;
            case Sort::Type: it.type = scope->types.types.at(s.index); break;
            case Sort::Instance: it.instance = instances.at(s.index); break;
            // Replaces the whole item, since a component entry also carries the scope it was
            // defined in.
            case Sort::Component: it = scope->components.at(s.index); break;
            case Sort::CoreModule: it.module = modules.at(s.index); break;
            default: break;
        }
        return it;
    };
    // An absent option becomes null, which `memory_of` treats as empty memory and the realloc
    // callback as an error.
    auto memory_option = [&](const CanonOptions& o) { return o.memory ? core_memories.at(*o.memory) : nullptr; };
    auto func_option = [&](const std::optional<std::uint32_t>& i) { return i ? core_funcs.at(*i) : nullptr; };

    for (const Definition& d : c.definitions) {
        if (const auto* m = std::get_if<std::shared_ptr<const Module>>(&d.def)) {
            modules.push_back(*m);
        } else if (const auto* ci = std::get_if<CoreInstance>(&d.def)) {
            auto exports = std::make_shared<CoreExports>();
            if (ci->instantiate) {
                wasm::Linker linker;
                // Each argument gives a module name to an existing core instance, and all exports
                // of that instance are defined under it. With argument "env" and export "f" the
                // module can import "env" "f".
                for (const auto& [name, index] : ci->args)
                    for (const auto& [export_name, e] : *core_instances.at(index)) linker.define(name, export_name, e);
                auto inst = linker.instantiate(store, modules.at(ci->module));
                if (!inst) return std::unexpected(inst.error());
                *exports = (*inst)->exports;
            } else {
                // No module is run here: the instance is just a set of names for core items that
                // already exist.
                for (const auto& [name, s] : ci->exports)
                    (*exports)[name] = core_extern(s.sort, s.index, core_funcs, core_tables, core_memories, core_globals);
            }
            core_instances.push_back(exports);
            out.core_instances_.push_back(exports);
        } else if (std::holds_alternative<CoreType>(d.def)) {
            // Core types are only counted, not stored.
            ++scope->types.core_types;
        } else if (const auto* nested = std::get_if<std::shared_ptr<Component>>(&d.def)) {
            // Nothing is instantiated yet. The current scope is stored with the component so that
            // its outer aliases resolve where it was defined, even if another scope instantiates
            // it later.
            scope->components.push_back(Item{.sort = Sort::Component, .component = nested->get(), .scope = scope});
        } else if (const auto* in = std::get_if<Instance>(&d.def)) {
            if (in->instantiate) {
                const Item comp = scope->components.at(in->component);
                Args with;
                for (const auto& [name, s] : in->args) with[name] = item(s);
                // Passes the component's defining scope as parent, not the current one.
                auto made = run(*comp.component, comp.scope, with);
                if (!made) return std::unexpected(made.error());
                instances.push_back(*made);
            } else {
                auto made = std::make_shared<InstanceValue>();
                // Items are resolved now, so this instance is unaffected by what is added to the
                // index spaces afterwards.
                for (const auto& [name, s] : in->exports) made->exports.emplace_back(name, item(s));
                instances.push_back(made);
            }
        } else if (const auto* a = std::get_if<Alias>(&d.def)) {
            switch (a->target) {
                case Alias::Target::Export: {
                    const Item* it = instances.at(a->instance)->find(a->name);
                    if (!it) return fail(fmt::format("instance {} has no export named `{}`", a->instance, a->name));
                    // The aliased item takes the next index of its own sort in this scope.
                    add(*it);
                    break;
                }
                case Alias::Target::CoreExport: {
                    const CoreExports& from = *core_instances.at(a->instance);
                    auto e = from.find(a->name);
                    if (e == from.end()) return fail(fmt::format("core instance {} has no export named `{}`", a->instance, a->name));
                    add_core(e->second);
                    break;
                }
                case Alias::Target::Outer: {
                    if (a->sort == Sort::Type) {
                        auto t = scope->types.outer_type(a->outer_count, a->outer_index, d.offset);
                        if (!t) return fail(t.error().text());
                        scope->types.types.push_back(*t);
                    } else if (a->sort == Sort::CoreType) {
                        ++scope->types.core_types;
                    } else if (a->sort == Sort::Component) {
                        const Scope* s = scope.get();
                        // A count of 0 stays in this scope, 1 is the enclosing component, and so
                        // on. Climbing past the outermost scope leaves `s` null, which is rejected
                        // below.
                        for (std::uint32_t i = 0; i < a->outer_count && s; ++i) s = s->parent.get();
                        if (!s || a->outer_index >= s->components.size()) return fail("outer component alias out of bounds");
                        scope->components.push_back(s->components[a->outer_index]);
                    }
                    break;
                }
            }
        } else if (const auto* t = std::get_if<Type>(&d.def)) {
            auto r = scope->types.define(*t);
            if (!r) return fail(r.error().text());
            // Registered in the shared table under the resource's identity, so a drop in any
            // nested instance finds it. The destructor's core function is looked up now and must
            // therefore be defined before the resource type.
            if (const auto* res = std::get_if<ResourceType>(&t->def); res && res->dtor && (*r)->resource)
                handles->destructors[(*r)->resource.get()] = [dtor = core_funcs.at(*res->dtor)](wasm::Store& s,
                                                                                               std::uint32_t rep) -> std::optional<Trap> {
                    const wasm::Value arg[] = {wasm::Value::i32(rep)};
                    if (auto r = s.call(dtor, arg); !r) return r.error();
                    return std::nullopt;
                };
        } else if (const auto* cn = std::get_if<Canon>(&d.def)) {
            const CanonOptions& o = cn->options;
            switch (cn->kind) {
                // Only records how to call the core function. Values are converted on each call,
                // in `call_func`.
                case Canon::Kind::Lift: {
                    auto f = std::make_shared<Func>();
                    f->type = scope->types.types.at(cn->type);
                    f->core = core_funcs.at(cn->func);
                    f->memory = memory_option(o);
                    f->realloc = func_option(o.realloc);
                    f->post_return = func_option(o.post_return);
                    f->encoding = o.encoding;
                    funcs.push_back(f);
                    break;
                }
                case Canon::Kind::Lower:
                    core_funcs.push_back(lower(funcs.at(cn->func), memory_option(o), func_option(o.realloc), o.encoding));
                    break;
                case Canon::Kind::ResourceNew:
                case Canon::Kind::ResourceDrop:
                case Canon::Kind::ResourceRep: {
                    const ResourceIdentity* resource = scope->types.types.at(cn->type)->resource.get();
                    const Canon::Kind kind = cn->kind;
                    std::shared_ptr<HandleTable> table = handles;
                    HostFn fn = [table, resource, kind](wasm::Store& s, std::span<const std::uint64_t> args,
                                                        std::span<std::uint64_t> results) -> std::optional<Trap> {
                        const std::uint32_t arg = low32(args[0]);
                        // The argument is a representation here, while for the other two kinds it
                        // is a handle.
                        if (kind == Canon::Kind::ResourceNew) {
                            results[0] = table->add(arg, resource);
                            return std::nullopt;
                        }
                        // Rejects index 0, dropped handles and handles of another resource type
                        // before anything is read or cleared.
                        auto e = table->get(arg, resource);
                        if (!e) return Trap{TrapKind::Canonical, e.error()};
                        if (kind == Canon::Kind::ResourceRep) {
                            results[0] = e->rep;
                            return std::nullopt;
                        }
                        // The slot is emptied before the destructor runs, so a destructor that
                        // uses the same handle finds it gone. The representation comes from the
                        // copy in `e`.
                        table->entries[arg].reset();
                        if (auto dtor = table->destructors.find(resource); dtor != table->destructors.end())
                            if (auto trap = dtor->second(s, e->rep)) return trap;
                        return std::nullopt;
                    };
                    // All three kinds take one i32; new and rep also return one, while drop
                    // returns nothing.
                    wasm::FuncType ft{{wasm::ValType::I32}, {}};
                    if (kind != Canon::Kind::ResourceDrop) ft.results = {wasm::ValType::I32};
                    core_funcs.push_back(store.add_host_func(ft, std::move(fn)));
                    break;
                }
            }
        } else if (const auto* st = std::get_if<Start>(&d.def)) {
            // Runs at its own place in the sequence, when only earlier definitions exist. A result
            // value is ignored, but a trap aborts the instantiation.
            auto r = call_func(store, *funcs.at(st->func), {});
            if (!r)
                return std::unexpected(wasm::InstantiateError{wasm::InstantiateError::Kind::Trap,
                                                              fmt::format("the start function trapped: {}", r.error().text),
                                                              r.error()});
        } else if (const auto* im = std::get_if<Import>(&d.def)) {
            // Looked up by name: the outermost component gets the items built in `instantiate`, a
            // nested one those its instantiation passed in `with`.
            auto arg = args.find(im->name.name);
            if (arg == args.end()) return fail(fmt::format("missing import named `{}`", im->name.name));
            add(arg->second);
        } else if (const auto* ex = std::get_if<Export>(&d.def)) {
            // An export also adds an entry to the index space of its sort, so definitions after it
            // can refer to the exported item by a new index.
            Item it = item(ex->item);
            // An ascribed function type is the one callers see (the same values, its own names).
            if (ex->type && it.sort == Sort::Func && ex->type->kind == ExternType::Kind::Func) {
                auto ascribed = scope->types.extern_type(*ex->type, ex->name.name, ex->name.offset);
                if (ascribed && ascribed->type) {
                    // A copy, so the function at the original index keeps its own type. Everything
                    // else, such as core function, memory and encoding, is carried over.
                    auto f = std::make_shared<Func>(*it.func);
                    f->type = ascribed->type;
                    it.func = f;
                }
            }
            // Must precede the next line, which moves the item away.
            add(it);
            result->exports.emplace_back(ex->name.name, std::move(it));
        }
    }
    return result;
}

// Builds one instance argument per import, runs the component with them and publishes the exports.
// On failure the partly filled `ComponentInstance` is discarded with `out`.
std::expected<std::unique_ptr<ComponentInstance>, wasm::InstantiateError> instantiate(wasm::Store& store, const Component& c,
                                                                                      const CType& type, const Linker& linker) {
    auto bound = linker.resolve(type);
    if (!bound) return Instantiation::fail(bound.error());
    auto out = std::make_unique<ComponentInstance>();
    Instantiation inst{store, *out};
    Instantiation::Args args;
    for (std::size_t i = 0; i < type.imports.size(); ++i) {
        // The resolved interfaces are matched by position: entry `i` belongs to `type.imports[i]`.
        const HostInterface& host = *(*bound)[i];
        auto iv = std::make_shared<InstanceValue>();
        for (const auto& [name, e] : host.type->exports) {
            Item it;
            // Connects a host resource to its drop callback, so that a guest dropping an owned
            // handle reaches the host with the representation.
            if (e.kind == ExternType::Kind::Type && e.type->kind == CType::Kind::Resource)
                if (auto drop = host.drops.find(name); drop != host.drops.end())
                    inst.handles->destructors[e.type->resource.get()] = [fn = drop->second](wasm::Store&, std::uint32_t rep) {
                        fn(rep);
                        return std::optional<Trap>();
                    };
            if (e.kind == ExternType::Kind::Func) {
                // Has no core function, memory or realloc; `call_func` checks `host` first and
                // never looks at them.
                auto f = std::make_shared<Func>();
                f->type = e.type;
                auto fn = host.functions.find(name);
                if (fn != host.functions.end()) {
                    f->host = fn->second;
                } else {
                    f->host = [what = fmt::format("{}#{}", host.name, name)](wasm::Store&, std::span<const Value>)
                        -> std::expected<std::optional<Value>, Trap> {
                        return std::unexpected(Trap{TrapKind::Host, fmt::format("`{}` is not available to add-ons", what)});
                    };
                }
                it = Item{.sort = Sort::Func, .func = f};
            } else if (e.kind == ExternType::Kind::Type) {
                it = Item{.sort = Sort::Type, .type = e.type};
            } else {
                // Other kinds of export are left out of the instance, so a component that aliases
                // one gets the error for an unknown export.
                continue;
            }
            iv->exports.emplace_back(name, std::move(it));
        }
        // Keyed by the import's name, which is what `run` searches for when it meets the import
        // definition.
        args[type.imports[i].first] = Item{.sort = Sort::Instance, .instance = iv};
    }
    // No parent scope, because this is the outermost component.
    auto exports = inst.run(c, nullptr, args);
    if (!exports) return std::unexpected(exports.error());
    Instantiation::finish(*out, store, *exports);
    return out;
}

}  // namespace qm::wasm::component
