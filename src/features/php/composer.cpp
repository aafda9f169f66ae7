/*
 * Builds the Composer record of a repository from composer.json, composer.lock and the presence of
 * a vendor folder. read_composer_project locates the manifest, fills the package maps and name,
 * and then derives the parts that draw on them: constraints, scripts and autoload entries. JSON is
 * read beneath the root through read_json_file, while presence checks are a plain stat. Members of
 * an unexpected JSON type are skipped, so a partly malformed manifest still gives a record.
 */
#include "features/php/composer.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::php {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The names are in lower case because keep_scan_entry folds the entry's name before it compares;
// an entry with a capital here would never match.
constexpr std::array<std::string_view, 8> kPrunedFolders = {".git",   "dist",      ".qvx",      "build",
                                                            "vendor", "target", ".qvx-trash", "node_modules"};
// Both limits count bytes, not characters, and a text of exactly the limit is accepted.
constexpr std::size_t kScriptNameLimit = 120;
constexpr std::size_t kAutoloadPathLimit = 240;

// stat follows links, so a link to a regular file counts as one. A failure of stat reads as "no".
bool stat_is(const fs::path& path, bool (*test)(mode_t)) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && test(st.st_mode);
}
bool is_reg(mode_t m) { return S_ISREG(m); }
bool is_dir(mode_t m) { return S_ISDIR(m); }

// A missing member and one of another type give the same nothing. find on a JSON value that is not
// an object returns end, so such a value also ends here.
std::optional<std::string> string_member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The string members of an object member, by package name.
std::map<std::string, std::string> string_map(const Json& object, const char* key) {
    std::map<std::string, std::string> out;
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return out;
    for (auto m = it->begin(); m != it->end(); ++m)
        if (m->is_string()) out[m.key()] = m->get<std::string>();
    return out;
}

