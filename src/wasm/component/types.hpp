#pragma once
// Component types resolved out of their index spaces: a type is a tree that names its fields,
// cases and exports and points at resource identities, so two types from different components
// (or from a component and the host) compare structurally. Type imports bound by `eq` resolve
// to the type they equal; `sub resource` makes a fresh resource identity.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wasm/component/component.hpp"

namespace qm::wasm::component {

// A resource's identity: compared by address. `name` is what the declaring scope called it.
struct ResourceIdentity {
    std::string name;
    bool abstract = false;  // a `sub resource` import or export declarator, not a definition
};

struct CType;
using CTypePtr = std::shared_ptr<const CType>;

struct CExtern {
    ExternType::Kind kind = ExternType::Kind::Func;
    CTypePtr type;  // null for a core module (its type is not compared here)
};

struct CType {
    enum class Kind : std::uint8_t {
        Prim, Record, Variant, List, Tuple, Flags, Enum, Option, Result, Own, Borrow,
        Func, Instance, Component, Resource,
    };
    Kind kind = Kind::Prim;
    Prim prim = Prim::Bool;
    std::vector<std::pair<std::string, CTypePtr>> named;  // Record fields, Variant cases (payload may be null), Func params
    std::vector<CTypePtr> items;                          // List, Tuple, Option
    CTypePtr ok, err;                                     // Result (either may be null)
    CTypePtr result;                                      // Func (null: no result)
    std::vector<std::string> labels;                      // Flags, Enum
    std::shared_ptr<const ResourceIdentity> resource;     // Own, Borrow, Resource
    std::vector<std::pair<std::string, CExtern>> imports;  // Component
    std::vector<std::pair<std::string, CExtern>> exports;  // Instance, Component

    const CExtern* export_named(std::string_view name) const;
};

// "record { line: u32, path: string }", "func(request: command-request) -> ...": for messages.
std::string describe(const CType& t);

// Resources of `expected` (abstract ones) bound to those of `actual` while comparing.
using ResourceBindings = std::map<const ResourceIdentity*, const ResourceIdentity*>;

// Why `actual` cannot stand where `expected` is wanted ("expected a record field named
// `column`, found `col`"), or nothing when it can. Value and function types must match exactly;
// an instance may export more than is expected; an abstract resource of `expected` binds to
// the first resource it meets.
std::expected<void, std::string> check_subtype(const CExtern& actual, const CExtern& expected, ResourceBindings& bindings);
std::expected<void, std::string> check_subtype(const CType& actual, const CType& expected, ResourceBindings& bindings);

// Whether a value of this type holds a borrowed handle anywhere inside it.
bool uses_borrow(const CType& t);

// The names of one scope (imports, exports, fields, cases, labels or parameters), which must
// be strongly unique: two clash when they are equal once upper-case letters are made
// lower-case and a `[method]` or `[static]` prefix is dropped (`[method]r.r` counting as `r`);
// `[constructor]r` keeps its prefix.
class UniqueNames {
public:
    // Adds `name`; when it clashes with an earlier one, the refusal instead ("duplicate
    // {what} `x`", or "{what} `X` conflicts with `x`").
    std::optional<std::string> add(std::string_view what, std::string_view name);

private:
    std::map<std::string, std::string, std::less<>> seen_;  // by the comparable form
};

// The resources a scope's imports (or its exports) brought in under plain names, by name.
using ResourceNames = std::map<std::string, const ResourceIdentity*, std::less<>>;

// Checks what an import or export of this name may be, and notes a resource it brings in:
// a `[constructor]r`, `[method]r.f` or `[static]r.f` is a function of an earlier resource `r`
// of the same scope (a constructor giving `own<r>` or a result of it, a method taking
// `self: borrow<r>` first), and an exported value type holds no borrowed handle. The refusal,
// or nothing.
std::optional<std::string> check_extern(std::string_view name, const CExtern& e, bool exported, ResourceNames& resources);

// The type index spaces of one scope (a component, or a component or instance type), with its
// enclosing scope for outer aliases.
struct TypeScope {
    const TypeScope* parent = nullptr;
    std::vector<CTypePtr> types;
    std::vector<CTypePtr> instances;   // instance types
    std::vector<CTypePtr> funcs;       // function types
    std::vector<CTypePtr> components;  // component types
    std::size_t core_types = 0;        // core types are counted, not resolved

    // Resolves a type definition of this scope, with its offset for messages, and adds it.
    std::expected<CTypePtr, DecodeError> define(const Type& t);
    std::expected<CTypePtr, DecodeError> value_type(const ValType& v, std::size_t offset) const;
    // An outer alias of the type sort: `count` scopes out, index `index`.
    std::expected<CTypePtr, DecodeError> outer_type(std::uint32_t count, std::uint32_t index, std::size_t offset) const;
    // The type an extern type names, resolved here (a `sub resource` gets a fresh identity).
    std::expected<CExtern, DecodeError> extern_type(const ExternType& e, const std::string& name, std::size_t offset);
    // Adds what an import or export declarator brings into this scope's index spaces.
    void add(const CExtern& e);
};

// The core types a value flattens to, and a function's core signature when lifted (exported
// by a core function) or lowered (imported by one): more than 16 parameters pass through
// memory, and so does more than one result.
// Flattening stops once more than `max` core values are found (all a caller comparing with a
// limit needs; a type shared many times over cannot make it run long).
std::vector<wasm::ValType> flatten_type(const CType& t, std::size_t max = SIZE_MAX);
wasm::FuncType flatten_function(const CType& func, bool lift);

// Checks a component's definitions in order, building its index spaces, and answers its type:
// its imports and its exports. `parent` is the enclosing component's scope for nested ones.
std::expected<CTypePtr, DecodeError> validate_component(const Component& c, const TypeScope* parent = nullptr);

}  // namespace qm::wasm::component
