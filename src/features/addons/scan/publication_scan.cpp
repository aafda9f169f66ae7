#include "features/addons/scan/publication_scan.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "core/records/toml_reader.hpp"
#include "features/addons/scan/publication_patterns.hpp"
#include "wasm/section_walker.hpp"

namespace qm::addons {
namespace {

struct Rule {
    std::string_view code;
    std::string_view message;
    std::string_view remediation;
};

constexpr Rule kSourceMap{"package.source_map", "Production source maps are not allowed in published extensions.",
                          "Exclude source maps from the production package and retain them in private build evidence."};
constexpr Rule kDebugSymbol{"package.debug_symbol", "Debug or symbol payloads are not allowed in published extensions.",
                            "Strip debug data and keep symbols in the private symbol archive."};
constexpr Rule kPrivatePath{"package.private_metadata",
                            "The package contains private workstation or source-control metadata.",
                            "Remove private configuration and repository metadata before packaging."};
constexpr Rule kPrivateKey{"package.private_metadata",
                           "The structured package metadata exposes a private build-only field.",
                           "Remove private build metadata from the production package."};
constexpr Rule kSecret{"package.secret",
                       "The package contains material that matches a credential or private-key pattern. The value "
                       "was redacted.",
                       "Revoke the exposed credential, remove it from package history, and rebuild from a clean "
                       "source revision."};
constexpr Rule kAbsolutePath{"package.absolute_build_path", "The package exposes an absolute workstation or build path.",
                             "Use reproducible relative paths and strip compiler path metadata."};
constexpr Rule kUserName{"package.local_username", "The package exposes a local workstation username.",
                         "Strip local user paths and rebuild with remapped source paths."};
constexpr Rule kSourceMapReference{"package.source_map_reference",
                                   "The package contains a production source-map reference.",
                                   "Remove source-map directives from production output."};
constexpr std::string_view kSectionMessage = "The WebAssembly component contains a debug or private custom section.";
constexpr std::string_view kSectionRemedy = "Strip non-runtime custom sections before signing the production component.";
constexpr Rule kDebugSection{"wasm.debug_custom_section", kSectionMessage, kSectionRemedy};
constexpr Rule kPrivateSection{"wasm.private_custom_section", kSectionMessage, kSectionRemedy};

void add(PublicationFindings& findings, const Rule& rule, std::string_view path, std::string location) {
    findings.insert({std::string(rule.code), std::string(path), std::move(location), std::string(rule.message),
                     std::string(rule.remediation)});
}

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> suffixes) {
    for (auto s : suffixes)
        if (text.ends_with(s)) return true;
    return false;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (auto p : parts)
        if (text.find(p) != std::string_view::npos) return true;
    return false;
}

// `needle` is lower-case ASCII.
bool contains_ascii_caseless(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (utf8::ascii_lower(text[i]) != needle[0]) continue;
        std::size_t k = 1;
        while (k < needle.size() && utf8::ascii_lower(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

bool private_path_part(std::string_view part) {
    static constexpr std::array<std::string_view, 13> kNames = {
        ".env",     ".git",       ".npmrc",     "id_dsa",      "id_rsa",      "id_ecdsa",        ".ds_store",
        "thumbs.db", ".gitconfig", "id_ed25519", ".gitmodules", "credentials", "credentials.json"};
    return part.starts_with(".env.") || std::ranges::find(kNames, part) != kNames.end();
}

[[noreturn]] void refuse(std::string text) { throw AppError::invalid(std::move(text)); }

// A TOML value as the value tree the document rules walk.
nlohmann::json toml_value(const toml::node& node) {
    if (const auto* table = node.as_table()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, value] : *table) out[std::string(key.str())] = toml_value(value);
        return out;
    }
    if (const auto* array = node.as_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& value : *array) out.push_back(toml_value(value));
        return out;
    }
    if (const auto* s = node.as_string()) return s->get();
    if (const auto* i = node.as_integer()) return i->get();
    if (const auto* f = node.as_floating_point()) {
        if (!std::isfinite(f->get())) throw AppError::json("addon.toml holds a number JSON cannot carry");
        return f->get();
    }
    if (const auto* b = node.as_boolean()) return b->get();
    // Dates and times are text to the rules.
    std::ostringstream text;
    node.visit([&](const auto& v) { text << v; });
    return text.str();
}

void scan_json_document(const PackageEntry& entry, PublicationFindings& findings, bool skip_signature_keys) {
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(entry.data);
    } catch (const nlohmann::json::exception& e) {
        refuse(fmt::format("extension publication scan could not parse {} as JSON: {}", entry.path, e.what()));
    }
    scan_private_metadata(entry.path, value, "document", skip_signature_keys, findings);
}

void scan_wasm(const PackageEntry& entry, PublicationFindings& findings) {
    std::size_t count = 0;
    const auto walked = wasm::walk_custom_sections(entry.data, [&](const wasm::CustomSection& section) {
        ++count;
        const std::string lower = utf8::ascii_lower(section.name);
        const std::string location = fmt::format("WebAssembly custom section {} '{}'", count, section.name);
        static constexpr std::array<std::string_view, 7> kFlaggedNames = {
            "name", "linking", "build_id", "producers", "component-name", "sourcemappingurl", "external_debug_info"};
        const bool flagged = std::ranges::find(kFlaggedNames, lower) != kFlaggedNames.end() ||
                             lower.starts_with(".debug") || lower.starts_with("reloc.") ||
                             contains_any(lower, {"private", "internal", "source-map", "source_map", "build-path",
                                                  "build_path"});
        if (flagged) {
            const bool debug = lower.find("debug") != std::string::npos || lower == "name" || lower == "component-name";
            add(findings, debug ? kDebugSection : kPrivateSection, entry.path, location);
        }
        if (lower != "component-type" && lower != "target_features" && utf8::is_valid(section.data()))
            scan_secret_material(entry.path, section.data(), location + " data", findings);
    });
    if (!walked)
        refuse(fmt::format("extension publication scan could not parse WebAssembly payload {}: {}", entry.path,
                           walked.error()));
}