std::optional<std::string> entry_of(const std::map<std::string, std::string>& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// A C0 or C1 control character, or DEL.
bool has_control_character(std::string_view text) {
    // The test goes by code point, not by byte: "À" is the bytes C3 80, and a byte test would take
    // its second byte for the control character U+0080.
    for (std::size_t i = 0; i < text.size();) {
        auto d = utf8::decode_at(text, i);
        if (!d) return true;  // not reached for text from a JSON document
        if (d->value <= 0x1F || (d->value >= 0x7F && d->value <= 0x9F)) return true;
        i += d->length;
    }
    return false;
}

// The version of the first "laravel/framework" element of the lock's `section`; nothing when the
// section holds none (an element found without a string version gives a present none).
std::optional<std::optional<std::string>> locked_framework(const Json& lock, const char* section) {
    auto it = lock.find(section);
    if (it == lock.end() || !it->is_array()) return std::nullopt;
    for (const Json& package : *it) {
        // An element without a string name compares unequal to the literal and is passed over.
        if (!package.is_object() || string_member(package, "name") != "laravel/framework") continue;
        return string_member(package, "version");
    }
    return std::nullopt;
}

// A declared constraint wins over the locked version, so the result may be a range such as "^10.0"
// or the exact version from the lock. The lock is read only when the manifest names neither
// package.
std::optional<std::string> laravel_constraint_of(const ComposerProject& project, const fs::path& root,
                                                 const fs::path& folder) {
    if (auto v = entry_of(project.require, "laravel/framework")) return v;
    if (auto v = entry_of(project.require_dev, "laravel/framework")) return v;
    if (auto v = entry_of(project.require, "laravel/laravel")) return v;
    auto lock = read_json_file(root, folder / "composer.lock");
    if (!lock || !lock->is_object()) return std::nullopt;
    // The outer optional says whether the package was found. A package found here without a
    // version ends the search with nothing, and "packages-dev" is not consulted.
    if (auto found = locked_framework(*lock, "packages")) return *found;
    if (auto found = locked_framework(*lock, "packages-dev")) return *found;
    return std::nullopt;
}

// Works in two passes: the first stores the accepted scripts in project.scripts, the second turns
// them into script_entries. The first stores nothing but strings and non-empty arrays of strings,
// which is why the second can call get<std::string>() without a type check.
void read_scripts(const Json& manifest, ComposerProject& project) {
    auto it = manifest.find("scripts");
    if (it == manifest.end() || !it->is_object()) return;
    for (auto m = it->begin(); m != it->end(); ++m) {
        const std::string& name = m.key();
        // Trimming serves only the emptiness test; the name is stored with its outer white space.
        if (utf8::trim_white_space(name).empty() || name.size() > kScriptNameLimit || has_control_character(name))
            continue;
        if (m->is_string()) {
            project.scripts[name] = *m;
            continue;
        }
        if (!m->is_array()) continue;
        // Elements that are not strings are dropped, so ["a", 5] is kept as ["a"], and an array
        // left with no command drops the script.
        Json commands = Json::array();
        for (const Json& c : *m)
            if (c.is_string()) commands.push_back(c);
        if (!commands.empty()) project.scripts[name] = std::move(commands);
    }
    for (const auto& [name, value] : project.scripts) {
        ComposerScript entry{name, {}};
        if (value.is_string()) entry.commands.push_back(value.get<std::string>());
        else
            for (const Json& c : value) entry.commands.push_back(c.get<std::string>());
        project.script_entries.push_back(std::move(entry));
    }
}

// The accepted paths of one autoload value, repository-relative.
std::vector<std::string> autoload_paths(const Json& value, const fs::path& root, const fs::path& folder) {
    // These views point into the JSON value's own strings. get_ref is needed for that: get would
    // return a temporary and leave the view dangling.
    std::vector<std::string_view> raw;
    if (value.is_string()) raw.push_back(value.get_ref<const std::string&>());
    else if (value.is_array())
        for (const Json& v : value)
            if (v.is_string()) raw.push_back(v.get_ref<const std::string&>());
    std::vector<std::string> out;
    for (std::string_view r : raw) {
        std::string_view trimmed = utf8::trim_white_space(r);
        // Keeps to paths that read as lying below the package folder. The test for ".." looks at
        // the whole text, so "a..b" is refused too, and the one for ":" refuses drive forms such
        // as "C:/src".
        if (trimmed.empty() || trimmed.size() > kAutoloadPathLimit || trimmed.find("..") != std::string_view::npos ||
            trimmed.front() == '/' || trimmed.front() == '\\' || trimmed.find(':') != std::string_view::npos)
            continue;
        std::string text(trimmed);
        std::replace(text.begin(), text.end(), '\\', '/');
        // The trailing slash is noted before it is stripped and put back after the path is
        // rebuilt. With the manifest in "api", the value "src\" becomes "src/", then "src", then
        // "api/src", and ends as "api/src/".
        const bool folder_form = text.back() == '/';
        while (!text.empty() && text.back() == '/') text.pop_back();
        std::string shown = rel_display_path(root, text.empty() ? folder : folder / text);
        if (folder_form && !shown.ends_with('/')) shown += '/';
        out.push_back(std::move(shown));
    }
    return out;
}

// Each entry copies project.package_name, so the name has to be set before the autoload sections
// are read. A prefix whose paths were all refused gives no entry.
std::vector<ComposerNamespace> namespace_map(const Json& section, const char* key, bool dev,
                                             const ComposerProject& project, const fs::path& root,
                                             const fs::path& folder) {
    std::vector<ComposerNamespace> out;
    auto it = section.find(key);
    if (it == section.end() || !it->is_object()) return out;
    for (auto m = it->begin(); m != it->end(); ++m) {
        std::vector<std::string> paths = autoload_paths(*m, root, folder);
        if (paths.empty()) continue;
        out.push_back({m.key(), std::move(paths), dev, project.package_name, dev ? "autoload-dev" : "autoload"});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ComposerNamespace& a, const ComposerNamespace& b) { return a.namespace_ < b.namespace_; });
    return out;
}

