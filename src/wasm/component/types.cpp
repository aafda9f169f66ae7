// Resolving component types out of their index spaces, and the subtype check that import
// matching and export type-checking use.
#include "wasm/component/types.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "wasm/component/abi.hpp"

namespace qm::wasm::component {

namespace {

using K = CType::Kind;

// Errors built here carry kind Invalid: the type could be read but breaks a rule of the component
// model. The offset is passed through untouched, so each caller picks the position to report.
std::unexpected<DecodeError> invalid(std::size_t offset, std::string message) {
    return std::unexpected(DecodeError{CompileError::Kind::Invalid, std::move(message), offset});
}

// A finished type is frozen behind a pointer to const, so scopes, aliases and enclosing types can
// share it without copying. Fill in the CType completely before passing it here.
CTypePtr make(CType t) { return std::make_shared<const CType>(std::move(t)); }

const char* kind_word(K k) {
    switch (k) {
        case K::Prim: return "primitive";
        case K::Record: return "record";
        case K::Variant: return "variant";
        case K::List: return "list";
        case K::Tuple: return "tuple";
        case K::Flags: return "flags";
        case K::Enum: return "enum";
        case K::Option: return "option";
        case K::Result: return "result";
        case K::Own: return "own";
        case K::Borrow: return "borrow";
        case K::Func: return "func";
        case K::Instance: return "instance";
        case K::Component: return "component";
        case K::Resource: return "resource";
    }
    return "?";
}

const char* extern_word(ExternType::Kind k) {
    switch (k) {
        case ExternType::Kind::CoreModule: return "core module";
        case ExternType::Kind::Func: return "func";
        case ExternType::Kind::Type: return "type";
        case ExternType::Kind::Component: return "component";
        case ExternType::Kind::Instance: return "instance";
    }
    return "?";
}

// Splits off the four kinds that describe something other than passable data. Handles count as
// values: own and borrow pass, while the resource type they refer to does not.
bool is_value_kind(K k) { return k != K::Func && k != K::Instance && k != K::Component && k != K::Resource; }

std::expected<void, std::string> fail(std::string s) { return std::unexpected(std::move(s)); }

// A value's bytes in memory must stay below this.
constexpr std::uint64_t kMaxValueSize = std::uint64_t{1} << 28;

// The comparable form of a name for strong uniqueness.
std::string unique_key(std::string_view name) {
    // Two names clash when their keys are equal. Folding to lower case makes `Get-X` and `get-x`
    // clash; the original spelling is kept by the caller for messages.
    std::string s(name);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view prefix : {"[method]", "[static]"})
        if (s.starts_with(prefix)) {
            // Dropping the annotation makes `[method]a.b` and `[static]a.b` share the key `a.b`,
            // so a resource cannot have a method and a static function of the same name.
            s.erase(0, prefix.size());
            const auto dot = s.find('.');
            // A member named like its resource shrinks to the bare name: for `[method]a.a`, dot is
            // 1, the text before it equals the text after it, and the key becomes `a`, which then
            // clashes with a plain `a`.
            if (dot != std::string::npos && s.compare(0, dot, s, dot + 1) == 0) s.resize(dot);
            return s;
        }
    // A `[constructor]a` name arrives here with its prefix still on, so its key differs from that
    // of the resource `a` and the two can stand side by side.
    return s;
}

// Fragments of lower-case letters and digits or of upper-case letters and digits, joined by
// single hyphens, the first starting with a letter.
bool is_label(std::string_view s) {
    // Tells the first fragment from later ones: `a-1` is accepted because a digit may begin the
    // second fragment, while `1-a` is refused.
    bool first = true;
    for (std::size_t begin = 0;; first = false) {
        // With no further hyphen, find gives npos and min turns it into the end of the string, so
        // the last fragment is handled like the others.
        const std::size_t end = std::min(s.find('-', begin), s.size());
        const std::string_view fragment = s.substr(begin, end - begin);
        // The empty test covers the empty name, a leading hyphen, a trailing hyphen and a double
        // hyphen, since each of them yields a fragment of length zero.
        if (fragment.empty() || (first && fragment[0] >= '0' && fragment[0] <= '9')) return false;
        bool lower = false, upper = false;
        for (char c : fragment) {
            lower = lower || (c >= 'a' && c <= 'z');
            upper = upper || (c >= 'A' && c <= 'Z');
            if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z')) return false;
        }
        // Case may change between fragments but not inside one: `get-URL` passes, `getURL` does
        // not.
        if (lower && upper) return false;
        if (end == s.size()) return true;
        // After a trailing hyphen begin equals the size, which substr still permits; the next
        // round then sees an empty fragment and refuses the name.
        begin = end + 1;
    }
}

}  // namespace

