/*
 * Checks the values of an already parsed AddonManifest and reports the first broken rule as a code
 * with a message; an empty result means that every rule held. The manifest check runs the
 * single-value and list-size rules first, then the capabilities, commands, interface contributions
 * and files. That order matters, because the set of declared capabilities and the set of command
 * ids must be complete before the entries that refer to them are checked. Nothing is changed or
 * read from disk: the sets live for one call, and some of them hold views into the manifest's own
 * strings.
 */
#include "features/addons/manifest_validation.hpp"

#include <charconv>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"

namespace qm::addons {
namespace {

ManifestValidationError fail(std::string_view code, std::string message) {
    return {std::string(code), std::move(message)};
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_lower_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }
// ASCII letters and digits by value, whatever the locale, so the bytes of a multi-byte UTF-8
// character fail.
constexpr bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Keeps empty parts, which the callers rely on to refuse doubled, leading or trailing separators:
// "a//b" gives "a", "" and "b", and an empty text gives one empty part. The parts are views into
// the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        // After a trailing separator this equals the text's size, and the next round adds one last
        // empty part before returning.
        start = at + 1;
    }
}

// Dot-separated identifiers of ASCII letters, digits and "-", none empty; in a pre-release a
// purely numeric identifier has no leading zero.
bool valid_version_identifiers(std::string_view text, bool pre_release) {
    for (auto part : split(text, '.')) {
        if (part.empty()) return false;
        bool numeric = true;
        for (char c : part) {
            if (!is_alnum(c) && c != '-') return false;
            numeric = numeric && is_digit(c);
        }
        // "rc.0" and "rc.0a" pass as pre-release identifiers while "rc.01" fails; in build
        // metadata "01" is accepted.
        if (pre_release && numeric && part.size() > 1 && part.front() == '0') return false;
    }
    return true;
}

// Upper-case digits fail, so a given digest has a single accepted spelling.
bool is_hex_digest(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!is_lower_hex(c)) return false;
    return true;
}

// One label of a network domain: a lowercase label of 1 to 63 bytes.
bool is_domain(std::string_view scope) {
    if (scope == "localhost") return true;
    // Apart from localhost, a name needs at least one dot, so "intranet" is refused before its
    // labels are looked at.
    if (scope.size() > 253 || scope.find('.') == std::string_view::npos) return false;
    for (auto label : split(scope, '.'))
        if (label.empty() || label.size() > 63 || !is_lowercase_label(label)) return false;
    return true;
}

// Takes decoded code points, not bytes: in UTF-8 the values 0x80 to 0x9F also occur as
// continuation bytes of ordinary characters.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool valid_scope(std::string_view scope) {
    if (scope.empty() || scope.size() > 240) return false;
    // Trimming can only shorten the text, so an equal size means there is no white space at either
    // end; blanks inside are allowed.
    if (utf8::trim_white_space(scope).size() != scope.size()) return false;
    // Refuses two dots in a row anywhere, so "a..b" fails as well as "../a".
    if (scope.find("..") != std::string_view::npos) return false;
    for (std::size_t i = 0; i < scope.size();) {
        const auto cp = utf8::decode_at(scope, i);
        if (!cp || is_control(cp->value)) return false;
        // Steps over the whole character; a sequence that does not decode has already refused the
        // scope.
        i += cp->length;
    }
    return true;
}

}  // namespace

