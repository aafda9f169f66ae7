#pragma once
// Running a component: instantiation walks its definitions in order as the validator does, but
// with run-time objects (core instances in the store, lifted and lowered functions, component
// instances of nested components), and calls into a lifted function lower the arguments into
// the guest's memory, call its core function, lift the result and run its post-return.
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wasm/component/abi.hpp"
#include "wasm/component/linker.hpp"
#include "wasm/runtime.hpp"

namespace qm::wasm::component {

// A component function at run time: given by the host, or lifted from a core function with
// the canonical options it was lifted with.
struct Func {
    CTypePtr type;
    HostFunction host;
    wasm::FuncInst* core = nullptr;
    wasm::MemoryInst* memory = nullptr;
    wasm::FuncInst* realloc = nullptr;
    wasm::FuncInst* post_return = nullptr;
    StringEncoding encoding = StringEncoding::Utf8;
};

struct InstanceValue;
struct Scope;

// What one index of a component's function, type, instance, component or core module space
// holds at run time.
struct Item {
    Sort sort = Sort::Func;
    std::shared_ptr<const Func> func;
    std::shared_ptr<const InstanceValue> instance;
    CTypePtr type;
    std::shared_ptr<const Module> module;
    const Component* component = nullptr;
    std::shared_ptr<const Scope> scope;  // where a nested component was defined (its outer aliases)
};

struct InstanceValue {
    std::vector<std::pair<std::string, Item>> exports;
    const Item* find(std::string_view name) const;
};

class ComponentInstance {
public:
    const InstanceValue& exports() const { return *exports_; }
    // A function exported at the top (`name`) or by an exported instance (`instance`, `name`).
    const Func* func(std::string_view name) const;
    const Func* func(std::string_view instance, std::string_view name) const;

    // Calls a component function with host values: the trap that ended it (a canonical ABI
    // fault has kind Canonical), or the result.
    std::expected<std::optional<Value>, wasm::Trap> call(const Func& f, std::span<const Value> args);

    // The core instances made, in order (for tests that read a guest's own counters).
    const std::vector<std::shared_ptr<const std::map<std::string, wasm::Extern, std::less<>>>>& core_instances() const {
        return core_instances_;
    }

    wasm::Store& store() { return *store_; }

private:
    friend struct Instantiation;
    wasm::Store* store_ = nullptr;
    std::shared_ptr<const InstanceValue> exports_;
    std::vector<std::shared_ptr<const std::map<std::string, wasm::Extern, std::less<>>>> core_instances_;
    std::vector<std::shared_ptr<const Scope>> scopes_;  // keeps nested definitions' type scopes alive
};

// Calls `f` in `store`: what ComponentInstance::call does, for a function from anywhere.
std::expected<std::optional<Value>, wasm::Trap> call_func(wasm::Store& store, const Func& f, std::span<const Value> args);

// Instantiates a validated component (`type` is what validation answered) in `store`, its
// imports bound through `linker`. Start functions run here, under the store's fuel and
// deadline.
std::expected<std::unique_ptr<ComponentInstance>, wasm::InstantiateError> instantiate(wasm::Store& store, const Component& c,
                                                                                      const CType& type, const Linker& linker);

}  // namespace qm::wasm::component
