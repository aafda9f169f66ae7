/*
 * Supplies the host's built-in diagnostics add-on and works out which contributions are visible.
 * Its manifest is built from constants, and registration compares it with the stored one to decide
 * between inserting, refreshing and leaving it alone. An invocation passes the entry checks,
 * gathers counts from the shared RegistryCore into a snapshot and turns that into named values.
 * The visibility rules are used both for those counts and for callers that want the contributions
 * themselves.
 */
#include "features/addons/registry/diagnostics.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "features/addons/manifest_validation.hpp"

namespace qm::addons {
namespace {

// The built-in add-on's own source text: what its manifest's commit digests, so that any change
// of what the host runs for it changes the manifest and refreshes the stored entry.
constexpr std::string_view kSourceText =
    "Host Diagnostics 1.0.0: a command run by the add-on host itself, without a package or a sandbox, "
    "answering the host API version, the platform and the counts of registered add-ons, enabled add-ons, "
    "visible commands, visible panels and the calling add-on's scoped handles.";
// The 62-byte text naming the host's trusted implementation, and the licence notice.
constexpr std::string_view kDescriptorText = "Quillmoor host-run implementation of the diagnostics add-on v1";
// A digest of this text is part of the manifest, so editing it causes the stored entry to be
// refreshed at the next registration.
constexpr std::string_view kLicenseText = "Host Diagnostics is part of Quillmoor; proprietary licence of Zorv Harbor.";

// Takes the minimum while still unsigned, because converting first could turn a huge count
// negative. A count of 5 stays 5; anything above 9223372036854775807 becomes that number.
std::int64_t clamped(std::uint64_t count) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(count, max));
}

// The switch names each platform without a default, so compilers can warn when one is added. The
// last return covers values outside the enumeration.
std::string_view platform_text(SupportedPlatform platform) {
    switch (platform) {
    case SupportedPlatform::Windows: return "windows";
    case SupportedPlatform::Macos: return "macos";
    case SupportedPlatform::Linux: return "linux";
    }
    return "linux";
}

// An empty requirement list gives true, so contributions that ask for nothing need no approval.
// With A and B required and only A approved the result is false.
bool approved(const AddonRegistryEntry& entry, std::span<const CapabilityId> required) {
    return std::ranges::all_of(required, [&](CapabilityId id) {
        return std::ranges::find(entry.approved_capabilities, id) != entry.approved_capabilities.end();
    });
}

}  // namespace

std::string descriptor_digest(std::string_view bytes) { return digest::sha256_hex(bytes); }

std::string source_digest() { return descriptor_digest(kSourceText); }

// Must stay free of run-dependent values such as times: registration compares the whole manifest
// for equality, and a varying field would cause a refresh each time.
AddonManifest diagnostics_manifest() {
    AddonManifest m;
    m.schema_version = std::string(kManifestSchemaVersion);
    m.id = std::string(kDiagnosticsAddonId);
    m.name = "Host Diagnostics";
    m.version = "1.0.0";
    m.publisher_id = "com.zorvharbor";
    m.description = "Reports live diagnostics from the extension host in Quillmoor.";
    // Both values are the current host API version, so changing that constant also changes the
    // manifest.
    m.compatibility = {std::string(kHostApiVersion), std::string(kHostApiVersion)};
    m.entry_component = "builtin/diagnostics.wasm";
    m.platforms = {SupportedPlatform::Windows, SupportedPlatform::Macos, SupportedPlatform::Linux};
    CommandContribution command;
    command.id = std::string(kDiagnosticsCommandId);
    command.title = "Inspect extension host";
    command.description = "Collect current host API, platform, registry, and isolation counts.";
    command.accepts_input = false;
    m.commands = {command};
    UiContribution panel;
    panel.id = std::string(kDiagnosticsPanelId);
    panel.kind = UiContributionKind::Panel;
    panel.title = "Extension Host Diagnostics";
    panel.placement = UiPlacement::RightPanel;
    // Names the command declared above; the two ids must stay the same for the panel to refer to a
    // command the manifest contains.
    panel.command_id = std::string(kDiagnosticsCommandId);
    m.ui_contributions = {panel};
    m.source = {"https://source.zorvharbor.com/quillmoor/quillmoor", ".", source_digest()};
    m.license = {"LicenseRef-Zorv-Harbor-Proprietary", "LICENSE"};
    m.privacy_url = "https://www.zorvharbor.com/privacy";
    m.support_url = "https://www.zorvharbor.com/contact";
    // This digest covers the descriptor text, not component bytes, because the command is carried
    // out by invoke_diagnostics in the host. The path repeats entry_component and has to change
    // with it.
    m.files = {{"builtin/diagnostics.wasm", descriptor_digest(kDescriptorText)},
               {"LICENSE", descriptor_digest(kLicenseText)}};
    return m;
}