// Walks the type recursively through fields, cases, items and result arms. The recursion ends
// because a type can refer only to types finished before it.
bool uses_borrow(const CType& t) {
    if (t.kind == K::Borrow) return true;
    // A borrow inside a function, instance or component type belongs to that type's own signature
    // and is not held by a value, so the walk stops here.
    if (t.kind == K::Func || t.kind == K::Instance || t.kind == K::Component) return false;
    // The null test is needed for variant cases without a payload, whose second member is empty.
    for (const auto& n : t.named)
        if (n.second && uses_borrow(*n.second)) return true;
    for (const auto& i : t.items)
        if (uses_borrow(*i)) return true;
    return (t.ok && uses_borrow(*t.ok)) || (t.err && uses_borrow(*t.err));
}

std::optional<std::string> UniqueNames::add(std::string_view what, std::string_view name) {
    // emplace leaves an existing entry alone, so on a clash the map still holds the first
    // spelling, and the iterator leads to it for the message.
    auto [it, fresh] = seen_.emplace(unique_key(name), std::string(name));
    if (fresh) return std::nullopt;
    // Equal spelling is a plain duplicate. Different spelling with the same key is a conflict:
    // after `Foo`, adding `foo` reports both names.
    if (it->second == name) return fmt::format("duplicate {} `{}`", what, name);
    return fmt::format("{} `{}` conflicts with `{}`", what, name, it->second);
}

// Answers the complaint, or nothing when the declaration is fine. Call it in declaration order
// with the same map for one side, because annotated names are looked up among the resources
// recorded by earlier calls. Imports and exports need separate maps.
std::optional<std::string> check_extern(std::string_view name, const CExtern& e, bool exported, ResourceNames& resources) {
    const char* side = exported ? "export" : "import";
    // Applies to exports alone; an imported type is not tested for borrows here.
    if (exported && e.kind == ExternType::Kind::Type && e.type && is_value_kind(e.type->kind) && uses_borrow(*e.type))
        return fmt::format("exported type `{}` holds a borrowed handle", name);
    if (!name.starts_with('[')) {
        // Records the resource under its external name for later constructors, methods and
        // statics. The map holds a raw pointer, so the type must outlive it; resolve_decls ensures
        // this by keeping the type in its scope.
        if (e.kind == ExternType::Kind::Type && e.type && e.type->kind == K::Resource && is_label(name))
            resources.emplace(std::string(name), e.type->resource.get());
        return std::nullopt;
    }
    // Both views stay empty when the bracketed prefix is none of the three, and the validity test
    // below relies on that to refuse an unknown annotation.
    std::string_view annotation, rest;
    for (std::string_view a : {"[constructor]", "[method]", "[static]"})
        if (name.starts_with(a)) annotation = a, rest = name.substr(a.size());
    // A constructor names just its resource, so the whole rest is the resource. The others split
    // at the first dot: `[method]file.read` gives `file` and `read`, while a second dot would end
    // up in the function part and fail is_label.
    std::string_view resource = rest, function;
    if (annotation != "[constructor]") {
        const auto dot = rest.find('.');
        resource = rest.substr(0, dot);
        function = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }
    if (annotation.empty() || !is_label(resource) || (annotation != "[constructor]" && !is_label(function)))
        return fmt::format("`{}` is not a valid {} name", name, side);
    if (e.kind != ExternType::Kind::Func) return fmt::format("{} `{}` is not a function", side, name);
    // Finds resources declared earlier on the same side. A method placed before its resource's
    // declaration is therefore refused.
    auto r = resources.find(resource);
    if (r == resources.end())
        return fmt::format("{} `{}` names `{}`, which is not a resource {} before it", side, name, resource, side);
    const CType& f = *e.type;
    // Compares the identity by pointer, not by name, so a handle to another resource that happens
    // to have the same name does not qualify. An absent type is simply not a handle.
    auto is_handle = [&](const CTypePtr& t, K kind) { return t && t->kind == kind && t->resource.get() == r->second; };
    if (annotation == "[constructor]") {
        // A constructor that can fail returns a result type; then the handle must be its ok arm.
        // The error arm is not constrained.
        const bool owns = is_handle(f.result, K::Own) || (f.result && f.result->kind == K::Result && is_handle(f.result->ok, K::Own));
        if (!owns) return fmt::format("constructor `{}` must return `own<{}>` or a result holding it", name, resource);
    } else if (annotation == "[method]") {
        // The emptiness test has to come first, as the other two read the first parameter. A
        // static function has no such demand on its signature.
        if (f.named.empty() || f.named[0].first != "self" || !is_handle(f.named[0].second, K::Borrow))
            return fmt::format("method `{}` must take `self: borrow<{}>` first", name, resource);
    }
    return std::nullopt;
}

