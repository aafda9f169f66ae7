#pragma once
// The checks a manifest's command and interface contributions must pass before an add-on is
// installed or imported. The host relies on every one of them once the add-on is registered: a command's id
// is namespaced to its add-on, its texts are bounded, it needs only capabilities the manifest
// asks for, and each host-fed source carries the capabilities, input flag, argument name,
// patterns and keys the host needs to fill it safely.
//
// Validation stops at the first broken rule of the first offending contribution and reports it
// as a code the caller can branch on and a message for people. It never throws and changes
// nothing.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "features/addons/capability_records.hpp"
#include "features/addons/contribution_records.hpp"
#include "features/addons/manifest_records.hpp"

namespace qm::addons {

struct ManifestValidationError {
    std::string code;
    std::string message;

    bool operator==(const ManifestValidationError&) const = default;
};

using ValidationResult = std::optional<ManifestValidationError>;

// The capability ids a manifest declares among its `capabilities`.
class CapabilitySet {
public:
    CapabilitySet() = default;
    explicit CapabilitySet(std::span<const CapabilityId> ids) {
        for (auto id : ids) insert(id);
    }
    void insert(CapabilityId id) { bits_ |= bit(id); }
    bool contains(CapabilityId id) const { return (bits_ & bit(id)) != 0; }

private:
    static std::uint32_t bit(CapabilityId id) { return std::uint32_t{1} << static_cast<unsigned>(id); }
    std::uint32_t bits_ = 0;
};

// The written name of a capability ("workspace.read"), as messages name it.
std::string_view capability_text(CapabilityId id);

// Shared rules of the manifest validation; `name` is the field name the message shows.

// 1 to `max` display characters, counted as Unicode code points (not bytes), none of them a
// control character (below U+0020 or U+007F to U+009F). Code "invalid_text".
ValidationResult validate_display_text(std::string_view name, std::string_view text, std::size_t max);

// A lowercase ASCII letter, then lowercase ASCII letters, digits or "-", not ending in "-".
bool is_lowercase_label(std::string_view text);

// 3 to 128 ASCII bytes of at least two lowercase labels joined by ".". Code "invalid_identifier".
ValidationResult validate_dotted_identifier(std::string_view name, std::string_view text);

// min <= count <= max. Code "collection_limit".
ValidationResult check_collection_limit(std::string_view name, std::size_t count, std::size_t min, std::size_t max);

// Rules particular to command contributions.

// A dotted identifier (field "contribution.id") that begins with `prefix`, the add-on's id
// followed by ".".
ValidationResult validate_contribution_id(std::string_view id, std::string_view prefix);

// No capability listed twice, and every one declared by the manifest.
ValidationResult validate_required_capabilities(std::string_view contribution_id,
                                                std::span<const CapabilityId> required,
                                                const CapabilitySet& declared);

// 1 to 128 bytes: a lowercase ASCII letter, then ASCII letters and digits. Fails with `code`.
ValidationResult validate_source_argument(std::string_view command_id, std::string_view argument,
                                          std::string_view code);

// A repository-relative path pattern: 1 to 240 bytes of ASCII letters, digits and "*._/-", not
// starting with "/" and free of ".." and "//" (so it cannot leave the repository).
bool validate_source_pattern(std::string_view pattern);

// Each of these does nothing when the command lacks the source it checks.
ValidationResult validate_workspace_source(const CommandContribution& command);
ValidationResult validate_changed_source(const CommandContribution& command);
ValidationResult validate_fleet_source(const CommandContribution& command);
// The task, state, HTTP and database sources, then the input flag they need and the rule that
// no two sources of the command feed the same argument.
ValidationResult validate_host_sources(const CommandContribution& command);

// One command: its id, then (against `seen_ids`, the ids of the manifest's contributions
// checked so far, which it extends) that no earlier contribution has the same id, its texts, its
// capabilities and its sources. `prefix` is the add-on's id followed by ".".
ValidationResult validate_command_contribution(const CommandContribution& command, std::string_view prefix,
                                               const CapabilitySet& declared,
                                               std::unordered_set<std::string>& seen_ids);

// One interface contribution: its id (namespaced, and new among `seen_ids`, which it extends),
// its title and capabilities, the command it runs (one of `command_ids`) and its input fields.
ValidationResult validate_ui_contribution(const UiContribution& contribution, std::string_view prefix,
                                          const CapabilitySet& declared,
                                          const std::unordered_set<std::string>& command_ids,
                                          std::unordered_set<std::string>& seen_ids);

// The input fields of one interface contribution: at most 64, each with a lowercase-label id of
// at most 128 bytes unique in the contribution, a bounded label, and options exactly when it is
// a selection (at most 128, values unique in the field).
ValidationResult validate_ui_contributions(std::span<const UiField> fields);

// Every command of an add-on in list order; the first failure, or none.
ValidationResult validate_command_contributions(std::string_view addon_id,
                                                std::span<const CapabilityId> declared_capabilities,
                                                std::span<const CommandContribution> commands);

}  // namespace qm::addons