// Depends on the snapshot alone and reads no registry, so the caller must fill in the counts
// first.
CommandResult invoke_diagnostics(const DiagnosticsSnapshot& s) {
    CommandResult result;
    result.values = {
        {"hostApiVersion", FieldValue::text(std::string(kHostApiVersion))},
        {"currentPlatform", FieldValue::text(std::string(platform_text(s.current_platform)))},
        {"registeredAddons", FieldValue::integer(clamped(s.registered_addons))},
        {"activeAddons", FieldValue::integer(clamped(s.active_addons))},
        {"visibleCommands", FieldValue::integer(clamped(s.visible_commands))},
        {"visiblePanels", FieldValue::integer(clamped(s.visible_panels))},
        {"scopedHandles", FieldValue::integer(clamped(s.scoped_handles))},
    };
    result.message = "Extension host diagnostics collected.";
    return result;
}

// The manifest is validated and checked for platform support before the table is touched, so a
// throw leaves the registry as it was. The time is passed in and used for both timestamps of a new
// entry.
RegistrationChange register_builtin_diagnostics(std::map<std::string, StoredAddon>& registry, std::string_view now) {
    AddonManifest manifest = diagnostics_manifest();
    if (auto e = validate_addon_manifest(manifest))
        throw AppError::other(fmt::format("built-in diagnostics manifest is invalid: {}: {}", e->code, e->message));
    const AddonCompatibilityResult compatibility = check_platform_support(manifest);
    if (!compatibility.compatible)
        throw AppError::other(compatibility.reason.value_or("built-in diagnostics is incompatible"));
    const std::string id(kDiagnosticsAddonId);
    if (auto it = registry.find(id); it != registry.end()) {
        StoredAddon& stored = it->second;
        // Origin decides ownership, not the id: an entry with this id from an import or a package
        // is an error and is not overwritten.
        if (stored.origin != AddonOrigin::BuiltinDiagnostics)
            throw AppError::other("extension registry reserves the built-in diagnostics ID");
        // The path is compared as well, so an entry with the right manifest but another path is
        // still refreshed. The empty result means neither changed nor inserted.
        if (stored.entry.manifest == manifest && stored.entry.manifest_path == kDiagnosticsManifestPath) return {};
        // Reads the version before the next line moves the manifest away. State and approvals are
        // left out of the refresh, so a user who disabled the add-on finds it still disabled.
        stored.lifecycle = new_lifecycle_metadata(manifest.version);
        stored.entry.manifest = std::move(manifest);
        stored.entry.manifest_path = std::string(kDiagnosticsManifestPath);
        stored.entry.compatibility = compatibility;
        stored.entry.updated_at = std::string(now);
        return {true, false};
    }
    StoredAddon stored;
    stored.entry.id = id;
    // Here too the version must be read before the manifest is moved.
    stored.lifecycle = new_lifecycle_metadata(manifest.version);
    stored.entry.manifest = std::move(manifest);
    stored.entry.manifest_path = std::string(kDiagnosticsManifestPath);
    // Only a first registration enables the add-on; the refresh path above does not.
    stored.entry.state = AddonState::Enabled;
    stored.entry.enabled = true;
    stored.entry.compatibility = compatibility;
    stored.entry.installed_at = std::string(now);
    stored.entry.updated_at = std::string(now);
    stored.origin = AddonOrigin::BuiltinDiagnostics;
    registry.emplace(id, std::move(stored));
    return {true, true};
}