// Linear search in declaration order; null means there is no such export. The pointer goes into
// this type's vector and is valid as long as the type is.
const CExtern* CType::export_named(std::string_view name) const {
    for (const auto& [n, e] : exports)
        if (n == name) return &e;
    return nullptr;
}

// Produces text for error messages, not a key for comparison: different resources may print the
// same name, and instance and component types print as one bare word.
std::string describe(const CType& t) {
    // An absent arm of a result prints as an underscore, so a result without an error type reads
    // `result<u32, _>`.
    auto opt = [](const CTypePtr& p) { return p ? describe(*p) : std::string("_"); };
    switch (t.kind) {
        case K::Prim: return prim_name(t.prim);
        case K::Record: {
            std::string s = "record { ";
            for (std::size_t i = 0; i < t.named.size(); ++i)
                s += fmt::format("{}{}: {}", i ? ", " : "", t.named[i].first, describe(*t.named[i].second));
            return s + " }";
        }
        case K::Variant: {
            // A case without payload prints as its name alone, giving for example `variant { none,
            // some(u32) }`.
            std::string s = "variant { ";
            for (std::size_t i = 0; i < t.named.size(); ++i)
                s += fmt::format("{}{}{}", i ? ", " : "", t.named[i].first,
                                 t.named[i].second ? "(" + describe(*t.named[i].second) + ")" : "");
            return s + " }";
        }
        case K::List: return "list<" + describe(*t.items[0]) + ">";
        case K::Tuple: {
            std::string s = "tuple<";
            for (std::size_t i = 0; i < t.items.size(); ++i) s += (i ? ", " : "") + describe(*t.items[i]);
            return s + ">";
        }
        case K::Flags:
        case K::Enum: {
            std::string s = t.kind == K::Flags ? "flags { " : "enum { ";
            for (std::size_t i = 0; i < t.labels.size(); ++i) s += (i ? ", " : "") + t.labels[i];
            return s + " }";
        }
        case K::Option: return "option<" + describe(*t.items[0]) + ">";
        case K::Result: return fmt::format("result<{}, {}>", opt(t.ok), opt(t.err));
        case K::Own: return "own<" + t.resource->name + ">";
        case K::Borrow: return "borrow<" + t.resource->name + ">";
        case K::Resource: return "resource " + t.resource->name;
        case K::Func: {
            std::string s = "func(";
            for (std::size_t i = 0; i < t.named.size(); ++i)
                s += fmt::format("{}{}: {}", i ? ", " : "", t.named[i].first, describe(*t.named[i].second));
            return s + ")" + (t.result ? " -> " + describe(*t.result) : "");
        }
        case K::Instance: return "instance";
        case K::Component: return "component";
    }
    return "?";
}

