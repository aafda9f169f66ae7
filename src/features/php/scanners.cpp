/*
 * Reads PHP and Blade files as text and picks out Laravel facts with regular expressions; no PHP
 * is parsed or run. Each folder scan lists files, reads them through read_text_file, builds a
 * record from the matches and sorts the result. Controllers come first: controller_lookup turns
 * their list into a map, scan_routes uses it to complete class names, and link_controller_routes
 * then writes the routes back into the controllers. The scans share a truncated flag, which they
 * set but never clear, and a cache of compiled patterns guarded by a mutex.
 */
#include "features/php/scanners.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/walk.hpp"
#include "features/php/composer.hpp"

namespace qm::php {
namespace fs = std::filesystem;

namespace {

// Every pattern here is fixed or built from a fixed word, so compiling never fails on input;
// each is compiled once and shared by every scan. Subjects are always valid UTF-8 (read_text_file
// refuses anything else).
const regex::Regex& pattern(const std::string& text) {
    // The mutex covers the lookup and not the matching. That matters because match callbacks call
    // back into here, as scan_models does through first_group; holding a std::mutex during the
    // match would lock it twice on one thread.
    static std::mutex lock;
    // Entries are never erased and std::map does not move its nodes on insertion, so the returned
    // reference stays valid after the lock is gone. A container that moves its elements would
    // break callers.
    static std::map<std::string, regex::Regex, std::less<>> compiled;
    std::lock_guard guard(lock);
    auto it = compiled.find(text);
    if (it == compiled.end()) {
        auto re = regex::Regex::compile(text, {.subjects_are_valid_utf8 = true});
        if (!re) throw AppError::other(fmt::format("pattern {} does not compile: {}", text, re.error().message));
        it = compiled.emplace(text, std::move(*re)).first;
    }
    return it->second;
}

// The word as a literal inside a pattern.
std::string escaped(std::string_view word) {
    // Puts a backslash before each byte other than an ASCII letter, digit or underscore:
    // "route:list" becomes "route\:list", while words such as "extends" stay as they are.
    std::string out;
    for (char c : word) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) out += '\\';
        out += c;
    }
    return out;
}

// None covers two cases, no match at all and a match in which the group took no part. Only the
// first match in the text counts. The result is a copy, so it may outlive the text.
std::optional<std::string> first_group(const std::string& re, std::string_view text, std::size_t group = 1) {
    auto m = pattern(re).first_match(text);
    if (!m) return std::nullopt;
    auto g = regex::group_text(text, *m, group);
    if (!g) return std::nullopt;
    return std::string(*g);
}

