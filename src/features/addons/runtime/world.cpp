#include "features/addons/runtime/world.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "wasm/component/wit.hpp"

namespace qm::addons {

namespace wc = wasm::component;

std::string_view addon_world_wit() {
    static constexpr std::string_view text = R"wit(
// The world an executable add-on exports. The shared types live in `commands` and are used by
// the other two interfaces, so a component built from this file imports nothing of its own.
package zorvharbor:qvx-addon@1.0.0;

interface commands {
  record activation-context {
    host-api-version: string,
    addon-id: string,
    granted-capabilities: list<string>,
  }

  enum health-status { healthy, degraded, unhealthy }

  record health-report {
    status: health-status,
    message: option<string>,
  }

  record addon-error {
    code: string,
    message: string,
  }

  enum severity { info, warning, error }

  record location {
    repository: string,
    path: string,
    line: u32,
    column: u32,
    severity: severity,
    label: string,
    explanation: string,
  }

  variant field-value {
    text(string),
    integer(s64),
    decimal(f64),
    boolean(bool),
    locations(list<location>),
    empty,
  }

  record named-value {
    name: string,
    value: field-value,
  }

  record command-request {
    command-id: string,
    arguments: list<named-value>,
  }

  record command-result {
    values: list<named-value>,
    message: option<string>,
  }

  record ui-event {
    contribution-id: string,
    action-id: string,
    values: list<named-value>,
  }

  record ui-result {
    contribution-id: string,
    values: list<named-value>,
    message: option<string>,
  }

  invoke: func(request: command-request) -> result<command-result, addon-error>;
}

interface lifecycle {
  use commands.{activation-context, health-report, addon-error};

  activate: func(context: activation-context) -> result<health-report, addon-error>;
  deactivate: func() -> result<_, addon-error>;
  health: func() -> health-report;
}

interface ui-contributions {
  use commands.{ui-event, ui-result, addon-error};

  handle-event: func(event: ui-event) -> result<ui-result, addon-error>;
}

world addon {
  export lifecycle;
  export commands;
  export ui-contributions;
}
)wit";
    return text.substr(1);  // the opening line break of the literal
}

std::expected<std::shared_ptr<const CompiledComponent>, std::string> compile_component(std::span<const std::uint8_t> bytes) {
    auto c = wc::decode_component(bytes);
    if (!c) return std::unexpected(c.error().text());
    auto t = wc::validate_component(*c);
    if (!t) return std::unexpected(t.error().text());
    return std::make_shared<const CompiledComponent>(CompiledComponent{std::move(*c), *t});
}

namespace {

std::unexpected<wasm::Trap> fail(std::string text) { return std::unexpected(wasm::Trap{wasm::TrapKind::Host, std::move(text)}); }

// The world's interfaces as instance types, read once from the published definition.
const std::vector<wc::WitInterface>& world_interfaces() {
    static const std::vector<wc::WitInterface> interfaces = [] {
        auto r = wc::read_wit({addon_world_wit()});
        if (!r) throw std::logic_error(r.error());
        return *r;
    }();
    return interfaces;
}

const wc::CType* world_function(std::string_view iface, std::string_view name) {
    for (const auto& i : world_interfaces())
        if (i.name == iface)
            if (const wc::CExtern* e = i.type->export_named(name)) return e->type.get();
    return nullptr;
}

struct Wanted {
    std::string_view iface;
    std::string_view name;
    const wc::Func* AddonWorld::*slot;
};

constexpr Wanted kWanted[] = {
    {kLifecycleInterface, "activate", &AddonWorld::activate},
    {kLifecycleInterface, "deactivate", &AddonWorld::deactivate},
    {kLifecycleInterface, "health", &AddonWorld::health},
    {kCommandsInterface, "invoke", &AddonWorld::invoke},
    {kUiInterface, "handle-event", &AddonWorld::handle_event},
};

}  // namespace

std::expected<AddonWorld, wasm::Trap> instantiate_addon_world(wasm::Store& store, const CompiledComponent& component,
                                                             const wc::Linker& linker) {
    if (auto bound = linker.resolve(*component.type); !bound) return fail(bound.error());
    for (const Wanted& w : kWanted) {
        const wc::CExtern* iface = component.type->export_named(w.iface);
        if (!iface || iface->kind != wc::ExternType::Kind::Instance)
            return fail(fmt::format("no exported instance named `{}`", w.iface));
        const wc::CExtern* f = iface->type->export_named(w.name);
        if (!f || f->kind != wc::ExternType::Kind::Func)
            return fail(fmt::format("instance export `{}` does not have export `{}`", w.iface, w.name));
    }
    auto inst = wc::instantiate(store, component.component, *component.type, linker);
    if (!inst) {
        if (inst.error().trap) return std::unexpected(*inst.error().trap);
        return fail(inst.error().text);
    }
    AddonWorld world;
    for (const Wanted& w : kWanted) {
        const wc::Func* f = (*inst)->func(w.iface, w.name);
        const wc::CType* want = world_function(w.iface, w.name);
        if (!f || !want) return fail(fmt::format("instance export `{}` does not have export `{}`", w.iface, w.name));
        wc::ResourceBindings bindings;
        if (auto r = wc::check_subtype(*f->type, *want, bindings); !r)
            return fail(fmt::format("type mismatch for function `{}` of `{}`: {}", w.name, w.iface, r.error()));
        world.*w.slot = f;
    }
    world.instance = std::move(*inst);
    return world;
}

}  // namespace qm::addons
