// Checking a component definition by definition: each adds to one index space, and the checks
// are those a runtime needs before it may instantiate (indices in bounds, kinds and types that
// match, lifted core functions of the flattened signature).
#include <fmt/format.h>

#include <map>

#include "wasm/component/types.hpp"

namespace qm::wasm::component {

using CoreVal = wasm::ValType;

namespace {

using K = CType::Kind;


// The error path of the checks below: the result converts to any `std::expected` whose error is a
// `DecodeError`, so a helper that gives a `CExtern` and one that gives nothing can both return it
// directly.
std::unexpected<DecodeError> invalid(std::size_t offset, std::string message) {
    return std::unexpected(DecodeError{CompileError::Kind::Invalid, std::move(message), offset});
}

// A core item: its sort, and for functions their type.
struct CoreItem {
    // Two imports of one instance can differ in sort, so this is compared before `func` is looked
    // at; for tables, memories and globals `func` stays empty.
    Sort sort = Sort::CoreFunc;
    wasm::FuncType func;
};

using CoreExports = std::map<std::string, CoreItem, std::less<>>;

// Appends the core values of `t` to `out`. The limit is tested on entry only, so `out` can pass
// `max` by more than one: with 16 values present and `max` 16, a string still adds two and gives
// 18. A list cut short like this is good for a `size() > max` test, not as a signature.
void flatten_into(const CType& t, std::vector<CoreVal>& out, std::size_t max) {
    if (out.size() > max) return;
    switch (t.kind) {
        case K::Prim:
            switch (t.prim) {
                case Prim::S64:
                case Prim::U64: out.push_back(CoreVal::I64); return;
                case Prim::F32: out.push_back(CoreVal::F32); return;
                case Prim::F64: out.push_back(CoreVal::F64); return;
                // A string is a pointer and a length, as is a list whatever its elements are; the
                // element type never adds core values.
                case Prim::String: out.insert(out.end(), {CoreVal::I32, CoreVal::I32}); return;
                default: out.push_back(CoreVal::I32); return;
            }
        case K::List: out.insert(out.end(), {CoreVal::I32, CoreVal::I32}); return;
        case K::Record:
            for (const auto& f : t.named) flatten_into(*f.second, out, max);
            return;
        case K::Tuple:
            for (const auto& i : t.items) flatten_into(*i, out, max);
            return;
        case K::Flags:
        case K::Enum:
        case K::Own:
        case K::Borrow: out.push_back(CoreVal::I32); return;
        // Option and Result are treated as variants: a discriminant, then slots wide enough for
        // whichever case is present. `option<u64>` has the cases none and `u64` and flattens to
        // i32, i64.
        case K::Variant:
        case K::Option:
        case K::Result: {
            std::vector<const CType*> cases;
            if (t.kind == K::Variant)
                for (const auto& c : t.named) cases.push_back(c.second.get());
            else if (t.kind == K::Option)
                cases = {nullptr, t.items[0].get()};
            else
                cases = {t.ok.get(), t.err.get()};
            // Slot `i` must hold the `i`-th core value of every case. With cases `u32`, `f32` and
            // `u64` the slot starts as i32, stays i32 when joined with f32, and becomes i64 with
            // `u64`. For `result<string, u64>` the slots i32, i32 and i64 join to i64, i32.
            std::vector<CoreVal> joined;
            for (const CType* c : cases) {
                // A case without a payload needs no slots, but the discriminant still tells it
                // apart.
                if (!c) continue;
                std::vector<CoreVal> flat;
                // Each case is flattened into its own list, so its positions count from zero and
                // line up with those of the other cases.
                flatten_into(*c, flat, max);
                for (std::size_t i = 0; i < flat.size(); ++i) {
                    // A case longer than those before it adds slots; a shorter one leaves the
                    // remaining slots as they are.
                    if (i == joined.size()) joined.push_back(flat[i]);
                    else if (joined[i] != flat[i])
                        joined[i] = (joined[i] == CoreVal::I32 && flat[i] == CoreVal::F32) ||
                                            (joined[i] == CoreVal::F32 && flat[i] == CoreVal::I32)
                                        ? CoreVal::I32
                                        : CoreVal::I64;
                }
            }
            out.push_back(CoreVal::I32);  // the discriminant
            out.insert(out.end(), joined.begin(), joined.end());
            return;
        }
        // These are not value types, so they add nothing.
        case K::Func:
        case K::Instance:
        case K::Component:
        case K::Resource: return;
    }
}

}  // namespace

std::vector<CoreVal> flatten_type(const CType& t, std::size_t max) {
    std::vector<CoreVal> out;
    flatten_into(t, out, max);
    return out;
}

// For `func(a: string) -> string`, the lifted signature is (i32, i32) -> i32 and the lowered one
// (i32, i32, i32) -> (). Lift and Lower both rely on this function, so a change here alters which
// core functions are accepted and which types lowered functions have.
wasm::FuncType flatten_function(const CType& func, bool lift) {
    constexpr std::size_t kMaxFlatParams = 16, kMaxFlatResults = 1;
    wasm::FuncType ft;
    for (const auto& p : func.named) flatten_into(*p.second, ft.params, kMaxFlatParams);
    // The flattened list may have been cut short by the limit, but that does not matter, as all of
    // it gives way to one pointer to the arguments in memory. 17 `u32` parameters become a single
    // i32.
    if (ft.params.size() > kMaxFlatParams) ft.params = {CoreVal::I32};
    if (func.result) flatten_into(*func.result, ft.results, kMaxFlatResults);
    // A lifted core function returns a pointer to its results. A lowered one is instead handed the
    // place to write them as a last parameter, which is added after the parameter limit was
    // applied: 16 flat parameters and a `tuple<u32, u32>` result give 17 core parameters.
    if (ft.results.size() > kMaxFlatResults) {
        if (lift) ft.results = {CoreVal::I32};
        else {
            ft.results.clear();
            ft.params.push_back(CoreVal::I32);
        }
    }
    return ft;
}

namespace {

// Rebuilds a type with the resources of `bindings` replaced: what an instantiation's exports
// look like once its type imports are supplied.
CTypePtr substitute(const CTypePtr& t, const ResourceBindings& bindings, std::map<const CType*, CTypePtr>& memo);

CExtern substitute(const CExtern& e, const ResourceBindings& b, std::map<const CType*, CTypePtr>& memo) {
    return CExtern{e.kind, e.type ? substitute(e.type, b, memo) : nullptr};
}

// Copies the node, swaps its resource when bound, then does the same for everything it points at.
// `memo` is keyed by the address of the source node, so a subtree shared by many parents is
// rebuilt once and stays shared. One memo belongs to one set of bindings; using it with another
// would return types made for the first.
CTypePtr substitute(const CTypePtr& t, const ResourceBindings& b, std::map<const CType*, CTypePtr>& memo) {
    // Null stands for a case without a payload, an absent result or a core module, and passes
    // through. With nothing to replace, the original tree is returned uncopied.
    if (!t || b.empty()) return t;
    if (auto it = memo.find(t.get()); it != memo.end()) return it->second;
    CType out = *t;
    if (out.resource)
        if (auto it = b.find(out.resource.get()); it != b.end())
            out.resource = std::shared_ptr<const ResourceIdentity>(t->resource, it->second);  // kept alive by the binder
    for (auto& n : out.named) n.second = substitute(n.second, b, memo);
    for (auto& i : out.items) i = substitute(i, b, memo);
    out.ok = substitute(out.ok, b, memo);
    out.err = substitute(out.err, b, memo);
    out.result = substitute(out.result, b, memo);
    for (auto& e : out.imports) e.second = substitute(e.second, b, memo);
    for (auto& e : out.exports) e.second = substitute(e.second, b, memo);
    CTypePtr p = std::make_shared<const CType>(std::move(out));
    // Stored only after the children are done, which works because types are trees or shared
    // subtrees, never cycles.
    memo[t.get()] = p;
    return p;
}

// Whether a value of this type lives partly in linear memory (a string or a list in it).
bool uses_memory(const CType& t) {
    // A string or list is enough by itself; records, tuples, variants, options and results are
    // searched for one. Handles, flags and enums are plain i32 values and end in false.
    if (t.kind == K::List || (t.kind == K::Prim && t.prim == Prim::String)) return true;
    for (const auto& n : t.named)
        if (n.second && uses_memory(*n.second)) return true;
    for (const auto& i : t.items)
        if (uses_memory(*i)) return true;
    return (t.ok && uses_memory(*t.ok)) || (t.err && uses_memory(*t.err));
}

// The options a lifted (or lowered) function of this type cannot do without: memory wherever
// a value or a spilled argument list goes through memory, realloc wherever the side that is
// called into must allocate (a lifted function's parameters, a lowered function's results).
std::optional<std::string> missing_options(const CType& f, const CanonOptions& o, bool lift) {
    // Two separate reasons call for memory: a value that points into it, and a list too long to
    // pass flat. They are kept apart because realloc depends on which one applies and on which
    // side.
    bool params_in_memory = false, results_in_memory = false;
    for (const auto& p : f.named) params_in_memory = params_in_memory || uses_memory(*p.second);
    results_in_memory = f.result && uses_memory(*f.result);
    std::size_t flat_params = 0;
    // Each parameter is flattened on its own with the limit of 16, so a single huge one is cut
    // short yet still takes the sum past 16.
    for (const auto& p : f.named) flat_params += flatten_type(*p.second, 16).size();
    // Uses the same limits as `flatten_function`, 16 parameters and one result; if one place
    // changes without the other, a signature could go through memory without the option being
    // asked for.
    const bool spilled = flat_params > 16 || (f.result && flatten_type(*f.result, 1).size() > 1);
    if ((params_in_memory || results_in_memory || spilled) && !o.memory) return "canonical option `memory` is required";
    // Lifting `func(a: string)` needs realloc, since the caller's string must be copied into the
    // callee's memory; lowering it needs only memory. A `tuple<u32, u32>` result needs memory but
    // no realloc on either side, as it spills without holding a string or list.
    const bool allocates = lift ? (params_in_memory || flat_params > 16) : results_in_memory;
    if (allocates && !o.realloc) return "canonical option `realloc` is required";
    return std::nullopt;
}

// Holds the state of one component while its definitions are checked in order. An index is valid
// only if an earlier definition added it, so each branch must add exactly the entries its
// definition creates, or every later index of that sort shifts.
class Validator {
public:
    // The parent scope is borrowed, not owned, and must outlive this object; null means an
    // outermost component.
    explicit Validator(const TypeScope* parent) { scope_.parent = parent; }