// Returns the three numbers alone. Pre-release and build parts are checked and then dropped, so
// "1.2.3-beta+5" yields the same triple as "1.2.3". The name is used for the messages only.
std::expected<VersionTriple, ManifestValidationError> parse_bounded_semver(std::string_view name,
                                                                           std::string_view text) {
    constexpr std::string_view code = "invalid_semantic_version";
    bool ascii = text.size() <= 64;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) return std::unexpected(fail(code, fmt::format("{} is not a bounded semantic version", name)));

    std::string_view rest = text;
    std::optional<std::string_view> build, pre_release;
    // The build part is cut off first because it may itself contain a dash: "1.0.0+a-b" has the
    // build "a-b" and no pre-release, whereas looking for the dash first would take "b" as a
    // pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        build = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        pre_release = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
    }
    // A part that is present but empty is still checked, so "1.0.0-" and "1.0.0+" are refused.
    if ((build && !valid_version_identifiers(*build, false)) ||
        (pre_release && !valid_version_identifiers(*pre_release, true)))
        return std::unexpected(fail(code, fmt::format("{} contains an invalid version identifier", name)));

    const auto parts = split(rest, '.');
    VersionTriple triple{};
    for (std::size_t i = 0; i < 3; ++i) {
        // A missing component is treated as empty, so "1.2" fails in the third round with the
        // numeric component message.
        const std::string_view part = i < parts.size() ? parts[i] : std::string_view();
        bool digits = !part.empty() && !(part.size() > 1 && part.front() == '0');
        for (char c : part) digits = digits && is_digit(c);
        if (!digits) return std::unexpected(fail(code, fmt::format("{} contains an invalid numeric component", name)));
        // The part is known to be non-empty and all digits by now, which leaves a number too large
        // for the component as the failure to catch.
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), triple[i]);
        if (ec != std::errc() || end != part.data() + part.size())
            return std::unexpected(fail(code, fmt::format("{} exceeds semantic version limits", name)));
    }
    if (parts.size() > 3) return std::unexpected(fail(code, fmt::format("{} must contain major.minor.patch", name)));
    return triple;
}

ValidationResult check_host_api_compatibility(const AddonCompatibility& compatibility) {
    const auto minimum = parse_bounded_semver("compatibility.minimumHostApi", compatibility.minimum_host_api);
    if (!minimum) return minimum.error();
    const auto maximum = parse_bounded_semver("compatibility.maximumHostApi", compatibility.maximum_host_api);
    if (!maximum) return maximum.error();
    const auto host = parse_bounded_semver("HOST_API_VERSION", kHostApiVersion);
    if (!host) return host.error();
    const bool compatible = (*minimum)[0] == (*host)[0] && (*maximum)[0] == (*host)[0] && *minimum <= *maximum &&
                            *minimum <= *host && *host <= *maximum;
    if (compatible) return std::nullopt;
    return fail("unsupported_host_range",
                fmt::format("host API {} is outside supported range {} through {}", kHostApiVersion,
                            compatibility.minimum_host_api, compatibility.maximum_host_api));
}

ValidationResult validate_package_path(std::string_view name, std::string_view path) {
    bool valid = !path.empty() && path.size() <= 240 && path.front() != '/';
    // Backslashes, colons, blanks and non-ASCII bytes are outside this set, so "/" is the one
    // separator left to split on.
    for (char c : path) valid = valid && (is_alnum(c) || c == '.' || c == '_' || c == '-' || c == '/');
    if (valid)
        for (auto part : split(path, '/')) valid = valid && !part.empty() && part != "." && part != "..";
    if (valid) return std::nullopt;
    return fail("invalid_package_path", fmt::format("{} contains an unsafe package path", name));
}

ValidationResult validate_https_url(std::string_view name, std::string_view text) {
    // Measured first, so an overlong text never reaches the URL parser.
    if (text.size() > 2048) return fail("invalid_url", fmt::format("{} exceeds the URL length limit", name));
    const auto parsed = url::parse(text);
    if (!parsed) return fail("invalid_url", fmt::format("{} is not a valid URL", name));
    if (parsed->scheme != "https" || !parsed->host || parsed->host->empty() || !parsed->username.empty() ||
        !parsed->password.empty())
        return fail("invalid_url", fmt::format("{} must be an HTTPS URL without embedded credentials", name));
    return std::nullopt;
}

