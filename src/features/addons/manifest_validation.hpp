#pragma once
// Whether the host accepts an add-on manifest: the one check every road a manifest takes into
// the host runs first (a package's addon.toml, an imported development manifest, a registry
// entry read back at start-up, the built-in add-on). It reads no file and keeps no state, and
// answers with the first rule the manifest breaks, in a fixed order, as a code for programs and
// a sentence for people; it never collects several.
//
// The rules shared with other checks (texts, identifiers, versions, package paths, web
// addresses) are here too, each naming the field its message shows.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "features/addons/contribution_validation.hpp"
#include "features/addons/manifest_records.hpp"

namespace qm::addons {

// A semantic version's major, minor and patch numbers; pre-release and build are not kept.
using VersionTriple = std::array<std::uint64_t, 3>;

// At most 64 ASCII bytes of major.minor.patch (no leading zeros), an optional pre-release after
// "-" and build after "+", each of non-empty identifiers of letters, digits and "-" (numeric
// pre-release identifiers without leading zeros). Code "invalid_semantic_version".
std::expected<VersionTriple, ManifestValidationError> parse_bounded_semver(std::string_view name,
                                                                           std::string_view text);

// The manifest's host API range holds this host's version: both ends of its major version, the
// minimum not above the maximum, the host between them. Code "unsupported_host_range".
ValidationResult check_host_api_compatibility(const AddonCompatibility& compatibility);

// A path inside a package: 1 to 240 bytes of ASCII letters, digits, ".", "_", "-", "/"-separated
// parts none of which is empty, "." or "..", not starting with "/". Code "invalid_package_path".
ValidationResult validate_package_path(std::string_view name, std::string_view path);

// At most 2048 bytes, a valid URL, "https" with a host and no user name or password. Code
// "invalid_url".
ValidationResult validate_https_url(std::string_view name, std::string_view text);

// "." or a normalised repository-relative path whose parts start with a letter, digit, "_" or
// "-". Code "invalid_repository_path", with one fixed message.
ValidationResult validate_repository_path(std::string_view path);

// 40 or 64 lower-case hexadecimal digits. Code "invalid_source_commit".
ValidationResult validate_source_commit(std::string_view commit);

// One capability request's scopes: at most 64; none only for evidence.write; each bounded,
// trimmed, free of control characters and "..", not repeated; database drivers and network
// domains of their exact forms.
ValidationResult validate_capability_request(const CapabilityRequest& request);

// 1 to 3 platforms, none twice.
ValidationResult validate_manifest_platforms(std::span<const SupportedPlatform> platforms);

// Every rule in order; the first failure, or none.
ValidationResult validate_addon_manifest(const AddonManifest& manifest);

// "code: message", the form in which a failure is joined into one text.
std::string validation_text(const ManifestValidationError& error);

}  // namespace qm::addons
