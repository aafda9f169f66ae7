/*
 * Turns a project's manifests and build files into label and command pairs. detect_run_scripts
 * calls one reader per kind of file, and the readers append to one shared list; a reader that
 * finds nothing usable returns with the list as it was, so one bad file never costs another's
 * entries. JSON and TOML manifests go through parsers, while Cargo.toml, the Makefile and the
 * Justfile are scanned as plain lines. A last pass keeps the first entry of each label, so the
 * order of the readers, and of the appends inside each, decides which command survives.
 */
#include "features/productivity/run_scripts.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include <toml++/toml.h>

#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"

namespace qm::productivity {
namespace {

namespace fs = std::filesystem;

// The text of the file `name` in the folder, or nothing when it cannot be read or is not UTF-8.
// It is read where the path gate's walk from the folder judged it, never by the joined name: a
// link standing for it is followed only while it stays in the folder (a clone's link to a file of
// the user is not read), and a FIFO is never waited on.
std::optional<std::string> read_text(const fs::path& repo, std::string_view name) {
    auto bytes = confine::read_judged_beneath(repo, name, UINT64_MAX, {.trim = false, .backslash_separates = false});
    if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
    return std::move(*bytes);
}

// Follows links, so a link whose target is gone counts as missing. Only presence matters to the
// caller; the content is not opened.
bool file_exists(const fs::path& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// Lines split at line feeds, a carriage return before each removed.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, so the caller's string has to outlive them. Text with n line
    // feeds gives n + 1 lines: "a\r\nb\n" becomes "a", "b" and an empty last line, and empty text
    // gives one empty line. Callers must therefore expect empty lines.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// Spelled out as ASCII ranges so that the answer does not depend on the locale and is defined for
// bytes above 127.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// all_of is true for an empty range, so emptiness needs its own test.
bool is_plain_name(std::string_view s) { return !s.empty() && std::ranges::all_of(s, is_name_char); }

void add(std::vector<DetectedScript>& out, std::string label, std::string command, std::string_view source) {
    out.push_back({std::move(label), std::move(command), std::string(source)});
}

// The table's order is the precedence: with both pnpm-lock.yaml and yarn.lock present the answer
// is "pnpm". Without a listed lock file it is "npm".
std::string_view package_manager(const fs::path& repo) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kLocks = {{
        {"pnpm-lock.yaml", "pnpm"},
        {"bun.lockb", "bun"},
        {"bun.lock", "bun"},
        {"yarn.lock", "yarn"},
    }};
    for (const auto& [file, manager] : kLocks)
        if (file_exists(repo / file)) return manager;
    return "npm";
}

void package_scripts(const fs::path& repo, std::vector<DetectedScript>& out) {
    auto text = read_text(repo, "package.json");
    if (!text) return;
    // With exceptions off, malformed text yields a discarded value, which is not an object; the
    // next test thus covers both broken JSON and a top level of another type.
    nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return;
    auto it = doc.find("scripts");
    if (it == doc.end() || !it->is_object() || it->empty()) return;
    const std::string pm(package_manager(repo));
    // These names come first, in this order, and the second loop skips them so that none is added
    // twice. Keys "build", "dev" and "zip" come out as dev, build, zip.
    static constexpr std::array<std::string_view, 5> kPreferred = {"dev", "start", "test", "build", "lint"};
    for (std::string_view name : kPreferred)
        if (it->contains(name)) add(out, std::string(name), pm + " run " + std::string(name), "package.json");
    // The object's keys come in ascending byte order.
    for (const auto& [name, value] : it->items())
        if (std::ranges::find(kPreferred, name) == kPreferred.end())
            add(out, name, pm + " run " + name, "package.json");
}

void composer_scripts(const fs::path& repo, std::vector<DetectedScript>& out) {
    auto text = read_text(repo, "composer.json");
    if (!text) return;
    nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return;
    auto it = doc.find("scripts");
    if (it == doc.end() || !it->is_object()) return;
    for (DetectedScript& s : collect_composer_scripts(*it)) out.push_back(std::move(s));
}

// The name a line of a [[bin]] section gives, if any.
std::optional<std::string> bin_name(std::string_view line) {
    // Works on an already trimmed line: `name = "tool"` leaves ` = "tool"` after the key, then
    // `"tool"`, then tool. A name that is empty once the quotes are gone counts as none, and the
    // caller goes on to the next line.
    if (!line.starts_with("name")) return std::nullopt;
    std::string_view rest = line.substr(4);
    while (!rest.empty() && (rest.front() == '=' || rest.front() == ' ')) rest.remove_prefix(1);
    rest = utf8::trim_white_space(rest);
    while (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

void cargo_targets(const fs::path& repo, std::vector<DetectedScript>& out) {
    auto text = read_text(repo, "Cargo.toml");
    if (!text) return;
    // These two need only a readable Cargo.toml; its text is searched for bin markers but not
    // parsed.
    add(out, "cargo build", "cargo build", "Cargo.toml");
    add(out, "cargo test", "cargo test", "Cargo.toml");
    constexpr std::string_view kBin = "[[bin]]";
    std::string_view all = *text;
    std::size_t at = all.find(kBin);
    while (at != std::string_view::npos) {
        std::size_t start = at + kBin.size();
        std::size_t next = all.find(kBin, start);
        // The slice ends at the next marker, or at the end of the text for the last one, and the
        // first name found in it ends the search. Each marker so adds at most one entry.
        std::string_view section = all.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
        for (std::string_view line : lines_of(section)) {
            if (auto name = bin_name(utf8::trim_white_space(line))) {
                add(out, "run " + *name, "cargo run --bin " + *name, "Cargo.toml");
                break;
            }
        }
        at = next;
    }
}

void make_targets(const fs::path& repo, std::vector<DetectedScript>& out) {
    auto text = read_text(repo, "Makefile");
    if (!text) return;
    for (std::string_view line : lines_of(*text)) {
        // A leading tab marks a recipe line in a Makefile. The empty test must stay first, since
        // front() needs a character.
        if (line.empty() || line.front() == '\t' || line.front() == ' ' || line.front() == '#') continue;
        std::size_t colon = line.find(':');
        // The colon's index is the length of the text before it, so up to 40 bytes are accepted.
        // "build: main.o" has its colon at 5 and gives "make build"; "%.o: %.c" passes here but
        // fails the name test below.
        if (colon == std::string_view::npos || colon == 0 || colon > 40) continue;
        std::string_view target = utf8::trim_white_space(line.substr(0, colon));
        if (target.starts_with('.') || !is_plain_name(target)) continue;
        std::string entry = "make " + std::string(target);
        add(out, entry, entry, "Makefile");
    }
}

void just_recipes(const fs::path& repo, std::vector<DetectedScript>& out) {
    auto text = read_text(repo, "Justfile");
    // The lower-case spelling is tried only when the first cannot be read; an empty Justfile ends
    // the search. Entries name "Justfile" as their source for either spelling.
    if (!text) text = read_text(repo, "justfile");
    if (!text || text->empty()) return;
    for (std::string_view line : lines_of(*text)) {
        std::string_view stripped = line;
        while (!stripped.empty()) {
            // The step is the byte length of the white space found, so a multi-byte space is
            // removed whole.
            std::size_t n = utf8::white_space_at(stripped, 0);
            if (n == 0) break;
            stripped.remove_prefix(n);
        }
        if (stripped.empty() || stripped.front() == '#') continue;
        std::size_t colon = stripped.find(':');
        if (colon == std::string_view::npos) continue;
        // Tests the unstripped line, because indentation marks a recipe's body. The line cannot be
        // empty here, as its stripped form is not.
        if (line.front() == '\t' || line.front() == ' ') continue;
        std::string_view head = utf8::trim_white_space(stripped.substr(0, colon));
        if (head.find('=') != std::string_view::npos) continue;
        // Only the first word names the recipe; parameters follow it. "deploy env: build" has the
        // head "deploy env" and gives "just deploy".
        std::size_t word_end = 0;
        while (word_end < head.size() && utf8::white_space_at(head, word_end) == 0) ++word_end;
        std::string_view name = head.substr(0, word_end);
        if (!is_plain_name(name)) continue;
        std::string entry = "just " + std::string(name);
        add(out, entry, entry, "Justfile");
    }
}

// The keys of a non-empty table found under `path` from the top, in ascending byte order.
std::vector<std::string> table_keys(const toml::table& top, std::initializer_list<std::string_view> path) {
    const toml::table* t = &top;
    for (std::string_view key : path) {
        // Null both for a missing key and for a value that is not a table, so either one ends the
        // walk with an empty list.
        t = t->get_as<toml::table>(key);
        if (t == nullptr) return {};
    }
    std::vector<std::string> keys;
    for (const auto& [k, v] : *t) keys.emplace_back(k.str());
    std::ranges::sort(keys);
    return keys;
}

void python_scripts(const fs::path& repo, std::vector<DetectedScript>& out) {
    auto text = read_text(repo, "pyproject.toml");
    if (!text) return;
    toml::table top;
    // The parser reports bad TOML by throwing; caught here, it leaves the entries of the earlier
    // readers intact.
    try {
        top = toml::parse(*text);
    } catch (const toml::parse_error&) {
        return;
    }
    for (const auto& key : table_keys(top, {"tool", "poetry", "scripts"})) add(out, key, key, "pyproject.toml");
    for (const auto& key : table_keys(top, {"project", "scripts"})) add(out, key, key, "pyproject.toml");
}

}  // namespace

std::vector<DetectedScript> collect_composer_scripts(const nlohmann::json& scripts) {
    std::vector<DetectedScript> out;
    // Needed because items() on an array would hand out its indexes as script names.
    if (!scripts.is_object()) return out;
    for (const auto& [name, value] : scripts.items()) add(out, name, "composer " + name, "composer.json");
    return out;
}

std::vector<DetectedScript> detect_run_scripts(const std::string& repo) {
    const fs::path folder(repo);
    std::vector<DetectedScript> all;
    package_scripts(folder, all);
    composer_scripts(folder, all);
    cargo_targets(folder, all);
    make_targets(folder, all);
    just_recipes(folder, all);
    python_scripts(folder, all);

    // Only the label is compared. With a "test" script in both package.json and composer.json, the
    // package one stays and "composer test" is dropped, while "cargo test" has a label of its own
    // and remains. insert copies the label, so moving the entry afterwards does not disturb the
    // set.
    std::set<std::string> seen;
    std::vector<DetectedScript> kept;
    for (DetectedScript& s : all)
        if (seen.insert(s.label).second) kept.push_back(std::move(s));
    return kept;
}

}  // namespace qm::productivity
