#pragma once
// The host's side of component imports: named instances the host provides, and the binding of
// a component's imports to them. An interface name binds to the host's interface of the same
// package and path whose version is semver-compatible: any 0.2.z to the host's 0.2.12, any 1.y.z
// to the host's 1.w.v; an unversioned name binds only to an unversioned one.
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wasm/component/types.hpp"
#include "wasm/runtime.hpp"

namespace qm::wasm::component {

struct Value;

// A function the host gives components: it takes the lifted arguments and answers the result
// (nothing for a function without one), or a trap that ends the call.
using HostFunction =
    std::function<std::expected<std::optional<Value>, wasm::Trap>(wasm::Store&, std::span<const Value> args)>;

struct HostInterface {
    std::string name;  // "wasi:cli/environment@0.2.12"
    CTypePtr type;     // an instance type
    std::map<std::string, HostFunction, std::less<>> functions;  // by export name
    // What to do when a guest drops its last handle to one of the interface's resources (by
    // the resource's export name), given the representation the host handed out.
    std::map<std::string, std::function<void(std::uint32_t rep)>, std::less<>> drops;
};

class Linker {
public:
    // A later definition of the same name replaces the earlier one.
    void define_instance(std::string name, CTypePtr type, std::map<std::string, HostFunction, std::less<>> functions = {});
    void define(HostInterface host);

    // The host interface an import of this name binds to, or null.
    const HostInterface* find(std::string_view import_name) const;

    // Binds every import of `component` (a component type) in order: the host interface for
    // each, or "import `…` is not provided by the host", or the type mismatch found.
    std::expected<std::vector<const HostInterface*>, std::string> resolve(const CType& component) const;

    const std::vector<HostInterface>& interfaces() const { return interfaces_; }

private:
    std::vector<HostInterface> interfaces_;
};

}  // namespace qm::wasm::component