// Checks go from the add-on to the command: enabled, declared, arguments, capabilities. A failure
// in these throws without recording anything against the add-on; only a command that passes them
// and cannot run here is recorded as a failure.
CommandResult invoke_builtin_diagnostics(RegistryCore& core, std::string_view addon_id, std::string_view command_id,
                                         std::span<const NamedValue> arguments) {
    const StoredAddon& stored = find_stored_addon(core, addon_id);
    const auto& entry = stored.entry;
    if (entry.state != AddonState::Enabled || !entry.enabled) throw AppError::invalid("add-on is not enabled");
    // Searches only this add-on's own manifest, so a command id declared by another add-on is not
    // found.
    const auto command = std::ranges::find(entry.manifest.commands, command_id, &CommandContribution::id);
    if (command == entry.manifest.commands.end()) throw AppError::invalid("command is not declared by the add-on");
    if (!command->accepts_input && !arguments.empty())
        throw AppError::invalid("this add-on command does not accept arguments");
    if (!approved(entry, command->required_capabilities))
        throw AppError::invalid("command capabilities are not approved");
    // Both parts are needed: an imported manifest could declare the same command id, and the
    // origin test keeps it from running the host's code under its own name.
    if (command_id != kDiagnosticsCommandId || stored.origin != AddonOrigin::BuiltinDiagnostics) {
        // Recorded before the throw, so the reason stays with the add-on after the caller has
        // handled the error.
        record_addon_failure(core, addon_id, "runtime_unavailable",
                             "Executable add-on commands are unavailable until the sandboxed runtime is installed.");
        throw AppError::other("only trusted built-in commands can execute in Extension E1");
    }
    DiagnosticsSnapshot snapshot;
    // Counts the diagnostics add-on itself along with the rest.
    snapshot.registered_addons = core.registry.size();
    // Goes by state alone, so it can exceed the number of add-ons with visible contributions: an
    // enabled development add-on counts here even while developer mode is off.
    for (const auto& [id, s] : core.registry)
        if (s.entry.state == AddonState::Enabled) ++snapshot.active_addons;
    const VisibleContributions visible = collect_visible_contributions(core);
    snapshot.visible_commands = visible.commands.size();
    // The ui list can hold other kinds of contribution, so its size would overstate the panels.
    snapshot.visible_panels = static_cast<std::uint64_t>(std::ranges::count_if(
        visible.ui, [](const auto& tagged) { return tagged.second.kind == UiContributionKind::Panel; }));
    // Covers the calling add-on only, not the handles of all add-ons.
    snapshot.scoped_handles = core.scoped_handles.count(addon_id);
    return invoke_diagnostics(snapshot);
}

// Add-ons are filtered first, then each contribution by its own capabilities, so an add-on can
// show one command while another stays hidden. The results are copies and do not follow later
// registry changes.
VisibleContributions collect_visible_contributions(const RegistryCore& core) {
    VisibleContributions out;
    // Compared with the clock directly, so an expiry that has passed counts as off even if nothing
    // has cleared it yet. At the exact expiry time the mode is already off.
    const bool developer_mode = core.developer_mode.expiry && core.now() < *core.developer_mode.expiry;
    for (const auto& [id, stored] : core.registry) {
        const auto& entry = stored.entry;
        if (entry.state != AddonState::Enabled || !entry.enabled || !entry.compatibility.compatible) continue;
        // An add-on counts as development by either route: an imported manifest, which has no
        // package trust to look at, or a package installed unsigned.
        const bool development = stored.origin == AddonOrigin::ImportedManifest ||
                                 (entry.package && entry.package->trust == PackageTrust::DeveloperUnsigned);
        if (development && !developer_mode) continue;
        for (const auto& command : entry.manifest.commands)
            if (approved(entry, command.required_capabilities)) out.commands.emplace_back(id, command);
        for (const auto& ui : entry.manifest.ui_contributions)
            if (approved(entry, ui.required_capabilities)) out.ui.emplace_back(id, ui);
    }
    return out;
}

}  // namespace qm::addons
