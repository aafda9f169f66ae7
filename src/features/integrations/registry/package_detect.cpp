#include "features/integrations/registry/package_detect.hpp"

#include <fcntl.h>

#include <filesystem>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "features/integrations/providers/repo_folder.hpp"
#include "features/integrations/providers/service_hosts.hpp"

namespace qm::integrations {
namespace fs = std::filesystem;
namespace {

// Manifests are small; a larger file is not one a package is declared in.
constexpr std::uint64_t kMaxManifest = 1 << 20;

// A regular file's UTF-8 text. A link is not followed (it could lead out of the repository),
// and a FIFO or a device is never opened for reading.
std::optional<std::string> read_text(const fs::path& path) {
    auto text = files::read_regular_file(path, kMaxManifest, O_NOFOLLOW);
    if (!text || text->size() > kMaxManifest || !utf8::is_valid(*text)) return std::nullopt;
    return std::move(*text);
}

// A folder of the repository itself, not one a link points to.
bool is_own_folder(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

std::optional<toml::table> read_toml(const fs::path& path) {
    auto text = read_text(path);
    if (!text) return std::nullopt;
    try {
        return toml::parse(*text);
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

std::optional<std::string> toml_text(const toml::table& table, std::string_view key) {
    if (auto v = table[key].value<std::string>()) return *v;
    return std::nullopt;
}

// A table's ("name", "version") when its name is a string.
std::optional<DetectedPackage> named_table(const toml::node_view<const toml::node>& node, std::string_view ecosystem) {
    const toml::table* table = node.as_table();
    if (table == nullptr) return std::nullopt;
    auto name = toml_text(*table, "name");
    if (!name) return std::nullopt;
    return DetectedPackage{std::string(ecosystem), std::move(*name), toml_text(*table, "version")};
}

void detect_npm(const fs::path& root, std::vector<DetectedPackage>& out) {
    auto text = read_text(root / "package.json");
    if (!text) return;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return;
    const auto name = json.find("name");
    if (name == json.end() || !name->is_string()) return;
    const auto version = json.find("version");
    out.push_back({"npm", name->get<std::string>(),
                   version != json.end() && version->is_string() ? std::optional(version->get<std::string>())
                                                                 : std::nullopt});
}

void detect_pypi(const fs::path& root, std::vector<DetectedPackage>& out) {
    const auto doc = read_toml(root / "pyproject.toml");
    if (!doc) return;
    const toml::table& t = *doc;
    if (auto p = named_table(t["project"], "pypi")) return out.push_back(std::move(*p));
    if (auto p = named_table(t["tool"]["poetry"], "pypi")) out.push_back(std::move(*p));
}

void detect_cargo(const fs::path& root, std::vector<DetectedPackage>& out) {
    const auto doc = read_toml(root / "Cargo.toml");
    if (!doc) return;
    const toml::table& t = *doc;
    if (auto p = named_table(t["package"], "cargo")) out.push_back(std::move(*p));
}

void detect_docker(const fs::path& root, const std::string& repo_path, std::vector<DetectedPackage>& out) {
    std::error_code ec;
    (void)fs::symlink_status(root / "Dockerfile", ec);
    if (ec) return;
    out.push_back({"docker", repo_folder_name(repo_path).value_or("local"), std::nullopt});
}

void detect_maven(const fs::path& root, std::vector<DetectedPackage>& out) {
    auto text = read_text(root / "pom.xml");
    if (!text) return;
    auto group = xml_tag_value(*text, "groupId");
    if (!group) return;
    auto artifact = xml_tag_value(*text, "artifactId");
    if (!artifact) return;
    out.push_back({"maven", *group + ":" + *artifact, xml_tag_value(*text, "version")});
}

// The owner of the repository's first remote on the public web host; "local" without one.
std::string tap_owner(const fs::path& root) {
    auto config = read_text(root / ".git" / "config");
    if (!config) return "local";
    const std::string_view host = service_host(ServiceHost::github_web);
    std::string_view rest = *config;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = utf8::trim_white_space(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.starts_with("url = ")) continue;
        line.remove_prefix(6);
        const std::size_t at = line.find(host);
        if (at == std::string_view::npos) continue;
        std::string_view after = line.substr(at + host.size());
        after = after.substr(0, after.find(host));
        while (!after.empty() && (after.front() == ':' || after.front() == '/')) after.remove_prefix(1);
        const std::string_view owner = after.substr(0, after.find('/'));
        if (!owner.empty()) return std::string(owner);
    }
    return "local";
}

void detect_brew(const fs::path& root, const std::string& repo_path, std::vector<DetectedPackage>& out) {
    const fs::path formula = root / "Formula";
    if (!is_own_folder(formula)) return;
    std::error_code ec;
    fs::directory_iterator it(formula, ec);
    if (ec) return;
    std::string tap = repo_folder_name(repo_path).value_or("tap");
    while (tap.starts_with("homebrew-")) tap.erase(0, 9);
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string file = it->path().filename().native();
        const std::size_t dot = file.rfind('.');
        if (dot == std::string::npos || dot == 0 || file.substr(dot + 1) != "rb") continue;
        const std::string stem = file.substr(0, dot);
        if (!utf8::is_valid(stem)) continue;
        out.push_back({"brew", tap_owner(root) + "/" + tap + "/" + stem, std::nullopt});
    }
}

bool image_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '/';
}

void detect_ghcr(const fs::path& root, std::vector<DetectedPackage>& out) {
    const fs::path workflows = root / ".github" / "workflows";
    if (!is_own_folder(root / ".github") || !is_own_folder(workflows)) return;
    std::error_code ec;
    fs::directory_iterator it(workflows, ec);
    if (ec) return;
    const std::string marker = std::string(service_host(ServiceHost::ghcr)) + "/";
    std::set<std::string> seen;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        auto text = read_text(it->path());
        if (!text) continue;
        std::string_view rest = *text;
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            const std::size_t at = line.find(marker);
            if (at == std::string_view::npos) continue;
            std::string_view after = line.substr(at + marker.size());
            std::size_t n = 0;
            while (n < after.size() && image_char(after[n])) ++n;
            std::string_view image = after.substr(0, n);
            while (!image.empty() && image.back() == '/') image.remove_suffix(1);
            if (image.empty() || image.find('/') == std::string_view::npos) continue;
            if (!seen.emplace(image).second) continue;
            out.push_back({"ghcr", std::string(image), std::nullopt});
        }
    }
}

}  // namespace

std::optional<std::string> xml_tag_value(std::string_view document, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const std::size_t start = document.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t from = start + open.size();
    const std::size_t end = document.find(close, from);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view value = utf8::trim_white_space(document.substr(from, end - from));
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

std::vector<DetectedPackage> package_detect(const std::string& repo_path) {
    std::vector<DetectedPackage> out;
    const fs::path root(repo_path);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    detect_npm(root, out);
    detect_pypi(root, out);
    detect_cargo(root, out);
    detect_docker(root, repo_path, out);
    detect_maven(root, out);
    detect_brew(root, repo_path, out);
    detect_ghcr(root, out);
    return out;
}

}  // namespace qm::integrations