// `a` is the type found and `b` the one expected. Types are compared by structure, except
// resources, which go by identity. `bind` records which actual resource stands for each abstract
// one in `b`; Linker::resolve passes one map through all imports, so a choice made for one import
// holds for the next. Entries made before a failure stay in the map.
std::expected<void, std::string> check_subtype(const CType& a, const CType& b, ResourceBindings& bind) {
    if (a.kind != b.kind) return fail(fmt::format("expected {}, found {}", describe(b), describe(a)));
    auto same = [&](const CTypePtr& x, const CTypePtr& y) -> std::expected<void, std::string> {
        // Covers optional parts such as payloads, result arms and function results: absent matches
        // absent, and absent against present is a mismatch.
        if (!x && !y) return {};
        if (!x || !y) return fail(fmt::format("expected {}, found {}", y ? describe(*y) : "no type", x ? describe(*x) : "no type"));
        return check_subtype(*x, *y, bind);
    };
    switch (a.kind) {
        case K::Prim:
            if (a.prim != b.prim) return fail(fmt::format("expected {}, found {}", prim_name(b.prim), prim_name(a.prim)));
            return {};
        case K::Record:
        case K::Variant:
        case K::Func: {
            const char* what = a.kind == K::Record ? "field" : a.kind == K::Variant ? "case" : "parameter";
            // Counts must be equal, so a record with an extra field does not match. Checking this
            // first also keeps the indexing of both vectors by one counter in range.
            if (a.named.size() != b.named.size())
                return fail(fmt::format("expected {} {}s, found {} in {}", b.named.size(), what, a.named.size(), describe(a)));
            for (std::size_t i = 0; i < a.named.size(); ++i) {
                // Names are matched by position: fields `x, y` do not match `y, x` even when their
                // types agree, since order determines the layout of a value.
                if (a.named[i].first != b.named[i].first)
                    return fail(fmt::format("expected a {} named `{}`, found `{}`", what, b.named[i].first, a.named[i].first));
                if (auto r = same(a.named[i].second, b.named[i].second); !r)
                    return fail(fmt::format("in {} `{}`: {}", what, a.named[i].first, r.error()));
            }
            if (a.kind == K::Func)
                if (auto r = same(a.result, b.result); !r) return fail("in the result: " + r.error());
            return {};
        }
        case K::List:
        case K::Tuple:
        case K::Option:
            if (a.items.size() != b.items.size()) return fail(fmt::format("expected {}, found {}", describe(b), describe(a)));
            for (std::size_t i = 0; i < a.items.size(); ++i)
                if (auto r = same(a.items[i], b.items[i]); !r) return r;
            return {};
        case K::Flags:
        case K::Enum:
            // The whole list must agree, order included, because a label's position determines its
            // number or bit in the encoded value.
            if (a.labels != b.labels) return fail(fmt::format("expected {}, found {}", describe(b), describe(a)));
            return {};
        case K::Result:
            if (auto r = same(a.ok, b.ok); !r) return r;
            return same(a.err, b.err);
        case K::Own:
        case K::Borrow:
        case K::Resource: {
            const ResourceIdentity* want = b.resource.get();
            // The first use of an abstract resource binds it and succeeds; later uses must find
            // the same one. Say `b` is `func(self: borrow<R>) -> own<R>` and `a` is `func(self:
            // borrow<X>) -> own<Y>`: the parameter binds R to X, then the result looks up R, gets
            // X, and fails on Y. A resource that is neither bound nor abstract must be the very
            // same object.
            if (auto it = bind.find(want); it != bind.end()) want = it->second;
            else if (want->abstract) {
                bind[want] = a.resource.get();
                return {};
            }
            // Identity is the address. Two resources with equal names still differ here, in which
            // case the message shows the same name twice.
            if (a.resource.get() != want)
                return fail(fmt::format("expected resource `{}`, found resource `{}`", b.resource->name, a.resource->name));
            return {};
        }
        case K::Instance:
            // Walks what is expected, so surplus exports of `a` are ignored. Bindings made by an
            // earlier export, such as a resource type, apply to the functions after it.
            for (const auto& [name, want] : b.exports) {
                const CExtern* have = a.export_named(name);
                if (!have) return fail(fmt::format("instance does not have export `{}`", name));
                if (auto r = check_subtype(*have, want, bind); !r) return fail(fmt::format("in export `{}`: {}", name, r.error()));
            }
            return {};
        case K::Component:
            // A component may import less (each import it has must be offered by what `b`
            // imports) and must export at least what `b` exports.
            for (const auto& [name, have] : a.imports) {
                const CExtern* want = nullptr;
                for (const auto& [n, e] : b.imports)
                    if (n == name) want = &e;
                if (!want) return fail(fmt::format("component imports `{}`, which is not offered", name));
                // The arguments swap places: what `b` offers is now the type found and what the
                // component imports is the one expected. Resource bindings made here are thus
                // keyed by the resources of `a`.
                if (auto r = check_subtype(*want, have, bind); !r) return fail(fmt::format("in import `{}`: {}", name, r.error()));
            }
            for (const auto& [name, want] : b.exports) {
                const CExtern* have = a.export_named(name);
                if (!have) return fail(fmt::format("component does not have export `{}`", name));
                if (auto r = check_subtype(*have, want, bind); !r) return fail(fmt::format("in export `{}`: {}", name, r.error()));
            }
            return {};
    }
    return {};
}