// An absent or ill-typed section gives an empty record, as an absent list inside it gives an empty
// vector.
ComposerAutoload autoload_section(const Json& manifest, const char* key, bool dev, const ComposerProject& project,
                                  const fs::path& root, const fs::path& folder) {
    ComposerAutoload out;
    auto it = manifest.find(key);
    if (it == manifest.end() || !it->is_object()) return out;
    const Json& section = *it;
    out.psr_4 = namespace_map(section, "psr-4", dev, project, root, folder);
    out.psr_0 = namespace_map(section, "psr-0", dev, project, root, folder);
    auto list = [&](const char* name) {
        auto v = section.find(name);
        return v == section.end() ? std::vector<std::string>{} : autoload_paths(*v, root, folder);
    };
    out.classmap = list("classmap");
    out.files = list("files");
    out.exclude_from_classmap = list("exclude-from-classmap");
    return out;
}

// The composer.json used: the root's own, else the first (by display path) of the walk.
std::optional<fs::path> locate_manifest(const fs::path& root) {
    // The root's own manifest settles the matter without a walk, however many others lie below.
    if (stat_is(root / "composer.json", is_reg)) return root / "composer.json";
    std::vector<std::pair<std::string, fs::path>> found;
    walk::walk_tree(
        root.string(), {.max_depth = 4},
        [&](const walk::Entry& e) {
            // The shared filter prunes "vendor" and "node_modules", so the manifests of installed
            // dependencies are not candidates.
            walk::Visit visit = keep_scan_entry(e);
            if (visit == walk::Visit::Continue && e.kind == walk::Kind::File && e.name == "composer.json")
                found.emplace_back(rel_display_path(root, e.path), fs::path(e.path));
            return visit;
        },
        [](const walk::Failure&) { return walk::Visit::Continue; });
    if (found.empty()) return std::nullopt;
    // Sorting makes the choice independent of the order in which the walk meets the files. The
    // order is by text, not by depth: "a/b/composer.json" comes before "b/composer.json".
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return found.front().second;
}

}  // namespace

walk::Visit keep_scan_entry(const walk::Entry& entry) {
    // Depth 0 is exempt so that a repository whose own folder is called "build" is still scanned.
    if (entry.depth == 0 || entry.kind != walk::Kind::Directory) return walk::Visit::Continue;
    const std::string folded = utf8::ascii_lower(entry.name);
    return std::find(kPrunedFolders.begin(), kPrunedFolders.end(), folded) == kPrunedFolders.end()
               ? walk::Visit::Continue
               : walk::Visit::Prune;
}

