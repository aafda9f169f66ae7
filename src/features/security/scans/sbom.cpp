#include "features/security/scans/sbom.hpp"

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "core/config/text.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"

namespace qm::security {
namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string_view s) { return std::string(utf8::trim_white_space(s)); }

std::optional<toml::table> parse_toml(const std::string& text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

// The manifest `name` at the top of `repo`, read where the gate's walk from the repository judged
// it, never by the joined name: a link standing for it is followed only while it stays in the
// repository. Nothing when no file is there or a link leads out of the repository (what lies
// outside is no manifest of this one). Throws Io when it cannot be read as text (a FIFO, never
// waited on, a folder, bytes that are not UTF-8).
std::optional<std::string> read_manifest(const fs::path& repo, std::string_view name) {
    auto text = confine::read_judged_beneath(repo, name, UINT64_MAX, {.trim = false, .backslash_separates = false});
    if (!text && (text.error() == ENOENT || text.error() == EXDEV)) return std::nullopt;
    if (!text) throw AppError::io_errno(text.error());
    if (!utf8::is_valid(*text)) throw AppError::io("stream did not contain valid UTF-8");
    return std::move(*text);
}

// Lines at line feeds, one carriage return before each dropped; a last line without an ending
// still counts.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

void json_sections(const std::string& text, std::initializer_list<const char*> sections, std::string_view ecosystem,
                   std::string_view source, std::vector<SbomEntry>& out) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return;
    for (const char* key : sections) {
        auto it = doc.find(key);
        if (it == doc.end() || !it->is_object()) continue;
        for (auto m = it->begin(); m != it->end(); ++m)  // members in ascending byte order
            out.push_back({m.key(), m->is_string() ? m->get<std::string>() : std::string(), std::string(ecosystem),
                           std::string(source)});
    }
}

void requirements(const std::string& text, std::vector<SbomEntry>& out) {
    for (std::string_view line : text_lines(text)) {
        line = line.substr(0, line.find('#'));
        std::string_view t = utf8::trim_white_space(line);
        if (t.empty()) continue;
        auto [name, version] = parse_version_constraint(t);
        out.push_back({std::move(name), std::move(version), "pypi", "requirements.txt"});
    }
}

void pyproject(const std::string& text, std::vector<SbomEntry>& out) {
    auto doc = parse_toml(text);
    if (!doc) return;
    const toml::array* deps = (*doc)["project"]["dependencies"].as_array();
    if (!deps) return;
    for (const toml::node& n : *deps) {
        auto s = n.value<std::string>();
        if (!n.is_string() || !s) continue;
        auto [name, version] = parse_version_constraint(*s);
        out.push_back({std::move(name), std::move(version), "pypi", "pyproject.toml"});
    }
}

void cargo(const std::string& text, std::vector<SbomEntry>& out) {
    auto doc = parse_toml(text);
    if (!doc) return;
    for (const char* key : {"dependencies", "dev-dependencies", "build-dependencies"}) {
        const toml::table* t = (*doc)[key].as_table();
        if (!t) continue;
        for (const auto& [k, v] : *t) {  // keys in ascending byte order
            std::string version;
            if (v.is_string()) version = *v.value<std::string>();
            else if (const toml::table* inner = v.as_table()) {
                if (const toml::node* vn = inner->get("version"); vn && vn->is_string()) version = *vn->value<std::string>();
            }
            out.push_back({std::string(k.str()), std::move(version), std::string(kCargoEcosystem), "Cargo.toml"});
        }
    }
}

void go_mod(const std::string& text, std::vector<SbomEntry>& out) {
    bool in_block = false;
    auto add = [&](std::string_view rest) {
        auto words = credentials::text::words(rest);
        if (words.size() >= 2) out.push_back({std::string(words[0]), std::string(words[1]), "go", "go.mod"});
    };
    for (std::string_view raw : text_lines(text)) {
        std::string_view line = utf8::trim_white_space(raw);
        if (line.starts_with("require (")) {
            in_block = true;
        } else if (in_block) {
            if (line == ")") in_block = false;
            else add(line);
        } else if (line.starts_with("require ")) {
            add(line.substr(8));
        }
    }
}

}  // namespace

std::pair<std::string, std::string> parse_version_constraint(std::string_view requirement) {
    static constexpr std::array<std::string_view, 7> kOperators = {"==", ">=", "<=", "~=", "!=", ">", "<"};
    for (std::string_view op : kOperators) {
        std::size_t at = requirement.find(op);
        if (at == std::string_view::npos) continue;
        return {trimmed(requirement.substr(0, at)), trimmed(requirement.substr(at))};
    }
    return {trimmed(requirement), std::string()};
}

std::vector<SbomEntry> collect_sbom(const std::string& repo) {
    const fs::path base(repo);
    std::error_code ec;
    (void)fs::status(base, ec);  // only whether it can be looked at
    if (ec) throw AppError::invalid(fmt::format("path '{}' does not exist", repo));
    std::vector<SbomEntry> out;
    if (auto t = read_manifest(base, "package.json"))
        json_sections(*t, {"dependencies", "devDependencies", "peerDependencies"}, "npm", "package.json", out);
    if (auto t = read_manifest(base, "requirements.txt")) requirements(*t, out);
    if (auto t = read_manifest(base, "pyproject.toml")) pyproject(*t, out);
    if (auto t = read_manifest(base, "Cargo.toml")) cargo(*t, out);
    if (auto t = read_manifest(base, "composer.json"))
        json_sections(*t, {"require", "require-dev"}, "packagist", "composer.json", out);
    if (auto t = read_manifest(base, "go.mod")) go_mod(*t, out);
    return out;
}

}  // namespace qm::security