std::expected<void, std::string> check_subtype(const CExtern& a, const CExtern& b, ResourceBindings& bind) {
    if (a.kind != b.kind) return fail(fmt::format("expected a {}, found a {}", extern_word(b.kind), extern_word(a.kind)));
    // extern_type leaves the type of a core module null, so for modules the equal kind decides
    // alone.
    if (!a.type || !b.type) return {};
    return check_subtype(*a.type, *b.type, bind);
}

// A primitive gets a fresh type object on each call, while an index returns the shared one.
// Equality of types must therefore be tested with check_subtype and not by comparing pointers.
std::expected<CTypePtr, DecodeError> TypeScope::value_type(const ValType& v, std::size_t offset) const {
    if (v.is_prim) return make(CType{.kind = K::Prim, .prim = v.prim});
    // Types enter the vector once complete, so an index reaches earlier definitions only and a
    // type cannot contain itself.
    if (v.index >= types.size()) return invalid(offset, fmt::format("type index {} out of bounds", v.index));
    const CTypePtr& t = types[v.index];
    if (!is_value_kind(t->kind)) return invalid(offset, fmt::format("type index {} is not a value type", v.index));
    return t;
}

// A count of 0 means this scope, 1 its parent and so on. The index is checked against what that
// scope holds at this moment, so an outer type defined later cannot be named.
std::expected<CTypePtr, DecodeError> TypeScope::outer_type(std::uint32_t count, std::uint32_t index, std::size_t offset) const {
    const TypeScope* s = this;
    for (std::uint32_t i = 0; i < count; ++i) {
        s = s->parent;
        if (!s) return invalid(offset, fmt::format("outer alias count {} reaches past the outermost scope", count));
    }
    if (index >= s->types.size()) return invalid(offset, fmt::format("outer type index {} out of bounds", index));
    return s->types[index];
}

// Appending gives the item the next index of its space. The type pointer is shared, so a resource
// that comes in through an alias or import keeps its identity.
void TypeScope::add(const CExtern& e) {
    switch (e.kind) {
        case ExternType::Kind::Func: funcs.push_back(e.type); break;
        case ExternType::Kind::Type: types.push_back(e.type); break;
        case ExternType::Kind::Instance: instances.push_back(e.type); break;
        case ExternType::Kind::Component: components.push_back(e.type); break;
        case ExternType::Kind::CoreModule: break;
    }
}

// Turns a declared import or export into its resolved form without adding it to the scope; the
// caller does that with add once its own checks have passed.
std::expected<CExtern, DecodeError> TypeScope::extern_type(const ExternType& e, const std::string& name, std::size_t offset) {
    CExtern out{e.kind, nullptr};
    auto want = [&](K kind, const char* what) -> std::expected<CTypePtr, DecodeError> {
        if (e.index >= types.size()) return invalid(offset, fmt::format("type index {} out of bounds", e.index));
        if (types[e.index]->kind != kind) return invalid(offset, fmt::format("`{}` must have a {} type", name, what));
        return types[e.index];
    };
    std::expected<CTypePtr, DecodeError> t = CTypePtr{};
    switch (e.kind) {
        case ExternType::Kind::CoreModule: return out;
        case ExternType::Kind::Func: t = want(K::Func, "function"); break;
        case ExternType::Kind::Instance: t = want(K::Instance, "instance"); break;
        case ExternType::Kind::Component: t = want(K::Component, "component"); break;
        case ExternType::Kind::Type:
            if (e.sub_resource) {
                // Each such declaration creates a new abstract identity, so two imports declared
                // this way are different resources. The abstract mark is what lets check_subtype
                // bind it to an actual one.
                auto id = std::make_shared<ResourceIdentity>(ResourceIdentity{name, true});
                t = make(CType{.kind = K::Resource, .resource = id});
            } else if (e.index >= types.size()) {
                return invalid(offset, fmt::format("type index {} out of bounds", e.index));
            } else {
                // Reuses the existing type object, so a resource declared equal to an earlier one
                // has the same identity and their handles are interchangeable.
                t = types[e.index];
            }
            break;
    }
    if (!t) return std::unexpected(t.error());
    out.type = *t;
    return out;
}