// Stricter than a package path: a part may not begin with a dot, which rules out "..", "./src" and
// also ".config/x". The repository root is written as a lone "." and accepted up front. A leading
// or trailing "/" leaves an empty part and is refused.
ValidationResult validate_repository_path(std::string_view path) {
    if (path == ".") return std::nullopt;
    bool valid = !path.empty() && path.size() <= 240;
    if (valid) {
        for (auto part : split(path, '/')) {
            // The empty test must stay ahead of front(), which has no defined result on an empty
            // part.
            valid = valid && !part.empty() && (is_alnum(part.front()) || part.front() == '_' || part.front() == '-');
            for (char c : part) valid = valid && (is_alnum(c) || c == '.' || c == '_' || c == '-');
        }
    }
    if (valid) return std::nullopt;
    return fail("invalid_repository_path",
                "source.repositoryPath must be a normalized safe repository-relative path or .");
}

// These are the lengths of Git's full SHA-1 and SHA-256 object names, so an abbreviated commit is
// refused.
ValidationResult validate_source_commit(std::string_view commit) {
    if (is_hex_digest(commit, 40) || is_hex_digest(commit, 64)) return std::nullopt;
    return fail("invalid_source_commit", "source.commit must be a lowercase 40 or 64 character digest");
}

ValidationResult validate_capability_request(const CapabilityRequest& request) {
    const auto capability = capability_text(request.id);
    // The lower bound is 0 so that an empty list gets the more specific error below; EvidenceWrite
    // is the one capability that may go without scopes.
    if (auto e = check_collection_limit("capability.scopes", request.scopes.size(), 0, 64)) return e;
    if (request.scopes.empty() && request.id != CapabilityId::EvidenceWrite)
        return fail("missing_capability_scope", fmt::format("capability {} requires at least one exact scope", capability));
    std::unordered_set<std::string_view> seen;
    for (const auto& scope : request.scopes) {
        // Scopes are compared byte for byte, so "Docs" and "docs" count as two. The set holds
        // views into the request, which outlives it.
        if (!valid_scope(scope) || !seen.insert(scope).second)
            return fail("invalid_capability_scope",
                        fmt::format("capability {} contains an invalid or duplicate scope", capability));
    }
    // The general scope rules have passed here; these two capabilities narrow them further, to a
    // fixed list of drivers and to domain names.
    if (request.id == CapabilityId::DatabaseConnect) {
        for (const auto& scope : request.scopes)
            if (scope != "mysql" && scope != "sqlite" && scope != "postgresql")
                return fail("invalid_database_driver", fmt::format("database scope {} is not a supported driver", scope));
    }
    if (request.id == CapabilityId::NetworkDomain) {
        for (const auto& scope : request.scopes)
            if (!is_domain(scope))
                return fail("invalid_network_domain",
                            fmt::format("network scope {} is not an exact lowercase domain", scope));
    }
    return std::nullopt;
}