std::uint32_t line_at(std::string_view text, std::size_t offset) {
    return 1 + static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

bool is_folder(const fs::path& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder. A failed stat, for whatever
    // reason, reads as no folder, and the scans then return an empty list instead of an error.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The part after the last "." of a file name; none when there is no "." but at its start.
std::optional<std::string_view> extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// The fully qualified name of a class: its namespace, "\" and its name; none without a namespace.
std::optional<std::string> qualified(const std::optional<std::string>& ns, const std::string& name) {
    if (!ns) return std::nullopt;
    return *ns + "\\" + name;
}

PhpSourceLocation location(std::string rel_path, std::uint32_t line, std::optional<std::string> symbol = std::nullopt) {
    return {std::move(rel_path), line, 1, std::move(symbol)};
}

std::vector<std::string> sorted_unique(std::vector<std::string> values) {
    // std::unique drops only neighbours that are equal, so the sort has to come first. The order
    // in the text is lost.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Group 1 of each match, in text order and with repeats. The pattern must therefore have its
// wanted part as the first capturing group.
std::vector<std::string> every_group(const std::string& re, std::string_view text) {
    std::vector<std::string> out;
    pattern(re).for_each_groups(text, [&](const regex::Groups& c) {
        if (auto g = regex::group_text(text, c, 1)) out.emplace_back(*g);
    });
    return out;
}

std::vector<std::string> blade_directive_args(std::string_view text, std::string_view directive) {
    // The bracket must follow the word directly or after white space, so "include" matches
    // @include('nav') and gives "nav", but does not match @includeIf('nav').
    return sorted_unique(every_group("@" + escaped(directive) + R"(\s*\(\s*['"]([^'"]+)['"])", text));
}

// A list scanner's loop over a folder's PHP files: stops (and sets `truncated`) before a further
// file once the list holds the cap; a file that vanished or is too large is passed over.
template <class Record, class F>
std::vector<Record> scan_php_folder(const fs::path& root, const fs::path& folder, bool& truncated, F record_of) {
    std::vector<Record> out;
    if (!is_folder(folder)) return out;
    for (const fs::path& file : list_php_files(folder)) {
        // Tested before the file is read: with the list full, one more file sets the flag even if
        // that file would have given no record.
        if (out.size() >= kLaravelListCap) {
            truncated = true;
            break;
        }
        auto text = read_text_file(root, file);
        if (!text) continue;
        // The callback may answer none, for example for a file without a class. Such a file does
        // not count towards the cap.
        if (auto record = record_of(file, *text)) out.push_back(std::move(*record));
    }
    return out;
}

std::vector<std::string> route_methods(std::string_view verb) {
    std::string upper;
    for (char c : verb) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // Route::any stands for several verbs, so it is spelled out as six; another verb gives a list
    // of one, such as "get" to ["GET"].
    if (upper == "ANY") return {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
    return {upper};
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Works on a single line, so calls chained on later lines do not reach the record.
// Route::get('/users', [UserController::class, 'index'])->name('users.index'); gives GET,
// "/users", controller "UserController", method "index" and name "users.index".
std::optional<LaravelRoute> route_of_line(std::string_view line) {
    // The third group runs to the first semicolon or the end of the line, so chained calls stay
    // part of the action text. The URI may be empty here, but not in the match form below.
    static const std::string r1 = R"(Route::(get|post|put|patch|delete|options|any)\s*\(\s*['"]([^'"]*)['"]\s*,\s*([^\n;]+))";
    static const std::string r2 = R"(Route::match\s*\(\s*\[([^\]]+)\]\s*,\s*['"]([^'"]+)['"]\s*,\s*([^\n;]+))";
    LaravelRoute route;
    std::optional<regex::Groups> m = pattern(r1).first_match(line);
    if (m) {
        // The groups read here and below are not optional parts of their patterns, so a match
        // always sets them. If a pattern is changed to make one optional, its dereference needs a
        // check.
        route.methods = route_methods(*regex::group_text(line, *m, 1));
    } else {
        m = pattern(r2).first_match(line);
        if (!m) return std::nullopt;
        // Route::match(['get', 'post'], ...) gives ["GET", "POST"]: the quoted words inside the
        // brackets, put in upper case.
        for (const std::string& verb : quoted_strings(*regex::group_text(line, *m, 1)))
            route.methods.push_back(ascii_upper(verb));
    }
    route.uri = std::string(*regex::group_text(line, *m, 2));
    route.action = std::string(utf8::trim_white_space(*regex::group_text(line, *m, 3)));
    // A view into route.action, and the handler's offsets refer to it, so the action must not
    // change until the controller and method have been copied out.
    const std::string_view action = route.action;
    // The class form is tried first, then the older 'UserController@index' string. An action in
    // neither form, such as a closure, leaves controller and method unset.
    auto handler = pattern(R"(([A-Za-z_][A-Za-z0-9_\\]*)::class\s*,\s*['"]([A-Za-z_][A-Za-z0-9_]*)['"])").first_match(action);
    if (!handler) handler = pattern(R"(['"]([A-Za-z_][A-Za-z0-9_\\]*)@([A-Za-z_][A-Za-z0-9_]*)['"])").first_match(action);
    if (handler) {
        route.controller = std::string(*regex::group_text(action, *handler, 1));
        route.controller_method = std::string(*regex::group_text(action, *handler, 2));
    }
    route.name = call_string_arg(line, "name");
    // Takes a single quoted name or a bracketed list; quoted_strings handles both, so 'auth' gives
    // one entry and ['auth', 'verified'] two. Only the first middleware call on the line is read.
    if (auto mw = first_group(R"(\bmiddleware\s*\(\s*(\[[^\]]+\]|['"][^'"]+['"]))", line))
        route.middleware = quoted_strings(*mw);
    route.domain = call_string_arg(line, "domain");
    return route;
}

}  // namespace

// Failures during the walk are skipped, so an unreadable subfolder shortens the list instead of
// ending the scan. The suffix test is exact: "User.php" is listed, "User.PHP" is not.
std::vector<fs::path> list_php_files(const fs::path& folder) {
    std::vector<fs::path> out;
    walk::walk_tree(
        folder.string(), {},
        [&](const walk::Entry& e) {
            walk::Visit visit = keep_scan_entry(e);
            if (visit == walk::Visit::Continue && e.kind == walk::Kind::File && extension_of(e.name) == "php")
                out.emplace_back(e.path);
            return visit;
        },
        [](const walk::Failure&) { return walk::Visit::Continue; });
    // Sorting makes the result independent of the order in which the file system lists entries,
    // and so also fixes which files fall under the cap.
    std::sort(out.begin(), out.end());  // path order: component by component
    return out;
}

// None means pass over this file; an exception ends the whole scan. Absent and oversized files
// give none, while other read errors and invalid UTF-8 throw.
std::optional<std::string> read_text_file(const fs::path& root, const fs::path& path) {
    auto bytes = read_beneath(root, path, kScanFileLimit);
    if (!bytes) {
        // Out of the root, or a link standing where the walk saw a file: passed over as absent.
        if (bytes.error() == ENOENT || bytes.error() == EXDEV || bytes.error() == ELOOP) return std::nullopt;
        // kNotRegularFile is the reader's own code, so it is replaced by EISDIR before being
        // reported as an errno value.
        throw AppError::io_errno(bytes.error() == files::kNotRegularFile ? EISDIR : bytes.error());
    }
    if (bytes->size() > kScanFileLimit) return std::nullopt;
    // Must stay ahead of the return, since the patterns are compiled on the promise that their
    // subjects are valid UTF-8.
    if (!utf8::is_valid(*bytes)) throw AppError::io("stream did not contain valid UTF-8");
    return std::move(*bytes);
}

std::optional<std::string> php_namespace(std::string_view text) {
    auto ns = first_group(R"((?m)^\s*namespace\s+([^;]+);)", text);
    // The group takes all up to the semicolon, including spaces before it. Left in, they would end
    // up in the middle of the qualified class name.
    if (ns) *ns = std::string(utf8::trim_white_space(*ns));
    return ns;
}

std::optional<std::string> php_class_name(std::string_view text) {
    // The word border keeps "subclass Foo" from matching, while "final class Foo" and "abstract
    // class Foo" both give "Foo".
    return first_group(R"(\bclass\s+([A-Za-z_][A-Za-z0-9_]*))", text);
}

std::vector<std::string> quoted_strings(std::string_view text) { return every_group(R"(['"]([^'"]+)['"])", text); }

std::optional<std::string> call_string_arg(std::string_view text, std::string_view name) {
    // The border before the name matters: asked for "name", this accepts ->name('users.index') but
    // not ->rename('x').
    return first_group(R"(\b)" + escaped(name) + R"(\s*\(\s*['"]([^'"]+)['"])", text);
}

std::optional<std::string> php_string_property(std::string_view text, std::string_view name) {
    return first_group(R"(\$(?:)" + escaped(name) + R"()\s*=\s*['"]([^'"]+)['"])", text);
}

std::vector<std::string> php_array_property(std::string_view text, std::string_view name) {
    // Reads up to the first closing bracket, over several lines if need be. A missing property and
    // an empty array both give an empty list. For casts, 'is_admin' => 'boolean' yields "is_admin"
    // and "boolean" as two entries.
    auto body = first_group(R"((?s)\$(?:)" + escaped(name) + R"()\s*=\s*\[([^\]]*)\])", text);
    return body ? quoted_strings(*body) : std::vector<std::string>{};
}

// Called once for each kind with the same signature. For mail:send {user} {--queue=default : The
// queue}, Arguments gives the required "user"; Options gives "queue" with default "default" and
// description "The queue".
std::vector<ArtisanParameter> parse_signature_parameters(std::string_view signature, SignatureParts parts) {
    std::vector<ArtisanParameter> out;
    for (const std::string& group : every_group(R"(\{([^}]+)\})", signature)) {
        std::string_view token = utf8::trim_white_space(group);
        const bool option = token.size() >= 2 && token.starts_with("--");
        // Drops the token when its kind is not the one asked for: the two sides are equal only for
        // an option in an options call or an argument in an arguments call.
        if (option != (parts == SignatureParts::Options)) continue;
        std::string_view name = token;
        while (name.starts_with("--")) name.remove_prefix(2);
        // Cuts at the first mark that can follow a name, so "user?", "ids*" and "queue=default"
        // give "user", "ids" and "queue". A bare {--} leaves nothing and is skipped.
        name = utf8::trim_white_space(name.substr(0, name.find_first_of("=?*:")));
        if (name.empty()) continue;
        ArtisanParameter p;
        p.name = std::string(name);
        if (std::size_t colon = token.find(':'); colon != std::string_view::npos) {
            std::string_view rest = token.substr(colon + 1);
            p.description = std::string(utf8::trim_white_space(rest.substr(0, rest.find(':'))));
        }
        if (std::size_t eq = token.find('='); eq != std::string_view::npos) {
            std::string_view rest = token.substr(eq + 1);
            rest = rest.substr(0, rest.find('='));
            // Stops at the colon so that the description does not become part of the default.
            // {--queue=} gives an empty string, which is not the same as no default.
            p.default_value = std::string(utf8::trim_white_space(rest.substr(0, rest.find(':'))));
        }
        p.required = !option && token.find('?') == std::string_view::npos;
        p.is_array = token.find('*') != std::string_view::npos;
        out.push_back(std::move(p));
    }
    return out;
}

// A missing Controllers folder gives an empty list. Files without a class are left out. The
// actions are the public methods in text order, and their route lists stay empty until
// link_controller_routes runs.
std::vector<LaravelController> scan_controllers(const ScanRoots& roots, bool& truncated) {
    auto controllers = scan_php_folder<LaravelController>(
        roots.repo_root, roots.laravel_root / "app" / "Http" / "Controllers", truncated,
        [&](const fs::path& file, std::string_view text) -> std::optional<LaravelController> {
            auto name = php_class_name(text);
            if (!name) return std::nullopt;
            LaravelController c;
            c.name = *name;
            c.namespace_ = php_namespace(text);
            c.fqcn = qualified(c.namespace_, c.name);
            c.rel_path = rel_display_path(roots.repo_root, file);
            pattern(R"((?m)^\s*public\s+function\s+([A-Za-z_][A-Za-z0-9_]*)\s*\()")
                .for_each_groups(text, [&](const regex::Groups& m) {
                    const std::size_t keyword = text.find("public", m[0]->begin);
                    std::string action(*regex::group_text(text, m, 1));
                    c.actions.push_back({action, {}, {}, location(c.rel_path, line_at(text, keyword), action)});
                });
            return c;
        });
    // Stable, so controllers with the same class name keep their path order. controller_lookup
    // depends on that order when names collide.
    std::stable_sort(controllers.begin(), controllers.end(),
                     [](const LaravelController& a, const LaravelController& b) { return a.name < b.name; });
    return controllers;
}

// Maps both the short and the qualified name to the qualified one, so either spelling in a route
// file leads to the same value. When two controllers share a short name, the later one in the list
// takes it; their qualified names stay separate.
ControllerLookup controller_lookup(const std::vector<LaravelController>& controllers) {
    ControllerLookup lookup;
    for (const LaravelController& c : controllers) {
        lookup[c.name] = c.fqcn.value_or(c.name);
        if (c.fqcn) lookup[*c.fqcn] = *c.fqcn;
    }
    return lookup;
}

std::vector<LaravelRoute> scan_routes(const fs::path& repo_root, const std::vector<std::string>& route_files,
                                      const ControllerLookup& lookup, bool& truncated) {
    std::vector<LaravelRoute> routes;
    for (const std::string& rel : route_files) {
        auto text = read_text_file(repo_root, repo_root / rel);
        if (!text) continue;
        std::string_view rest = *text;
        // Goes line by line with numbers from 1. When no further line break is found, substr takes
        // the rest of the text, so a last line without a line break is read too.
        for (std::uint32_t number = 1;; ++number) {
            const std::size_t nl = rest.find('\n');
            const std::string_view line = rest.substr(0, nl);
            if (auto route = route_of_line(line)) {
                // A controller that was not scanned, such as one from a package, is not in the
                // lookup and keeps the name written in the route file.
                if (route->controller)
                    if (auto it = lookup.find(*route->controller); it != lookup.end()) route->controller = it->second;
                route->source = location(rel, number);
                routes.push_back(std::move(*route));
            }
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
        // Checked once per file and after its routes were added, so a list of exactly the cap is
        // not marked as truncated; the flag means that routes really were dropped.
        if (routes.size() > kLaravelListCap) {
            routes.resize(kLaravelListCap);
            truncated = true;
            break;
        }
    }
    return routes;
}

// Call after scan_routes, and once per controller list: it appends, so a second call would enter
// the routes again.
void link_controller_routes(std::vector<LaravelController>& controllers, const std::vector<LaravelRoute>& routes) {
    if (routes.empty()) return;
    // The routes of each controller method, in list order, so an action looks only at its own.
    std::map<std::string_view, std::vector<const LaravelRoute*>> by_method;
    // Keys and pointers refer into routes, which must not be changed or destroyed while the map is
    // in use. Routes without a controller or method are left out, which is why the dereference
    // further down needs no check.
    for (const LaravelRoute& r : routes)
        if (r.controller && r.controller_method) by_method[*r.controller_method].push_back(&r);
    for (LaravelController& c : controllers) {
        for (LaravelControllerAction& action : c.actions) {
            auto candidates = by_method.find(action.name);
            if (candidates == by_method.end()) continue;
            for (const LaravelRoute* r : candidates->second) {
                const std::string& named = *r->controller;
                // fqcn is optional and an empty one equals no string, so a controller without a
                // namespace is compared by its short name only.
                if (named != c.name && named != c.fqcn && !named.ends_with(c.name)) continue;
                if (r->name) action.route_names.push_back(*r->name);
                action.route_uris.push_back(r->uri);
            }
        }
    }
}

std::vector<LaravelModel> scan_models(const ScanRoots& roots, bool& truncated) {
    // Looks for the relation call at most 700 characters after the opening brace. The opening
    // bracket must follow the relation name, so belongsToMany( is not taken for belongsTo.
    static const std::string relation =
        R"((?s)public\s+function\s+([A-Za-z_][A-Za-z0-9_]*)\s*\([^)]*\)\s*\{.{0,700}?\$this->(hasOne|hasMany|belongsTo|belongsToMany|morphOne|morphMany|morphTo|morphToMany)\s*\(([^)]*)\))";
    auto models = scan_php_folder<LaravelModel>(
        roots.repo_root, roots.laravel_root / "app" / "Models", truncated,
        [&](const fs::path& file, std::string_view text) -> std::optional<LaravelModel> {
            auto name = php_class_name(text);
            if (!name) return std::nullopt;
            LaravelModel m;
            m.name = *name;
            m.namespace_ = php_namespace(text);
            m.fqcn = qualified(m.namespace_, m.name);
            m.rel_path = rel_display_path(roots.repo_root, file);
            m.table = php_string_property(text, "table");
            m.fillable = php_array_property(text, "fillable");
            m.guarded = php_array_property(text, "guarded");
            m.casts = php_array_property(text, "casts");
            pattern(relation).for_each_groups(text, [&](const regex::Groups& c) {
                std::string method(*regex::group_text(text, c, 1));
                // From hasMany(Post::class, 'author_id') this takes "Post". The name is kept as
                // written in the file and is not completed with a namespace.
                auto related = first_group(R"(([A-Za-z_][A-Za-z0-9_\\]*)::class)", *regex::group_text(text, c, 3));
                m.relations.push_back({method, std::string(*regex::group_text(text, c, 2)), std::move(related),
                                       location(m.rel_path, line_at(text, c[0]->begin), method)});
            });
            return m;
        });
    std::stable_sort(models.begin(), models.end(),
                     [](const LaravelModel& a, const LaravelModel& b) { return a.name < b.name; });
    return models;
}

std::vector<LaravelMigration> scan_migrations(const ScanRoots& roots, bool& truncated) {
    static const std::string create = R"(Schema::create\s*\(\s*['"]([^'"]+)['"])";
    static const std::string change = R"(Schema::table\s*\(\s*['"]([^'"]+)['"])";
    auto migrations = scan_php_folder<LaravelMigration>(
        roots.repo_root, roots.laravel_root / "database" / "migrations", truncated,
        [&](const fs::path& file, std::string_view text) -> std::optional<LaravelMigration> {
            LaravelMigration m;
            m.rel_path = rel_display_path(roots.repo_root, file);
            m.class_name = php_class_name(text);
            const std::string name = file.filename().string();
            // Seventeen characters is the length of a prefix such as 2024_01_15_123456. The name
            // 2024_01_15_123456_create_users_table.php gives that prefix; a name with a letter
            // among its first 17 characters gives no timestamp.
            if (name.size() >= 17 && utf8::is_valid(name) &&
                std::all_of(name.begin(), name.begin() + 17, [](char c) { return (c >= '0' && c <= '9') || c == '_'; }))
                m.timestamp = name.substr(0, 17);
            m.table = first_group(create, text);
            // Must be set before the next line, which may fill table from a Schema::table call;
            // after that, the table alone no longer shows whether it was created.
            m.creates_table = m.table.has_value();
            if (!m.table) m.table = first_group(change, text);
            // Records which calls occur anywhere in the file, in the order of this list and not of
            // the text. A migration that creates a table and drops it in its down method gives
            // ["create", "dropIfExists"].
            for (const char* word : {"create", "table", "dropIfExists", "rename"})
                if (text.find(std::string("Schema::") + word) != std::string_view::npos) m.operations.push_back(word);
            m.source = location(m.rel_path, 1);
            return m;
        });
    // The files came in component order, which differs from text order: as paths a/b.php precedes
    // a-b.php, but as text a-b.php comes first, since "-" sorts before "/".
    std::stable_sort(migrations.begin(), migrations.end(),
                     [](const LaravelMigration& a, const LaravelMigration& b) { return a.rel_path < b.rel_path; });
    return migrations;
}

std::vector<BladeTemplate> scan_blade_templates(const ScanRoots& roots, bool& truncated) {
    std::vector<BladeTemplate> templates;
    const fs::path views = roots.laravel_root / "resources" / "views";
    if (!is_folder(views)) return templates;
    // An exception is kept here and not thrown through the walker: the callback stores it and
    // stops the walk, and it is thrown again once walk_tree has returned.
    std::exception_ptr failure;
    walk::walk_tree(
        views.string(), {},
        [&](const walk::Entry& e) {
            walk::Visit visit = keep_scan_entry(e);
            if (visit != walk::Visit::Continue || e.kind != walk::Kind::File) return visit;
            if (e.name.size() < 10 || !e.name.ends_with(".blade.php") || !utf8::is_valid(e.name)) return visit;
            // The cap applies in the order of the walk, before the sort, so the templates kept are
            // the first ones met and not the first by name.
            if (templates.size() >= kLaravelListCap) {
                truncated = true;
                return walk::Visit::Stop;
            }
            try {
                const fs::path file(e.path);
                auto text = read_text_file(roots.repo_root, file);
                if (!text) return visit;
                BladeTemplate t;
                t.rel_path = rel_display_path(roots.repo_root, file);
                // Relative to the views folder, unlike rel_path. admin/users/index.blade.php loses
                // its suffix of 10 characters and then has its slashes turned into dots:
                // "admin.users.index".
                std::string name = rel_display_path(views, file);
                while (name.ends_with(".blade.php")) name.resize(name.size() - 10);
                std::replace(name.begin(), name.end(), '/', '.');
                t.name = std::move(name);
                auto extends = blade_directive_args(*text, "extends");
                if (!extends.empty()) t.extends = extends.front();
                t.sections = blade_directive_args(*text, "section");
                t.stacks = blade_directive_args(*text, "push");
                t.includes = blade_directive_args(*text, "include");
                t.components = sorted_unique(every_group(R"(<x-([A-Za-z0-9_.:-]+))", *text));
                t.yields = blade_directive_args(*text, "yield");
                t.line_count = static_cast<std::uint32_t>(std::count(text->begin(), text->end(), '\n'));
                // Counts a last line that has no line break: "a\nb" and "a\nb\n" both give 2, and
                // an empty file gives 0.
                if (!text->empty() && text->back() != '\n') ++t.line_count;
                templates.push_back(std::move(t));
                return visit;
            } catch (...) {
                failure = std::current_exception();
                return walk::Visit::Stop;
            }
        },
        [](const walk::Failure&) { return walk::Visit::Continue; });
    if (failure) std::rethrow_exception(failure);
    std::stable_sort(templates.begin(), templates.end(),
                     [](const BladeTemplate& a, const BladeTemplate& b) { return a.name < b.name; });
    return templates;
}

// The suggestions go in first. They count towards the cap, and for equal names the first entry
// survives in finish_artisan_commands, so a suggestion stands before a project command of the same
// name.
std::vector<ArtisanCommand> scan_artisan_commands(const ScanRoots& roots, bool& truncated) {
    std::vector<ArtisanCommand> commands = suggested_artisan_commands();
    const fs::path folder = roots.laravel_root / "app" / "Console" / "Commands";
    if (is_folder(folder)) {
        for (const fs::path& file : list_php_files(folder)) {
            if (commands.size() >= kLaravelListCap) {
                truncated = true;
                break;
            }
            auto text = read_text_file(roots.repo_root, file);
            if (!text) continue;
            auto signature = php_string_property(*text, "signature");
            // A command class that does not set $signature to a quoted string is left out, since
            // its name is read from there.
            if (!signature) continue;
            std::string_view word = *signature;
            word = utf8::trim_white_space(word);
            std::size_t end = 0;
            while (end < word.size() && utf8::white_space_at(word, end) == 0) ++end;
            // The name is the first word, cut at a brace: "mail:send {user}" and "mail:send{user}"
            // both give "mail:send". A signature that starts with a brace has no name and is
            // skipped.
            word = word.substr(0, end);
            word = utf8::trim_white_space(word.substr(0, word.find('{')));
            if (word.empty()) continue;
            ArtisanCommand c;
            c.name = std::string(word);
            c.signature = signature;
            c.description = php_string_property(*text, "description");
            c.class_name = php_class_name(*text);
            if (c.class_name) c.fqcn = qualified(php_namespace(*text), *c.class_name);
            c.rel_path = rel_display_path(roots.repo_root, file);
            c.arguments = parse_signature_parameters(*signature, SignatureParts::Arguments);
            c.options = parse_signature_parameters(*signature, SignatureParts::Options);
            std::uint32_t line = 1;
            std::string_view rest = *text;
            // Finds the first line that mentions $signature. The property was matched above, so
            // such a line exists and the starting value of 1 is replaced.
            for (std::uint32_t n = 1;; ++n) {
                const std::size_t nl = rest.find('\n');
                if (rest.substr(0, nl).find("$signature") != std::string_view::npos) {
                    line = n;
                    break;
                }
                if (nl == std::string_view::npos) break;
                rest.remove_prefix(nl + 1);
            }
            c.source = location(*c.rel_path, line);
            commands.push_back(std::move(c));
        }
    }
    finish_artisan_commands(commands);
    return commands;
}

std::vector<ArtisanCommand> suggested_artisan_commands() {
    static const std::pair<const char*, const char*> table[] = {
        {"about", "Show Laravel application summary"},
        {"list", "List Artisan commands"},
        {"route:list", "List registered routes"},
        {"migrate:status", "Show migration status"},
        {"test", "Run Laravel tests"},
    };
    std::vector<ArtisanCommand> out;
    for (const auto& [name, description] : table) {
        ArtisanCommand c;
        c.name = name;
        // The name doubles as the signature, as these entries list no parameters. Class, path and
        // source stay unset.
        c.signature = name;
        c.description = description;
        out.push_back(std::move(c));
    }
    return out;
}

// Sorts by name and then drops repeats; the sort has to come first because std::unique compares
// neighbours only. Being stable, it leaves the earliest of several equal names in front, and that
// is the one kept.
void finish_artisan_commands(std::vector<ArtisanCommand>& commands) {
    std::stable_sort(commands.begin(), commands.end(),
                     [](const ArtisanCommand& a, const ArtisanCommand& b) { return a.name < b.name; });
    commands.erase(std::unique(commands.begin(), commands.end(),
                               [](const ArtisanCommand& a, const ArtisanCommand& b) { return a.name == b.name; }),
                   commands.end());
}

}  // namespace qm::php