namespace {

// The declarators of a component or instance type, in a scope of their own.
std::expected<CTypePtr, DecodeError> resolve_decls(const std::vector<Decl>& decls, bool component, const TypeScope& parent,
                                                    std::size_t offset) {
    // The index spaces start empty; outer types are reachable through an outer alias alone. The
    // parent pointer is used during this call and no longer, and the finished type keeps nothing
    // of the scope but shared type pointers.
    TypeScope scope;
    scope.parent = &parent;
    CType out{.kind = component ? K::Component : K::Instance};
    // Separate sets let one name be both imported and exported, while a repeat on either side is
    // an error.
    UniqueNames import_names, export_names;
    ResourceNames import_resources, export_resources;
    for (const Decl& d : decls) {
        switch (d.kind) {
            case Decl::Kind::CoreType: ++scope.core_types; break;
            case Decl::Kind::Type: {
                if (std::holds_alternative<ResourceType>(d.type->def))
                    return invalid(d.type->offset, "resource definitions are not allowed in component and instance types");
                // define appends the type to the scope itself, so the returned pointer is not
                // needed and must not be pushed again.
                if (auto r = scope.define(*d.type); !r) return std::unexpected(r.error());
                break;
            }
            case Decl::Kind::Alias: {
                const Alias& a = d.alias;
                if (a.target == Alias::Target::Outer) {
                    if (a.sort == Sort::CoreType) {
                        ++scope.core_types;
                        break;
                    }
                    if (a.sort != Sort::Type) return invalid(offset, "outer aliases in types may only name types");
                    auto t = scope.outer_type(a.outer_count, a.outer_index, offset);
                    if (!t) return std::unexpected(t.error());
                    scope.types.push_back(*t);
                } else if (a.target == Alias::Target::Export) {
                    if (a.instance >= scope.instances.size())
                        return invalid(offset, fmt::format("instance index {} out of bounds", a.instance));
                    const CExtern* e = scope.instances[a.instance]->export_named(a.name);
                    if (!e) return invalid(offset, fmt::format("instance {} has no export `{}`", a.instance, a.name));
                    // The alias shares the export's type object, so a resource taken from an
                    // instance stays the same resource.
                    scope.add(*e);
                } else {
                    return invalid(offset, "core export aliases are not allowed in types");
                }
                break;
            }
            case Decl::Kind::Import:
            case Decl::Kind::Export: {
                const bool is_import = d.kind == Decl::Kind::Import;
                auto& names = is_import ? import_names : export_names;
                if (auto clash = names.add(is_import ? "import name" : "export name", d.name.name))
                    return invalid(d.name.offset, *clash);
                auto e = scope.extern_type(d.extern_type, d.name.name, d.name.offset);
                if (!e) return std::unexpected(e.error());
                // Runs with the resolved type in hand, because the rules for constructors and
                // methods look at the signature. Imports and exports then both take an index, so
                // later declarators can refer to them.
                if (auto bad = check_extern(d.name.name, *e, !is_import, is_import ? import_resources : export_resources))
                    return invalid(d.name.offset, *bad);
                scope.add(*e);
                (is_import ? out.imports : out.exports).emplace_back(d.name.name, *e);
                break;
            }
        }
    }
    return make(std::move(out));
}

}  // namespace