void scan_file(const PackageEntry& entry, PublicationFindings& findings) {
    const std::string lower = utf8::ascii_lower(entry.path);
    if (lower.ends_with(".map")) add(findings, kSourceMap, entry.path, "archive path");
    if (ends_with_any(lower, {".debug", ".dwarf", ".dsym", ".exp", ".ilk", ".lib", ".pdb", ".sym"}))
        add(findings, kDebugSymbol, entry.path, "archive path");
    for (std::size_t start = 0; start <= lower.size();) {
        const std::size_t slash = std::min(lower.find('/', start), lower.size());
        if (private_path_part(std::string_view(lower).substr(start, slash - start))) {
            add(findings, kPrivatePath, entry.path, "archive path");
            break;
        }
        start = slash + 1;
    }

    if (lower.ends_with(".wasm")) {
        scan_wasm(entry, findings);
    } else if (entry.path == "signature.bundle.json") {
        scan_json_document(entry, findings, true);
    } else if (lower.ends_with(".json")) {
        scan_json_document(entry, findings, false);
    } else if (entry.path == "addon.toml") {
        if (!utf8::is_valid(entry.data)) refuse("addon.toml must be UTF-8");
        toml::table document;
        try {
            document = records::parse_toml_document(entry.data);
        } catch (const records::ReadError& e) {
            throw AppError::toml_de(e.what());
        }
        scan_private_metadata(entry.path, toml_value(document), "document", false, findings);
    } else if (ends_with_any(lower, {".cfg", ".conf", ".css", ".csv", ".html", ".ini", ".md", ".toml", ".tsv", ".txt",
                                     ".wit", ".xml", ".yaml", ".yml"})) {
        if (!utf8::is_valid(entry.data))
            refuse(fmt::format("extension publication scan requires UTF-8 text in {}", entry.path));
        scan_secret_material(entry.path, entry.data, "text", findings);
    } else if (utf8::is_valid(entry.data)) {
        scan_secret_material(entry.path, entry.data, "UTF-8 payload", findings);
    }
}

class Scanner final : public PublicationScanner {
public:
    void publication_scan(std::span<const PackageEntry> entries) const override { addons::publication_scan(entries); }
};

}  // namespace

void scan_secret_material(std::string_view path, std::string_view text, std::string_view base,
                          PublicationFindings& findings) {
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r') && end < text.size()) line.remove_suffix(1);
        start = next;
        ++number;
        // The location is written only for a line that has a finding.
        const auto at = [&] { return fmt::format("{} line {}", base, number); };
        if (secret_value_pattern().matches(line)) add(findings, kSecret, path, at());
        if (absolute_path_pattern().matches(line)) add(findings, kAbsolutePath, path, at());
        if (user_path_pattern().matches(line)) add(findings, kUserName, path, at());
        if (contains_ascii_caseless(line, "sourcemappingurl=")) add(findings, kSourceMapReference, path, at());
    }
}

void scan_private_metadata(std::string_view path, const nlohmann::json& value, const std::string& location,
                           bool skip_signature_keys, PublicationFindings& findings) {
    if (value.is_string()) {
        scan_secret_material(path, value.get_ref<const std::string&>(), location, findings);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            scan_private_metadata(path, value[i], fmt::format("{}[{}]", location, i), skip_signature_keys, findings);
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            if (skip_signature_keys && utf8::ascii_lower(key) == "signature") continue;
            const std::string at = fmt::format("{}.{}", location, key);
            if (secret_key_pattern().matches(key) && member.is_string() &&
                !utf8::trim_white_space(member.get_ref<const std::string&>()).empty()) {
                add(findings, kSecret, path, at);
                continue;
            }
            if (private_metadata_key_pattern().matches(key)) add(findings, kPrivateKey, path, at);
            scan_private_metadata(path, member, at, skip_signature_keys, findings);
        }
    }
}

PublicationFindings collect_publication_findings(std::span<const PackageEntry> entries) {
    PublicationFindings findings;
    for (const auto& entry : entries) scan_file(entry, findings);
    return findings;
}

void publication_scan(std::span<const PackageEntry> entries) {
    const PublicationFindings findings = collect_publication_findings(entries);
    if (findings.empty()) return;
    std::string report = fmt::format("extension publication scan rejected {} unsafe finding{}", findings.size(),
                                     findings.size() == 1 ? "" : "s");
    for (const auto& f : findings)
        report += fmt::format("\n- [{}] {} ({}): {} Remediation: {}", f.code, f.path, f.location, f.message,
                              f.remediation);
    refuse(std::move(report));
}

std::shared_ptr<const PublicationScanner> publication_scanner() {
    static const auto scanner = std::make_shared<Scanner>();
    return scanner;
}

}  // namespace qm::addons