// Compares every pair, which stays cheap because the manifest check first limits the list to three
// entries. An empty list passes here and is refused by that limit.
ValidationResult validate_manifest_platforms(std::span<const SupportedPlatform> platforms) {
    for (std::size_t i = 0; i < platforms.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (platforms[i] == platforms[j]) return fail("duplicate_value", "platforms contains duplicate values");
    return std::nullopt;
}

// Stops at the first failure, so the order of the checks decides which error is reported when
// several rules are broken.
ValidationResult validate_addon_manifest(const AddonManifest& m) {
    if (m.schema_version != kManifestSchemaVersion)
        return fail("unsupported_schema_version", fmt::format("manifest schema {} is not supported", m.schema_version));
    if (auto e = validate_dotted_identifier("id", m.id)) return e;
    if (auto e = validate_dotted_identifier("publisherId", m.publisher_id)) return e;
    if (auto e = validate_display_text("name", m.name, 80)) return e;
    if (auto e = validate_display_text("description", m.description, 500)) return e;
    // Only the form of the version matters here; the parsed numbers are discarded.
    if (auto v = parse_bounded_semver("version", m.version); !v) return v.error();
    if (auto e = check_host_api_compatibility(m.compatibility)) return e;
    if (auto e = validate_package_path("entryComponent", m.entry_component)) return e;
    if (!m.entry_component.ends_with(".wasm"))
        return fail("invalid_entry_component", "entryComponent must name a .wasm package file");
    // The sizes of the manifest's lists are bounded before the loops further down walk them.
    if (auto e = check_collection_limit("platforms", m.platforms.size(), 1, 3)) return e;
    if (auto e = validate_manifest_platforms(m.platforms)) return e;
    if (auto e = check_collection_limit("capabilities", m.capabilities.size(), 0, 32)) return e;
    if (auto e = check_collection_limit("commands", m.commands.size(), 0, 128)) return e;
    if (auto e = check_collection_limit("uiContributions", m.ui_contributions.size(), 0, 128)) return e;
    if (auto e = check_collection_limit("files", m.files.size(), 1, 256)) return e;
    if (auto e = validate_https_url("source.repositoryUrl", m.source.repository_url)) return e;
    if (auto e = validate_repository_path(m.source.repository_path)) return e;
    if (auto e = validate_source_commit(m.source.commit)) return e;
    if (auto e = validate_display_text("license.spdx", m.license.spdx, 128)) return e;
    // Blanks and parentheses are refused, so this takes a single identifier such as "Apache-2.0"
    // but not an expression such as "MIT OR Apache-2.0".
    for (char c : m.license.spdx)
        if (!is_alnum(c) && c != '+' && c != '-' && c != '.')
            return fail("invalid_license", "license.spdx contains unsupported characters");
    if (auto e = validate_package_path("license.file", m.license.file)) return e;
    if (auto e = validate_https_url("privacyUrl", m.privacy_url)) return e;
    if (auto e = validate_https_url("supportUrl", m.support_url)) return e;

    // Filled completely before the commands and contributions are checked, since both checks
    // receive it; moving this loop below them would hand them an empty set.
    CapabilitySet declared;
    for (const auto& request : m.capabilities) {
        if (declared.contains(request.id))
            return fail("duplicate_capability",
                        fmt::format("capability {} is requested more than once", capability_text(request.id)));
        declared.insert(request.id);
        if (auto e = validate_capability_request(request)) return e;
    }

    // The final dot marks the end of the add-on's id: with the id "acme.tool", "acme.tool.run"
    // starts with the prefix but "acme.toolbox.run" does not.
    const std::string prefix = m.id + ".";
    // Holds the ids of all commands before any contribution is checked. It is kept apart from
    // seen_ids, which starts empty and is passed through both loops, so commands and contributions
    // share one record of ids.
    std::unordered_set<std::string> command_ids;
    for (const auto& command : m.commands) command_ids.insert(command.id);
    std::unordered_set<std::string> seen_ids;
    for (const auto& command : m.commands)
        if (auto e = validate_command_contribution(command, prefix, declared, seen_ids)) return e;
    for (const auto& contribution : m.ui_contributions)
        if (auto e = validate_ui_contribution(contribution, prefix, declared, command_ids, seen_ids)) return e;

    std::unordered_set<std::string_view> paths;
    for (const auto& file : m.files) {
        if (auto e = validate_package_path("files.path", file.path)) return e;
        if (!paths.insert(file.path).second)
            return fail("duplicate_package_path", fmt::format("package path {} is duplicated", file.path));
        // Checks the digest's form; no file is hashed here.
        if (!is_hex_digest(file.sha256, 64))
            return fail("invalid_checksum", fmt::format("package path {} has an invalid SHA-256 digest", file.path));
    }
    // Has to wait until every path is collected, because the files may be listed in any order. The
    // match is exact, case included.
    if (!paths.contains(m.entry_component))
        return fail("missing_entry_component", "entryComponent is not declared in files");
    if (!paths.contains(m.license.file)) return fail("missing_license_file", "license.file is not declared in files");
    return std::nullopt;
}

// Joins both parts into one line, such as "missing_license_file: license.file is not declared in
// files".
std::string validation_text(const ManifestValidationError& error) { return error.code + ": " + error.message; }

}  // namespace qm::addons