// Success appends exactly one type, whose index is the old size of the vector. On an error nothing
// is appended.
std::expected<CTypePtr, DecodeError> TypeScope::define(const Type& t) {
    const std::size_t at = t.offset;
    CType out;
    auto value = [&](const ValType& v) { return value_type(v, at); };
    auto labels_unique = [&](const auto& names, const char* what) -> std::expected<void, DecodeError> {
        UniqueNames seen;
        for (const auto& n : names)
            if (auto clash = seen.add(what, n)) return invalid(at, *clash);
        return {};
    };
    if (const auto* d = std::get_if<DefValType>(&t.def)) {
        using DK = DefValType::Kind;
        switch (d->kind) {
            case DK::Prim: out.kind = K::Prim; out.prim = d->prim; break;
            case DK::Record:
            case DK::Variant: {
                out.kind = d->kind == DK::Record ? K::Record : K::Variant;
                std::vector<std::string> names;
                if (d->kind == DK::Record)
                    for (const Field& f : d->fields) {
                        auto v = value(f.type);
                        if (!v) return std::unexpected(v.error());
                        out.named.emplace_back(f.label, *v);
                        names.push_back(f.label);
                    }
                else
                    for (const Case& c : d->cases) {
                        CTypePtr payload;
                        if (c.type) {
                            auto v = value(*c.type);
                            if (!v) return std::unexpected(v.error());
                            payload = *v;
                        }
                        out.named.emplace_back(c.label, payload);
                        names.push_back(c.label);
                    }
                // Names are compared after the member types are resolved, so a bad type index is
                // reported ahead of a name clash.
                if (auto r = labels_unique(names, d->kind == DK::Record ? "field" : "case"); !r) return std::unexpected(r.error());
                break;
            }
            case DK::List:
            case DK::Tuple:
            case DK::Option:
                out.kind = d->kind == DK::List ? K::List : d->kind == DK::Tuple ? K::Tuple : K::Option;
                // Lists and options keep their element as the first item, and describe reads it
                // unconditionally, so their definition must bring one.
                for (const ValType& v : d->items) {
                    auto r = value(v);
                    if (!r) return std::unexpected(r.error());
                    out.items.push_back(*r);
                }
                break;
            case DK::Flags:
            case DK::Enum:
                out.kind = d->kind == DK::Flags ? K::Flags : K::Enum;
                out.labels = d->labels;
                if (auto r = labels_unique(out.labels, "label"); !r) return std::unexpected(r.error());
                break;
            case DK::Result:
                out.kind = K::Result;
                // The pairs hold pointers, so the loop writes straight into `out`. An arm without
                // a type stays null, which the comparison and printing code treat as absent.
                for (auto [src, dst] : {std::pair{&d->ok, &out.ok}, std::pair{&d->err, &out.err}})
                    if (*src) {
                        auto r = value(**src);
                        if (!r) return std::unexpected(r.error());
                        *dst = *r;
                    }
                break;
            case DK::Own:
            case DK::Borrow: {
                out.kind = d->kind == DK::Own ? K::Own : K::Borrow;
                if (d->resource >= types.size() || types[d->resource]->kind != K::Resource)
                    return invalid(at, fmt::format("type index {} is not a resource type", d->resource));
                // The handle shares the resource's identity object, which is what later lets
                // check_extern and check_subtype recognise handles to the same resource by
                // address.
                out.resource = types[d->resource]->resource;
                break;
            }
        }
    } else if (const auto* f = std::get_if<FuncType>(&t.def)) {
        out.kind = K::Func;
        std::vector<std::string> names;
        for (const Field& p : f->params) {
            auto v = value(p.type);
            if (!v) return std::unexpected(v.error());
            out.named.emplace_back(p.label, *v);
            names.push_back(p.label);
        }
        if (auto r = labels_unique(names, "parameter"); !r) return std::unexpected(r.error());
        if (f->result) {
            auto v = value(*f->result);
            if (!v) return std::unexpected(v.error());
            // Borrowed handles are accepted in parameters but not in the result, at any depth: a
            // list of borrows is refused as well.
            if (uses_borrow(**v)) return invalid(at, "a function result cannot hold a borrowed handle");
            out.result = *v;
        }
    } else if (const auto* c = std::get_if<ComponentType>(&t.def)) {
        auto r = resolve_decls(c->decls, true, *this, at);
        if (!r) return r;
        // resolve_decls returns the type without registering it, so this branch appends it and
        // returns at once, bypassing the shared ending below.
        types.push_back(*r);
        return *r;
    } else if (const auto* i = std::get_if<InstanceType>(&t.def)) {
        auto r = resolve_decls(i->decls, false, *this, at);
        if (!r) return r;
        types.push_back(*r);
        return *r;
    } else {
        out.kind = K::Resource;
        // A defined resource is concrete, so it matches nothing but itself. Its name is made from
        // the index it is about to take: with two types already present it is `resource 2`.
        out.resource = std::make_shared<ResourceIdentity>(ResourceIdentity{fmt::format("resource {}", types.size()), false});
    }
    // Function and resource types have no in-memory form, so layout applies to value types alone.
    // It must run before `out` is moved from.
    if (std::holds_alternative<DefValType>(t.def)) {
        LayoutCache cache;
        const std::uint64_t size = layout(out, &cache).size;
        // Checking at each definition stops growth by nesting early: a tuple of two types of 2^27
        // bytes each is accepted in its parts but takes 2^28 bytes itself and is refused.
        if (size >= kMaxValueSize)
            return invalid(at, fmt::format("a value of this type takes {} bytes, more than the limit of {}", size, kMaxValueSize - 1));
    }
    CTypePtr p = make(std::move(out));
    types.push_back(p);
    return p;
}

}  // namespace qm::wasm::component