    std::expected<CTypePtr, DecodeError> run(const Component& c);

private:
    std::expected<void, DecodeError> definition(const Definition& d);
    std::expected<CExtern, DecodeError> item(const SortIdx& s, std::size_t at) const;
    std::expected<CoreItem, DecodeError> core_item(const SortIdx& s, std::size_t at) const;
    // Gives an aliased core export the next index of its sort. Only functions keep a type; the
    // other sorts are just counted, and `func` is ignored for them.
    std::expected<void, DecodeError> add_core(Sort sort, const wasm::FuncType& func) {
        switch (sort) {
            case Sort::CoreFunc: core_funcs_.push_back(func); break;
            case Sort::CoreTable: ++core_tables_; break;
            case Sort::CoreMemory: ++core_memories_; break;
            case Sort::CoreGlobal: ++core_globals_; break;
            default: break;
        }
        return {};
    }
    std::expected<void, DecodeError> check_options(const CanonOptions& o, std::size_t at) const;

    TypeScope scope_;
    std::vector<std::shared_ptr<const Module>> core_modules_;
    // One export map for each core instance, with function types already resolved, so that aliases
    // and later instantiations need not go back to the module.
    std::vector<CoreExports> core_instances_;
    std::vector<wasm::FuncType> core_funcs_;
    std::size_t core_tables_ = 0, core_memories_ = 0, core_globals_ = 0;
    // Gathers the imports and exports as they are met; `run` moves it out at the end.
    CType type_{.kind = K::Component};
    // Imports and exports have separate name sets, so one name may be both imported and exported.
    UniqueNames import_names_, export_names_;
    // Kept apart for the same reason: an exported `[method]r.f` needs an `r` exported earlier, and
    // an imported `r` does not count.
    ResourceNames import_resources_, export_resources_;
};

// Looks up something that can cross a component boundary: an instantiation argument, an inline
// instance export or a component export. The result shares the type pointer held in the index
// space, so a resource keeps its identity, which is compared by address.
std::expected<CExtern, DecodeError> Validator::item(const SortIdx& s, std::size_t at) const {
    auto get = [&](const std::vector<CTypePtr>& space, ExternType::Kind kind, const char* what) -> std::expected<CExtern, DecodeError> {
        if (s.index >= space.size()) return invalid(at, fmt::format("{} index {} out of bounds", what, s.index));
        return CExtern{kind, space[s.index]};
    };
    switch (s.sort) {
        case Sort::Func: return get(scope_.funcs, ExternType::Kind::Func, "function");
        case Sort::Type: return get(scope_.types, ExternType::Kind::Type, "type");
        case Sort::Instance: return get(scope_.instances, ExternType::Kind::Instance, "instance");
        case Sort::Component: return get(scope_.components, ExternType::Kind::Component, "component");
        case Sort::CoreModule:
            if (s.index >= core_modules_.size()) return invalid(at, fmt::format("core module index {} out of bounds", s.index));
            // A core module carries no type here, so its `CExtern` has only a kind.
            return CExtern{ExternType::Kind::CoreModule, nullptr};
        default: return invalid(at, fmt::format("a {} cannot be exported or passed to a component", sort_name(s.sort)));
    }
}

// The core counterpart of `item`, used for core instances made from a list of exports. It accepts
// the four sorts a core instance can export; a function also brings its type, needed when another
// module imports it.
std::expected<CoreItem, DecodeError> Validator::core_item(const SortIdx& s, std::size_t at) const {
    auto bound = [&](std::size_t n) -> std::expected<void, DecodeError> {
        if (s.index >= n) return invalid(at, fmt::format("{} index {} out of bounds", sort_name(s.sort), s.index));
        return {};
    };
    std::expected<void, DecodeError> ok;
    switch (s.sort) {
        case Sort::CoreFunc:
            if (auto r = bound(core_funcs_.size()); !r) return std::unexpected(r.error());
            return CoreItem{s.sort, core_funcs_[s.index]};
        case Sort::CoreTable: ok = bound(core_tables_); break;
        case Sort::CoreMemory: ok = bound(core_memories_); break;
        case Sort::CoreGlobal: ok = bound(core_globals_); break;
        default: return invalid(at, fmt::format("a {} cannot be a core instance export", sort_name(s.sort)));
    }
    if (!ok) return std::unexpected(ok.error());
    return CoreItem{s.sort, {}};
}

// Checks what does not depend on the function being lifted or lowered. Whether an option may be
// left out is for `missing_options` to say, and the post-return signature is compared in the Lift
// branch, where the results are known.
std::expected<void, DecodeError> Validator::check_options(const CanonOptions& o, std::size_t at) const {
    if (o.memory && *o.memory >= core_memories_) return invalid(at, fmt::format("core memory index {} out of bounds", *o.memory));
    if (o.realloc) {
        if (*o.realloc >= core_funcs_.size()) return invalid(at, fmt::format("core func index {} out of bounds", *o.realloc));
        // The canonical ABI's realloc takes the old pointer, old size, alignment and new size, and
        // returns the new pointer.
        const wasm::FuncType want{{CoreVal::I32, CoreVal::I32, CoreVal::I32, CoreVal::I32}, {CoreVal::I32}};
        if (!(core_funcs_[*o.realloc] == want))
            return invalid(at, fmt::format("the realloc function must have type {}, not {}", to_string(want),
                                           to_string(core_funcs_[*o.realloc])));
    }
    if (o.post_return && *o.post_return >= core_funcs_.size())
        return invalid(at, fmt::format("core func index {} out of bounds", *o.post_return));
    return {};
}

Sort core_sort_of(ExternKind k) {
    switch (k) {
        case ExternKind::Func: return Sort::CoreFunc;
        case ExternKind::Table: return Sort::CoreTable;
        case ExternKind::Memory: return Sort::CoreMemory;
        case ExternKind::Global: return Sort::CoreGlobal;
    }
    return Sort::CoreFunc;
}

// Handles the one alternative that `d.def` holds. Checks come before the index space grows, and
// the first refusal ends the whole validation, so nothing has to be rolled back.
std::expected<void, DecodeError> Validator::definition(const Definition& d) {
    const std::size_t at = d.offset;
    if (const auto* m = std::get_if<std::shared_ptr<const Module>>(&d.def)) {
        core_modules_.push_back(*m);
        return {};
    }
    if (const auto* ci = std::get_if<CoreInstance>(&d.def)) {
        // Both forms of core instance, instantiating a module or bundling existing items under
        // names, end in the same kind of export map, so later definitions need not know which form
        // was used.
        CoreExports exports;
        if (ci->instantiate) {
            if (ci->module >= core_modules_.size()) return invalid(at, fmt::format("core module index {} out of bounds", ci->module));
            const Module& m = *core_modules_[ci->module];
            std::map<std::string, std::uint32_t, std::less<>> args;
            for (const auto& [name, inst] : ci->args) {
                if (inst >= core_instances_.size()) return invalid(at, fmt::format("core instance index {} out of bounds", inst));
                if (!args.emplace(name, inst).second) return invalid(at, fmt::format("duplicate argument `{}`", name));
            }
            // A core import has two names: the module name picks the argument instance, and the
            // field name picks an export of it. An import of `mem` from `env` needs an argument
            // `env` whose instance exports `mem`.
            for (const wasm::Import& im : m.imports) {
                auto arg = args.find(im.module);
                if (arg == args.end()) return invalid(at, fmt::format("missing module instantiation argument named `{}`", im.module));
                const CoreExports& from = core_instances_[arg->second];
                auto e = from.find(im.name);
                if (e == from.end()) return invalid(at, fmt::format("module instantiation argument `{}` does not export `{}`", im.module, im.name));
                if (e->second.sort != core_sort_of(im.kind))
                    return invalid(at, fmt::format("`{}` of `{}` is a {}, not a {}", im.name, im.module, sort_name(e->second.sort),
                                                   sort_name(core_sort_of(im.kind))));
                // Core function types must be equal; there is no subtyping. The sort was compared
                // just above, so `func` is known to be filled in.
                if (im.kind == ExternKind::Func && !(e->second.func == m.types[im.type_index]))
                    return invalid(at, fmt::format("`{}` of `{}` has type {}, the module wants {}", im.name, im.module,
                                                   to_string(e->second.func), to_string(m.types[im.type_index])));
            }
            for (const wasm::Export& e : m.exports) {
                CoreItem it{core_sort_of(e.kind), {}};
                if (e.kind == ExternKind::Func) it.func = m.func_type(e.index);
                exports.emplace(e.name, it);
            }
        } else {
            for (const auto& [name, s] : ci->exports) {
                auto it = core_item(s, at);
                if (!it) return std::unexpected(it.error());
                if (!exports.emplace(name, *it).second) return invalid(at, fmt::format("duplicate core export `{}`", name));
            }
        }
        core_instances_.push_back(std::move(exports));
        return {};
    }
    if (std::holds_alternative<CoreType>(d.def)) {
        ++scope_.core_types;
        return {};
    }
    if (const auto* nested = std::get_if<std::shared_ptr<Component>>(&d.def)) {
        // The nested component sees this scope as it stands now, so its outer aliases can reach
        // only what was defined before it.
        auto t = validate_component(**nested, &scope_);
        if (!t) return std::unexpected(t.error());
        scope_.components.push_back(*t);
        return {};
    }
    if (const auto* in = std::get_if<Instance>(&d.def)) {
        CType out{.kind = K::Instance};
        if (in->instantiate) {
            if (in->component >= scope_.components.size())
                return invalid(at, fmt::format("component index {} out of bounds", in->component));
            const CType& c = *scope_.components[in->component];
            // Arguments are matched to imports by name, so their order does not matter; one that
            // no import asks for is still resolved and checked for duplicates, then goes unused.
            std::map<std::string, CExtern, std::less<>> args;
            for (const auto& [name, s] : in->args) {
                auto e = item(s, at);
                if (!e) return std::unexpected(e.error());
                if (!args.emplace(name, *e).second) return invalid(at, fmt::format("duplicate argument `{}`", name));
            }
            // One set of bindings serves all imports, taken in declaration order. Once an import
            // `r` is bound to the resource supplied, a later import of a function taking `own<r>`
            // is checked against that same resource.
            ResourceBindings bindings;
            for (const auto& [name, want] : c.imports) {
                auto arg = args.find(name);
                if (arg == args.end()) return invalid(at, fmt::format("missing import named `{}`", name));
                if (auto r = check_subtype(arg->second, want, bindings); !r)
                    return invalid(at, fmt::format("type mismatch for import `{}`: {}", name, r.error()));
            }
            std::map<const CType*, CTypePtr> memo;
            // The exports are rewritten in terms of what was supplied: if the component imports
            // `r` and exports a function returning `own<r>`, the instance's function returns `own`
            // of the caller's resource.
            for (const auto& [name, e] : c.exports) out.exports.emplace_back(name, substitute(e, bindings, memo));
        } else {
            // An instance bundled from existing items has no arguments to match; its names must
            // still be strongly unique, as those of a component's exports must.
            UniqueNames names;
            for (const auto& [name, s] : in->exports) {
                auto e = item(s, at);
                if (!e) return std::unexpected(e.error());
                if (auto clash = names.add("export name", name)) return invalid(at, *clash);
                out.exports.emplace_back(name, *e);
            }
        }
        scope_.instances.push_back(std::make_shared<const CType>(std::move(out)));
        return {};
    }
    if (const auto* a = std::get_if<Alias>(&d.def)) {
        switch (a->target) {
            case Alias::Target::Export: {
                if (a->instance >= scope_.instances.size())
                    return invalid(at, fmt::format("instance index {} out of bounds", a->instance));
                const CExtern* e = scope_.instances[a->instance]->export_named(a->name);
                if (!e) return invalid(at, fmt::format("instance {} has no export named `{}`", a->instance, a->name));
                // The alias states a sort and the export has a kind, so the one is translated into
                // the other before they are compared; otherwise an alias could put an entry of the
                // wrong kind in an index space.
                const ExternType::Kind want = a->sort == Sort::Func        ? ExternType::Kind::Func
                                              : a->sort == Sort::Type      ? ExternType::Kind::Type
                                              : a->sort == Sort::Instance  ? ExternType::Kind::Instance
                                              : a->sort == Sort::Component ? ExternType::Kind::Component
                                                                           : ExternType::Kind::CoreModule;
                if (e->kind != want) return invalid(at, fmt::format("export `{}` is not a {}", a->name, sort_name(a->sort)));
                if (want == ExternType::Kind::CoreModule) core_modules_.push_back(nullptr);
                else scope_.add(*e);
                return {};
            }
            case Alias::Target::CoreExport: {
                if (a->instance >= core_instances_.size())
                    return invalid(at, fmt::format("core instance index {} out of bounds", a->instance));
                const CoreExports& from = core_instances_[a->instance];
                auto e = from.find(a->name);
                if (e == from.end()) return invalid(at, fmt::format("core instance {} has no export named `{}`", a->instance, a->name));
                if (e->second.sort != a->sort) return invalid(at, fmt::format("export `{}` is not a {}", a->name, sort_name(a->sort)));
                return add_core(a->sort, e->second.func);
            }
            case Alias::Target::Outer: {
                if (a->sort == Sort::Type) {
                    // The alias takes a new index here but shares the outer type's pointer, so a
                    // resource reached through it is still the same resource.
                    auto t = scope_.outer_type(a->outer_count, a->outer_index, at);
                    if (!t) return std::unexpected(t.error());
                    scope_.types.push_back(*t);
                    return {};
                }
                if (a->sort == Sort::CoreType) {
                    ++scope_.core_types;
                    return {};
                }
                if (a->sort == Sort::Component) {
                    const TypeScope* s = &scope_;
                    // A count of 0 names this scope itself, 1 the enclosing component. Running out
                    // of parents leaves `s` null, which is refused together with a bad index.
                    for (std::uint32_t i = 0; i < a->outer_count && s; ++i) s = s->parent;
                    if (!s || a->outer_index >= s->components.size())
                        return invalid(at, "outer component alias out of bounds");
                    scope_.components.push_back(s->components[a->outer_index]);
                    return {};
                }
                return invalid(at, fmt::format("an outer alias cannot name a {}", sort_name(a->sort)));
            }
        }
    }
    if (const auto* t = std::get_if<Type>(&d.def)) {
        // The destructor is checked here rather than in `define` because the core function space
        // belongs to the validator, not to `TypeScope`. It receives the resource's i32
        // representation and returns nothing.
        if (const auto* res = std::get_if<ResourceType>(&t->def); res && res->dtor) {
            if (*res->dtor >= core_funcs_.size()) return invalid(at, fmt::format("core func index {} out of bounds", *res->dtor));
            const wasm::FuncType want{{CoreVal::I32}, {}};
            if (!(core_funcs_[*res->dtor] == want))
                return invalid(at, fmt::format("a resource destructor must have type {}, not {}", to_string(want),
                                               to_string(core_funcs_[*res->dtor])));
        }
        auto r = scope_.define(*t);
        if (!r) return std::unexpected(r.error());
        return {};
    }
    if (const auto* c = std::get_if<Canon>(&d.def)) {
        // Runs for every canonical definition, before the branches, so Lift can index
        // `core_funcs_` with `post_return` without another bounds test.
        if (auto r = check_options(c->options, at); !r) return r;
        switch (c->kind) {
            case Canon::Kind::Lift: {
                if (c->func >= core_funcs_.size()) return invalid(at, fmt::format("core func index {} out of bounds", c->func));
                if (c->type >= scope_.types.size() || scope_.types[c->type]->kind != K::Func)
                    return invalid(at, fmt::format("type index {} is not a function type", c->type));
                const CTypePtr& ft = scope_.types[c->type];
                if (auto missing = missing_options(*ft, c->options, true)) return invalid(at, *missing);
                // The function type decides the core signature and the core function must equal
                // it: for `func(a: string) -> u32` that is (i32, i32) -> i32.
                const wasm::FuncType want = flatten_function(*ft, true);
                if (!(core_funcs_[c->func] == want))
                    return invalid(at, fmt::format("the lifted core function has type {}, the function type needs {}",
                                                   to_string(core_funcs_[c->func]), to_string(want)));
                if (c->options.post_return) {
                    // Post-return is called with whatever the core function returned, so its
                    // parameters are the flattened results. A function returning a string gives
                    // one i32 pointer, hence (i32) -> (); one without a result gives () -> ().
                    const wasm::FuncType post{want.results, {}};
                    if (!(core_funcs_[*c->options.post_return] == post))
                        return invalid(at, fmt::format("the post-return function must have type {}", to_string(post)));
                }
                scope_.funcs.push_back(ft);
                return {};
            }
            case Canon::Kind::Lower: {
                if (c->func >= scope_.funcs.size()) return invalid(at, fmt::format("function index {} out of bounds", c->func));
                if (auto missing = missing_options(*scope_.funcs[c->func], c->options, false)) return invalid(at, *missing);
                // Lowering makes a new core function, so there is no existing signature to
                // compare; the flattened type becomes the type of the next core function index.
                core_funcs_.push_back(flatten_function(*scope_.funcs[c->func], false));
                return {};
            }
            case Canon::Kind::ResourceNew:
            case Canon::Kind::ResourceDrop:
            case Canon::Kind::ResourceRep: {
                if (c->type >= scope_.types.size() || scope_.types[c->type]->kind != K::Resource)
                    return invalid(at, fmt::format("type index {} is not a resource type", c->type));
                // All three take one i32, a representation for `ResourceNew` and a handle for the
                // other two. `ResourceNew` gives back a handle and `ResourceRep` a representation,
                // while `ResourceDrop` returns nothing.
                wasm::FuncType f{{CoreVal::I32}, {}};
                if (c->kind != Canon::Kind::ResourceDrop) f.results = {CoreVal::I32};
                core_funcs_.push_back(f);
                return {};
            }
        }
    }
    if (const auto* s = std::get_if<Start>(&d.def)) {
        // Start refers to a component function, not a core one, and adds nothing to any index
        // space.
        if (s->func >= scope_.funcs.size()) return invalid(at, fmt::format("function index {} out of bounds", s->func));
        const CType& f = *scope_.funcs[s->func];
        if (!f.named.empty() || f.result) return invalid(at, "a start function takes and gives nothing");
        return {};
    }
    if (const auto* im = std::get_if<Import>(&d.def)) {
        if (auto clash = import_names_.add("import name", im->name.name)) return invalid(im->name.offset, *clash);
        // Resolving comes before `check_extern`, which needs the resolved type to compare a
        // method's `self` or a constructor's result with resources imported earlier. A `sub
        // resource` import gets its fresh identity in this call.
        auto e = scope_.extern_type(im->type, im->name.name, im->name.offset);
        if (!e) return std::unexpected(e.error());
        if (auto bad = check_extern(im->name.name, *e, false, import_resources_)) return invalid(im->name.offset, *bad);
        if (e->kind == ExternType::Kind::CoreModule) core_modules_.push_back(nullptr);
        else scope_.add(*e);
        // Kept in declaration order, which instantiation relies on when it binds resources import
        // by import.
        type_.imports.emplace_back(im->name.name, *e);
        return {};
    }
    if (const auto* ex = std::get_if<Export>(&d.def)) {
        if (auto clash = export_names_.add("export name", ex->name.name)) return invalid(ex->name.offset, *clash);
        auto e = item(ex->item, at);
        if (!e) return std::unexpected(e.error());
        if (ex->type) {
            // An export may state a type of its own. The item must be usable as that type, so an
            // instance can be exported with fewer exports than it has, and the extra ones are then
            // hidden.
            auto ascribed = scope_.extern_type(*ex->type, ex->name.name, ex->name.offset);
            if (!ascribed) return std::unexpected(ascribed.error());
            ResourceBindings bindings;
            if (auto r = check_subtype(*e, *ascribed, bindings); !r)
                return invalid(at, fmt::format("type mismatch in export `{}`: {}", ex->name.name, r.error()));
            // The ascribed type is what the outside sees, but its abstract resources are the
            // item's own.
            std::map<const CType*, CTypePtr> memo;
            e = substitute(*ascribed, bindings, memo);
        }
        // Runs on the final type, after any ascription, so the resources noted for later
        // `[method]` and `[static]` exports are the ones the outside sees.
        if (auto bad = check_extern(ex->name.name, *e, true, export_resources_)) return invalid(ex->name.offset, *bad);
        // An export also takes a new index of its sort, usable by later definitions: with three
        // functions present, exporting function 0 creates function 3. With an ascribed type, the
        // new index has that type while the old one keeps its own.
        if (e->kind == ExternType::Kind::CoreModule) core_modules_.push_back(core_modules_[ex->item.index]);
        else scope_.add(*e);
        type_.exports.emplace_back(ex->name.name, *e);
        return {};
    }
    return {};
}

// Stops at the first definition refused. The collected type is moved out, so a validator is good
// for a single run.
std::expected<CTypePtr, DecodeError> Validator::run(const Component& c) {
    for (const Definition& d : c.definitions)
        if (auto r = definition(d); !r) return std::unexpected(r.error());
    return std::make_shared<const CType>(std::move(type_));
}

}  // namespace

// Each component, nested ones included, gets a new validator with empty index spaces; only the
// parent scope links it to its surroundings.
std::expected<CTypePtr, DecodeError> validate_component(const Component& c, const TypeScope* parent) {
    return Validator(parent).run(c);
}

}  // namespace qm::wasm::component