std::string rel_display_path(const fs::path& root, const fs::path& path) {
    // Most paths are the root, "/" and plain names: their remainder is the text after it.
    const std::string_view r_text = root.native();
    const std::string_view p_text = path.native();
    // The length test leaves at least one character after the slash, so front and back below are
    // valid. The slash test keeps "/repository/x" from counting as below "/repo". A root that ends
    // in "/" goes to the component walk.
    if (!r_text.empty() && r_text.back() != '/' && p_text.size() > r_text.size() + 1 && p_text.starts_with(r_text) &&
        p_text[r_text.size()] == '/') {
        const std::string_view rest = p_text.substr(r_text.size() + 1);
        // Text with an empty or "." component, or with a slash at either end, is not plain: the
        // component walk below would drop those parts, and both ways must give the same result.
        const bool plain = rest.front() != '/' && rest.back() != '/' && rest.find("//") == std::string_view::npos &&
                           !rest.starts_with("./") && rest.find("/./") == std::string_view::npos &&
                           !rest.ends_with("/.") && rest != ".";
        if (plain) {
            std::string out = utf8::lossy(rest);
            std::replace(out.begin(), out.end(), '\\', '/');
            return out;
        }
    }
    // Compares whole components: "/repo/./a//b/" below "/repo" gives "a/b", since empty and "."
    // components are left out of the result.
    auto r = root.begin();
    auto p = path.begin();
    bool below = true;
    for (; r != root.end(); ++r) {
        if (r->empty()) continue;  // a trailing "/" of the root
        if (p == path.end() || *p != *r) {
            below = false;
            break;
        }
        ++p;
    }
    if (!below) return utf8::lossy(path.native());
    std::string out;
    for (; p != path.end(); ++p) {
        if (p->empty() || *p == ".") continue;
        if (!out.empty()) out += '/';
        out += p->native();
    }
    out = utf8::lossy(out);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::expected<std::string, int> read_beneath(const fs::path& root, const fs::path& path, std::uint64_t limit) {
    // The paths here are the root's text with names joined below it; anything else is taken
    // relative to the root as written.
    const std::string_view r_text = root.native();
    const std::string_view p_text = path.native();
    std::string rel;
    // The text after the root is cut out as it stands, with the slash between them skipped when
    // the root does not already end in one: "/repo" and "/repo/a.json" give "a.json". A neighbour
    // such as "/repository/x" fails the slash test and takes the other branch.
    if (p_text.size() > r_text.size() && p_text.starts_with(r_text) &&
        (p_text[r_text.size()] == '/' || (!r_text.empty() && r_text.back() == '/')))
        rel = std::string(p_text.substr(r_text.size() + (p_text[r_text.size()] == '/' ? 1 : 0)));
    else
        rel = path.lexically_relative(root).native();
    return confine::read_judged_beneath(root, rel, limit, {.trim = false, .backslash_separates = false});
}

std::optional<Json> read_json_file(const fs::path& root, const fs::path& path) {
    // The read may return one byte more than the limit, and that extra byte is what tells an
    // oversized file from one of exactly the limit.
    auto bytes = read_beneath(root, path, kScanFileLimit);
    if (!bytes || bytes->size() > kScanFileLimit || !utf8::is_valid(*bytes)) return std::nullopt;
    // With exceptions off, a syntax error comes back as a discarded value, which is turned into
    // nothing here.
    Json value = Json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

ComposerProject read_composer_project(const fs::path& root, std::vector<std::string>& notes) {
    ComposerProject project;
    auto manifest_path = locate_manifest(root);
    if (!manifest_path) return project;
    const fs::path folder = manifest_path->parent_path();
    // Set before the manifest is parsed, so a broken composer.json is still reported as a project,
    // with its paths and lock file.
    project.detected = true;
    std::string folder_text = rel_display_path(root, folder);
    // The root itself is written as ".", which composer_root tests for on the way back.
    project.root_rel_path = folder_text.empty() ? "." : folder_text;
    project.composer_json_rel_path = rel_display_path(root, *manifest_path);
    if (stat_is(folder / "composer.lock", is_reg)) project.composer_lock_rel_path = rel_display_path(root, folder / "composer.lock");
    // A vendor folder alone counts as installed; its content is not looked at.
    if (stat_is(folder / "vendor", is_dir)) {
        project.vendor_dir_rel_path = rel_display_path(root, folder / "vendor");
        project.installed = true;
    }

    auto manifest = read_json_file(root, *manifest_path);
    if (!manifest) {
        project.warnings.push_back("composer.json is unreadable or larger than the scan limit.");
        notes.push_back("Could not parse " + *project.composer_json_rel_path);
        return project;
    }
    // Valid JSON that is not an object, such as [], gives no warning: the maps stay empty and the
    // Laravel constraint can still come from the lock.
    if (manifest->is_object()) {
        const Json& m = *manifest;
        project.require = string_map(m, "require");
        project.require_dev = string_map(m, "require-dev");
        project.package_name = string_member(m, "name");
        project.project_type = string_member(m, "type");
        project.description = string_member(m, "description");
        // Copied as raw JSON, because Composer allows both a string and an array here.
        if (auto it = m.find("license"); it != m.end()) project.license = *it;
    }
    // Reads the maps filled above, so it has to come after them. "require" wins over
    // "require-dev".
    project.php_constraint = entry_of(project.require, "php");
    if (!project.php_constraint) project.php_constraint = entry_of(project.require_dev, "php");
    project.laravel_constraint = laravel_constraint_of(project, root, folder);
    if (manifest->is_object()) {
        read_scripts(*manifest, project);
        project.autoload = autoload_section(*manifest, "autoload", false, project, root, folder);
        project.autoload_dev = autoload_section(*manifest, "autoload-dev", true, project, root, folder);
    }
    return project;
}

fs::path composer_root(const fs::path& root, const ComposerProject& project) {
    if (!project.root_rel_path || *project.root_rel_path == ".") return root;
    return root / *project.root_rel_path;
}

}  // namespace qm::php
