#pragma once
// The one trusted add-on of the host itself, Host Diagnostics: no package and no sandboxed
// component; its single command runs in the host and reports live counts about the add-on host.
// It is registered, or refreshed when its fixed manifest changed, at every start, starts
// enabled, asks for no capability and cannot be removed; no other add-on may use its id.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/addons/invocation_records.hpp"
#include "features/addons/keyword_records.hpp"
#include "features/addons/manifest_records.hpp"
#include "features/addons/registry/registry_core.hpp"

namespace qm::addons {

inline constexpr std::string_view kDiagnosticsAddonId = "com.zorvharbor.qvx.diagnostics";
inline constexpr std::string_view kDiagnosticsCommandId = "com.zorvharbor.qvx.diagnostics.inspect";
inline constexpr std::string_view kDiagnosticsPanelId = "com.zorvharbor.qvx.diagnostics.panel";
inline constexpr std::string_view kDiagnosticsManifestPath = "builtin:diagnostics";

struct DiagnosticsSnapshot {
    SupportedPlatform current_platform = SupportedPlatform::Linux;
    std::uint64_t registered_addons = 0;
    std::uint64_t active_addons = 0;
    std::uint64_t visible_commands = 0;
    std::uint64_t visible_panels = 0;
    std::uint64_t scoped_handles = 0;
};

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string descriptor_digest(std::string_view bytes);
// descriptor_digest() of the built-in add-on's source text, built into the program.
std::string source_digest();

// The fixed manifest; equal on every call.
AddonManifest diagnostics_manifest();

// The command's result: host API version, platform and the five counts, in this order.
CommandResult invoke_diagnostics(const DiagnosticsSnapshot& snapshot);

struct RegistrationChange {
    bool changed = false;
    bool inserted = false;
};

// Registers the built-in add-on in the table, or refreshes its manifest when it changed
// (keeping its state, approvals and install time). Neither saves nor audits. Throws AppError
// Other when the manifest does not pass or another add-on holds its id ("extension registry
// reserves the built-in diagnostics ID").
RegistrationChange register_builtin_diagnostics(std::map<std::string, StoredAddon>& registry, std::string_view now);

// Runs the built-in command after the host's own checks (enabled, declared, no arguments,
// approved capabilities). Any other command records the failure "runtime_unavailable".
CommandResult invoke_builtin_diagnostics(RegistryCore& core, std::string_view addon_id, std::string_view command_id,
                                         std::span<const NamedValue> arguments);

// The command and interface contributions the host offers the front end: those of enabled,
// compatible add-ons (development ones only under developer mode) whose required capabilities
// are approved, each with its add-on id, in registry and manifest order.
struct VisibleContributions {
    std::vector<std::pair<std::string, CommandContribution>> commands;
    std::vector<std::pair<std::string, UiContribution>> ui;
};
VisibleContributions collect_visible_contributions(const RegistryCore& core);

}  // namespace qm::addons
