#pragma once
// The world an executable add-on exports, `zorvharbor:qvx-addon@1.0.0`: its three interfaces
// and five functions, found in a component and checked against the published definitions.
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "features/addons/runtime/runtime.hpp"
#include "wasm/component/instance.hpp"

namespace qm::addons {

inline constexpr std::string_view kLifecycleInterface = "zorvharbor:qvx-addon/lifecycle@1.0.0";
inline constexpr std::string_view kCommandsInterface = "zorvharbor:qvx-addon/commands@1.0.0";
inline constexpr std::string_view kUiInterface = "zorvharbor:qvx-addon/ui-contributions@1.0.0";

// The published definition of the world (the text of src/features/addons/wit/qvx-addon.wit).
std::string_view addon_world_wit();

// Decodes and validates a component: the decoder's or validator's text on failure.
std::expected<std::shared_ptr<const CompiledComponent>, std::string> compile_component(std::span<const std::uint8_t> bytes);

struct AddonWorld {
    std::unique_ptr<wasm::component::ComponentInstance> instance;
    const wasm::component::Func* activate = nullptr;
    const wasm::component::Func* deactivate = nullptr;
    const wasm::component::Func* health = nullptr;
    const wasm::component::Func* invoke = nullptr;
    const wasm::component::Func* handle_event = nullptr;
};

// Binds the imports, finds the five exports (naming the first missing one), instantiates the
// component in `store` (start functions run under its fuel and deadline) and checks the five
// functions' types against the world, in that order. A trap while instantiating comes back as
// the trap; every other failure as a trap of kind Host with its text.
std::expected<AddonWorld, wasm::Trap> instantiate_addon_world(wasm::Store& store, const CompiledComponent& component,
                                                             const wasm::component::Linker& linker);

}  // namespace qm::addons
