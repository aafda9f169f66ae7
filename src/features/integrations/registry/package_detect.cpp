#include "features/integrations/registry/package_detect.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/handle.hpp"
#include "core/platform/utf8.hpp"
#include "features/integrations/providers/repo_folder.hpp"
#include "features/integrations/providers/service_hosts.hpp"

namespace qm::integrations {
namespace fs = std::filesystem;
namespace {

// Manifests are small; a larger file is not one a package is declared in.
constexpr std::uint64_t kMaxManifest = 1 << 20;

// A regular file's UTF-8 text, `rel` below the open folder `dir` (the repository, held open, or a
// folder of it opened from there): opened in one walk that follows no link on its way or at the
// file and never leaves `dir` (a link could lead out of the repository, and a folder swapped for
// one since it was looked at is not read through), and a FIFO or a device is never waited on.
std::optional<std::string> read_text(int dir, std::string_view rel) {
    auto opened = confine::open_file_beneath(dir, rel);
    if (!opened) return std::nullopt;
    auto text = files::read_open_file(opened->get(), kMaxManifest);
    if (!text || text->size() > kMaxManifest || !utf8::is_valid(*text)) return std::nullopt;
    return std::move(*text);
}

// A folder of the repository itself, not one a link points to, opened from the held repository
// one name at a time without following a link, for listing from its own descriptor.
files::UniqueFd own_folder(int root, std::initializer_list<const char*> names) {
    files::UniqueFd at(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const char* name : names) {
        if (!at.valid()) break;
        at = files::UniqueFd(::openat(at.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }
    return at;
}

// The names a held folder lists ("." and ".." left out); none when it cannot be listed.
std::vector<std::string> listed_names(const files::UniqueFd& folder) {
    std::vector<std::string> out;
    if (!folder.valid()) return out;
    const int listing = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return out;
    platform::Dir dir(::fdopendir(listing));
    if (!dir) {
        ::close(listing);
        return out;
    }
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir.get());
        if (!d) break;
        const std::string_view name = d->d_name;
        if (name != "." && name != "..") out.emplace_back(name);
    }
    return out;
}

std::optional<toml::table> read_toml(int root, std::string_view rel) {
    auto text = read_text(root, rel);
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

void detect_npm(int root, std::vector<DetectedPackage>& out) {
    auto text = read_text(root, "package.json");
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

void detect_pypi(int root, std::vector<DetectedPackage>& out) {
    const auto doc = read_toml(root, "pyproject.toml");
    if (!doc) return;
    const toml::table& t = *doc;
    if (auto p = named_table(t["project"], "pypi")) return out.push_back(std::move(*p));
    if (auto p = named_table(t["tool"]["poetry"], "pypi")) out.push_back(std::move(*p));
}

void detect_cargo(int root, std::vector<DetectedPackage>& out) {
    const auto doc = read_toml(root, "Cargo.toml");
    if (!doc) return;
    const toml::table& t = *doc;
    if (auto p = named_table(t["package"], "cargo")) out.push_back(std::move(*p));
}

void detect_docker(int root, const std::string& repo_path, std::vector<DetectedPackage>& out) {
    struct stat st {};
    if (::fstatat(root, "Dockerfile", &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    out.push_back({"docker", repo_folder_name(repo_path).value_or("local"), std::nullopt});
}

void detect_maven(int root, std::vector<DetectedPackage>& out) {
    auto text = read_text(root, "pom.xml");
    if (!text) return;
    auto group = xml_tag_value(*text, "groupId");
    if (!group) return;
    auto artifact = xml_tag_value(*text, "artifactId");
    if (!artifact) return;
    out.push_back({"maven", *group + ":" + *artifact, xml_tag_value(*text, "version")});
}

// The owner of the repository's first remote on the public web host; "local" without one.
std::string tap_owner(int root) {
    auto config = read_text(root, ".git/config");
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

void detect_brew(int root, const std::string& repo_path, std::vector<DetectedPackage>& out) {
    const files::UniqueFd formula = own_folder(root, {"Formula"});
    if (!formula.valid()) return;
    std::string tap = repo_folder_name(repo_path).value_or("tap");
    while (tap.starts_with("homebrew-")) tap.erase(0, 9);
    for (const std::string& file : listed_names(formula)) {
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

void detect_ghcr(int root, std::vector<DetectedPackage>& out) {
    const files::UniqueFd workflows = own_folder(root, {".github", "workflows"});
    if (!workflows.valid()) return;
    const std::string marker = std::string(service_host(ServiceHost::ghcr)) + "/";
    std::set<std::string> seen;
    for (const std::string& name : listed_names(workflows)) {
        auto text = read_text(workflows.get(), name);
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
    // Held open: every file is read below it, never by a name joined to the path again.
    const files::UniqueFd held(::open(repo_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid()) return out;
    const int root = held.get();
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
