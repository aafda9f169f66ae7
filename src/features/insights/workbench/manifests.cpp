/*
 * Reads the package manifests at the top of each repository folder and links repositories where
 * one depends on a name another declares. Each of the four scanners yields one record, or nothing
 * when its manifest cannot be read or parsed, so a repository may have several records or none.
 * cross_repo_graph collects the records of all paths first and only then draws edges. The TOML
 * helpers accept a null table and answer with nothing, which lets lookups be chained without tests
 * in between.
 */
#include "features/insights/workbench/manifests.hpp"

#include <algorithm>
#include <locale.h>
#include <wctype.h>
#include <filesystem>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"

namespace qm::insights::workbench {
namespace {
namespace fs = std::filesystem;

// 4 MiB, for package.json and Cargo.toml; the other two manifests get 2 MiB.
constexpr std::uintmax_t kLargeManifest = 4u << 20;
constexpr std::uintmax_t kSmallManifest = 2u << 20;

// The whole manifest `name` in the repository folder `dir` when it is a regular file of at most
// `limit` bytes, read where the path gate's walk from the folder judged it (a link is followed
// only while it stays in the repository; a FIFO or a device is never waited on).
std::optional<std::string> read_manifest(const fs::path& dir, std::string_view name, std::uintmax_t limit) {
    auto bytes = confine::read_judged_beneath(dir, name, limit, {.trim = false, .backslash_separates = false});
    // A result over the limit counts as no manifest, the same as a failed read.
    if (!bytes || bytes->size() > limit) return std::nullopt;
    return std::move(*bytes);
}

// For the TOML and go.mod scanners, which work on text: a manifest that is not valid UTF-8 is
// treated as absent. package.json skips this step, as the JSON parser rejects malformed UTF-8
// itself.
std::optional<std::string> read_text_manifest(const fs::path& dir, std::string_view name, std::uintmax_t limit) {
    auto bytes = read_manifest(dir, name, limit);
    if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
    return bytes;
}

// A section that is missing or is not an object adds nothing.
void append_json_keys(const nlohmann::json& doc, const char* section, std::vector<std::string>& out) {
    auto it = doc.find(section);
    if (it == doc.end() || !it->is_object()) return;
    for (const auto& [key, value] : it->items()) out.push_back(key);  // nlohmann keeps keys sorted
}

// Sorts only the keys of this one table and appends them, so names from an earlier section stay in
// front.
void append_toml_keys(const toml::table* table, std::vector<std::string>& out) {
    if (!table) return;
    std::vector<std::string> keys;  // byte order, whatever order the table keeps
    for (const auto& [key, value] : *table) keys.emplace_back(key.str());
    std::sort(keys.begin(), keys.end());
    out.insert(out.end(), keys.begin(), keys.end());
}

// A value of another type counts as missing, so the caller's fallback name applies.
std::optional<std::string> toml_string(const toml::table* table, const char* key) {
    if (!table) return std::nullopt;
    if (const auto* s = table->get_as<std::string>(key)) return s->get();
    return std::nullopt;
}

// Null in gives null out: toml_table(toml_table(&doc, "tool"), "poetry") is null when either level
// is missing or is not a table. The pointer looks into the parsed document and is valid only while
// that lives.
const toml::table* toml_table(const toml::table* table, const char* key) {
    return table ? table->get_as<toml::table>(key) : nullptr;
}

// Syntax errors become an empty result here, so one broken manifest does not end the scan of the
// others.
std::optional<toml::table> parse_toml(const std::string& text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

// Letters and digits of any script, by the C library's Unicode tables.
bool alphanumeric(char32_t c) {
    // Made once, on first use, and kept for the life of the process. If the locale cannot be had,
    // only ASCII letters and digits count.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (c < 0x80 || !unicode) return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return iswalnum_l(static_cast<wint_t>(c), unicode) != 0;
}

bool requirement_char(char32_t c) { return c == U'-' || c == U'.' || c == U'_' || alphanumeric(c); }

// "requests>=2.31" names requests, "Django[argon2]" Django.
std::string requirement_name(std::string_view requirement) {
    // A byte offset that moves by whole characters, so the cut cannot fall inside a UTF-8
    // sequence.
    std::size_t end = 0;
    while (end < requirement.size()) {
        const auto c = utf8::decode_at(requirement, end);
        if (!c || !requirement_char(c->value)) break;
        end += c->length;
    }
    return std::string(requirement.substr(0, end));
}

// "example.org/lib v1.2.0" gives "example.org/lib". With no space, find returns npos and the whole
// text is kept.
std::string before_space(std::string_view text) {
    return std::string(utf8::trim_white_space(text.substr(0, text.find(' '))));
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Only a "\r" directly before a newline is dropped; one at the end of an unterminated last
        // line stays. A final newline adds no empty line.
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

RepoDepNode node(const std::string& path, std::string name, const char* language, const char* manifest,
                 std::vector<std::string> deps) {
    return {path, std::move(name), language, manifest, std::move(deps)};
}

std::optional<RepoDepNode> package_json(const std::string& path, const fs::path& dir) {
    auto bytes = read_manifest(dir, "package.json", kLargeManifest);
    if (!bytes) return std::nullopt;
    // With exceptions off, bad JSON comes back as a discarded value, tested next.
    nlohmann::json doc = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return std::nullopt;
    std::string name = repo_dir_name(path);
    std::vector<std::string> deps;
    // Valid JSON that is not an object still gives a record, with the folder's name and no
    // dependencies.
    if (doc.is_object()) {
        if (auto it = doc.find("name"); it != doc.end() && it->is_string()) name = it->get<std::string>();
        for (const char* section : {"dependencies", "devDependencies", "peerDependencies"})
            append_json_keys(doc, section, deps);
    }
    return node(path, std::move(name), "node", "package.json", std::move(deps));
}

// A manifest without a [package] name, such as one that only describes a workspace, is recorded
// under the folder's name.
std::optional<RepoDepNode> cargo_toml(const std::string& path, const fs::path& dir) {
    auto text = read_text_manifest(dir, "Cargo.toml", kLargeManifest);
    if (!text) return std::nullopt;
    auto doc = parse_toml(*text);
    if (!doc) return std::nullopt;
    std::string name = toml_string(toml_table(&*doc, "package"), "name").value_or(repo_dir_name(path));
    std::vector<std::string> deps;
    for (const char* section : {"dependencies", "dev-dependencies", "build-dependencies"})
        append_toml_keys(toml_table(&*doc, section), deps);
    return node(path, std::move(name), "rust", "Cargo.toml", std::move(deps));
}

std::optional<RepoDepNode> pyproject_toml(const std::string& path, const fs::path& dir) {
    auto text = read_text_manifest(dir, "pyproject.toml", kSmallManifest);
    if (!text) return std::nullopt;
    auto doc = parse_toml(*text);
    if (!doc) return std::nullopt;
    const toml::table* project = toml_table(&*doc, "project");
    const toml::table* poetry = toml_table(toml_table(&*doc, "tool"), "poetry");
    // The name under [project] wins over Poetry's, and the folder's name is the last resort.
    // Dependencies are not chosen this way: those of both tables are gathered.
    std::string name = toml_string(project, "name").or_else([&] { return toml_string(poetry, "name"); })
                           .value_or(repo_dir_name(path));
    std::vector<std::string> deps;
    // The array holds requirement strings, which are cut down to their names; elements of other
    // types are skipped.
    if (const toml::array* reqs = project ? project->get_as<toml::array>("dependencies") : nullptr)
        for (const toml::node& element : *reqs)
            if (const auto* s = element.as_string()) deps.push_back(requirement_name(s->get()));
    append_toml_keys(toml_table(poetry, "dependencies"), deps);
    return node(path, std::move(name), "python", "pyproject.toml", std::move(deps));
}

std::optional<RepoDepNode> go_mod(const std::string& path, const fs::path& dir) {
    auto text = read_text_manifest(dir, "go.mod", kSmallManifest);
    if (!text) return std::nullopt;
    std::optional<std::string> name;
    std::vector<std::string> deps;
    bool in_block = false;
    for (const std::string& raw : split_lines(*text)) {
        const std::string_view line = utf8::trim_white_space(raw);
        if (line.starts_with("module ")) {
            // 7 is the length of "module " with its space. A later module line would replace the
            // name.
            name = std::string(utf8::trim_white_space(line.substr(7)));
        } else if (line.size() >= 9 && line.starts_with("require (")) {
            // This test must come before the one for "require ", which the opening line also
            // matches; otherwise the block would not be entered. Blocks of other kinds do not set
            // the flag, so their lines are passed over.
            in_block = true;
        } else if (in_block) {
            // Inside the block a line needs a space, between module path and version, to count as
            // a dependency.
            if (line == ")") in_block = false;
            else if (line.size() >= 2 && line.find(' ') != std::string_view::npos) deps.push_back(before_space(line));
        } else if (line.starts_with("require ")) {
            // The one-line form: "require example.org/lib v1.2.0" leaves "example.org/lib v1.2.0"
            // after the 8 characters of the keyword and its space.
            const std::string_view rest = line.substr(8);
            if (rest.find(' ') != std::string_view::npos) deps.push_back(before_space(rest));
        }
    }
    return node(path, name.value_or(repo_dir_name(path)), "go", "go.mod", std::move(deps));
}

}  // namespace

std::string repo_dir_name(const std::string& path) {
    fs::path p(path);
    while (p.has_relative_path() && !p.has_filename()) p = p.parent_path();  // "api/" is "api"
    const fs::path last = p.filename();
    // "/", "." and ".." hold no usable folder name, so the path itself stands in.
    if (last.empty() || last == "." || last == "..") return utf8::lossy(path);
    return utf8::lossy(last.native());
}

// Appends to `records`, in the fixed order of the list below, and leaves what is already there.
// The four scanners share one signature so that the loop can call them alike.
void scan_repo_manifests(const std::string& path, std::vector<RepoDepNode>& records) {
    const fs::path dir(path);
    for (auto scan : {package_json, cargo_toml, pyproject_toml, go_mod})
        if (auto record = scan(path, dir)) records.push_back(std::move(*record));
}

CrossRepoGraph cross_repo_graph(const std::vector<std::string>& paths) {
    CrossRepoGraph graph;
    for (const std::string& path : paths) scan_repo_manifests(path, graph.repos);
    // Filled completely before any edge is drawn, because a repository may depend on one that
    // comes later in `paths`.
    std::map<std::string, std::string> declared;
    // When two records declare the same name, the later one takes it.
    for (const RepoDepNode& repo : graph.repos) declared[repo.repo_name] = repo.repo_path;
    // Names are matched whatever the language of the two manifests. A match within the same path
    // is skipped, so a repository whose package.json depends on its own Cargo crate gets no edge
    // to itself. A dependency listed in two sections gives two edges.
    for (const RepoDepNode& repo : graph.repos)
        for (const std::string& dep : repo.depends_on)
            if (auto it = declared.find(dep); it != declared.end() && it->second != repo.repo_path)
                graph.edges.push_back({repo.repo_path, it->second, dep});
    return graph;
}

}  // namespace qm::insights::workbench
