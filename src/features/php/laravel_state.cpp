/*
 * Gathers the state of a PHP repository: trust, composer data, namespace map, Laravel view and
 * toolchain. php_laravel_state drives the rest; scan_laravel_project decides whether there is a
 * Laravel application, then fills the lists from the text index, or from the separate scanners
 * when the index fails. Both ways write the same LaravelProject and share one `truncated` flag,
 * handed down by reference. Index paths are relative to the Laravel folder and are turned into
 * repository paths on the way.
 */
#include "features/php/laravel_state.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/platform/files.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/walk.hpp"
#include "features/ide/path_gate.hpp"
#include "features/php/composer.hpp"
#include "features/php/laravel_index/laravel_index.hpp"
#include "features/php/scanners.hpp"
#include "features/php/toolchain.hpp"

namespace qm::php {
namespace fs = std::filesystem;

namespace {

// stat follows links, so a link to a folder counts as a folder; a missing path or a failed call
// gives false.
bool stat_is(const fs::path& path, bool dir) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (dir ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

// One sign is enough: the artisan file, a dependency on the framework, or a package name
// containing "laravel", such as demo/laravel-shop.
bool is_laravel(const fs::path& laravel_root, const ComposerProject& composer) {
    return stat_is(laravel_root / "artisan", false) || composer.require.contains("laravel/framework") ||
           composer.require_dev.contains("laravel/framework") ||
           (composer.package_name && composer.package_name->find("laravel") != std::string::npos);
}

// The PHP files of routes/ and of its direct subfolders, repository-relative, in byte order.
std::vector<std::string> list_route_files(const fs::path& root, const fs::path& laravel_root) {
    std::vector<std::string> out;
    const fs::path routes = laravel_root / "routes";
    if (!stat_is(routes, true)) return out;
    walk::walk_tree(
        routes.string(), {.max_depth = 2},
        [&](const walk::Entry& e) {
            walk::Visit visit = keep_scan_entry(e);
            // The extension test is case-sensitive, and dot > 0 leaves out a file named just
            // ".php".
            const std::size_t dot = e.name.rfind('.');
            if (visit == walk::Visit::Continue && e.kind == walk::Kind::File && dot != std::string_view::npos && dot > 0 &&
                e.name.substr(dot + 1) == "php")
                out.push_back(rel_display_path(root, e.path));
            return visit;
        },
        [](const walk::Failure&) { return walk::Visit::Continue; });
    std::stable_sort(out.begin(), out.end());
    return out;
}

// The namespace of a fully qualified name: what stands before its last "\"; none without one.
std::optional<std::string> namespace_of(const std::string& fqcn) {
    const std::size_t slash = fqcn.rfind('\\');
    if (slash == std::string::npos) return std::nullopt;
    return fqcn.substr(0, slash);
}

// Holds references, so both paths must outlive it. With the Laravel folder at backend, rel turns
// routes/web.php into backend/routes/web.php.
struct Roots {
    const fs::path& repo;
    const fs::path& laravel;

    std::string rel(const std::string& index_rel) const { return rel_display_path(repo, laravel / index_rel); }
    PhpSourceLocation at(const std::string& index_rel, std::uint32_t line,
                         std::optional<std::string> symbol = std::nullopt) const {
        return {rel(index_rel), line, 1, std::move(symbol)};
    }
};

template <class From, class To, class F>
void take_capped(const std::vector<From>& from, std::vector<To>& to, F convert) {
    // The cap limits what is taken from `from`, not the size of `to`, which may already hold
    // entries, as artisan_commands does.
    const std::size_t n = std::min(from.size(), kLaravelListCap);
    to.reserve(n);
    for (std::size_t i = 0; i < n; ++i) to.push_back(convert(from[i]));
}

void lists_from_index(const LaravelIndex& index, const Roots& at, LaravelProject& view, bool& truncated) {
    take_capped(index.routes, view.routes, [&](const LaravelIndexRoute& r) {
        LaravelRoute route;
        route.methods = r.methods;
        route.uri = r.uri.value_or("");
        route.name = r.name;
        // The controller stands in for a missing action; a route with neither is shown as
        // "closure".
        route.action = r.action ? *r.action : r.controller ? *r.controller : "closure";
        route.controller = r.controller;
        route.controller_method = r.controller_method;
        route.middleware = r.middleware;
        route.source = at.at(r.rel_path, r.line);
        return route;
    });
    // The flag is only raised here, so a true set earlier stays. A list filled to the cap counts
    // as cut off.
    if (view.routes.size() == kLaravelListCap) truncated = true;

    take_capped(index.controllers, view.controllers, [&](const LaravelIndexController& c) {
        LaravelController controller{c.name, c.fqcn, at.rel(c.rel_path), namespace_of(c.fqcn), {}};
        for (const LaravelIndexMethod& m : c.methods)
            controller.actions.push_back({m.name, {}, {}, at.at(m.rel_path, m.line, m.name)});
        return controller;
    });
    // Needs both lists filled, so it cannot move above either of them.
    link_controller_routes(view.controllers, view.routes);

    take_capped(index.models, view.models, [&](const LaravelIndexModel& m) {
        LaravelModel model;
        model.name = m.name;
        model.fqcn = m.fqcn;
        model.rel_path = at.rel(m.rel_path);
        model.namespace_ = namespace_of(m.fqcn);
        model.table = m.table.value_or(m.derived_table);
        return model;
    });

    take_capped(index.migrations, view.migrations, [&](const LaravelIndexMigration& m) {
        LaravelMigration migration;
        migration.rel_path = at.rel(m.rel_path);
        migration.class_name = m.class_name;
        // Takes 17 bytes, the width of a YYYY_MM_DD_HHMMSS prefix (4+1+2+1+2+1+6), only where the
        // cut falls between characters. A byte with top bits 10 continues a UTF-8 character: with
        // é (C3 A9) at bytes 16 and 17, A9 & C0 is 80 and no timestamp is set. A name of exactly
        // 17 bytes has no byte 17 to test.
        if (m.name.size() > 16 && (m.name.size() == 17 || (static_cast<unsigned char>(m.name[17]) & 0xC0) != 0x80))
            migration.timestamp = m.name.substr(0, 17);
        // A migration touching several tables is shown under the first, while one "create"
        // anywhere among its operations sets creates_table.
        if (!m.operations.empty()) migration.table = m.operations.front().table;
        for (const LaravelIndexOperation& op : m.operations) {
            migration.operations.push_back(op.kind);
            if (op.kind == "create") migration.creates_table = true;
        }
        migration.source = at.at(m.rel_path, m.line);
        return migration;
    });

    take_capped(index.templates, view.blade_templates, [&](const LaravelIndexTemplate& t) {
        BladeTemplate blade;
        blade.rel_path = at.rel(t.rel_path);
        blade.name = t.name;
        return blade;
    });

    // Must come before take_capped, which appends: assigned later, it would wipe out the project's
    // own commands. finish_artisan_commands then gets the combined list.
    view.artisan_commands = suggested_artisan_commands();
    take_capped(index.commands, view.artisan_commands, [&](const LaravelIndexCommand& c) {
        ArtisanCommand command;
        command.signature = c.signature;
        command.name = c.class_name;
        if (c.signature) {
            // The signature's first word becomes the name: "mail:send {user}" gives mail:send. A
            // blank signature leaves `end` at 0 and keeps the class name.
            std::string_view sig = utf8::trim_white_space(*c.signature);
            std::size_t end = 0;
            while (end < sig.size() && utf8::white_space_at(sig, end) == 0) ++end;
            if (end > 0) command.name = std::string(sig.substr(0, end));
            command.arguments = parse_signature_parameters(*c.signature, SignatureParts::Arguments);
            command.options = parse_signature_parameters(*c.signature, SignatureParts::Options);
        }
        command.description = c.description;
        command.fqcn = c.fqcn;
        command.class_name = c.class_name;
        command.rel_path = at.rel(c.rel_path);
        command.source = at.at(c.rel_path, c.line);
        return command;
    });
    finish_artisan_commands(view.artisan_commands);
}

void lists_from_scanners(const Roots& at, LaravelProject& view, bool& truncated) {
    const ScanRoots roots{at.repo, at.laravel};
    // Controllers come first because the route scan is given a lookup built from them. It also
    // reads view.route_files, which the caller must have filled.
    view.controllers = scan_controllers(roots, truncated);
    view.routes = scan_routes(at.repo, view.route_files, controller_lookup(view.controllers), truncated);
    link_controller_routes(view.controllers, view.routes);
    view.models = scan_models(roots, truncated);
    view.migrations = scan_migrations(roots, truncated);
    view.blade_templates = scan_blade_templates(roots, truncated);
    view.artisan_commands = scan_artisan_commands(roots, truncated);
}

}  // namespace

std::optional<std::string> read_env_value(const fs::path& root, const fs::path& env_file, std::string_view key) {
    // The largest limit lets a file of any size through. A failed read and invalid UTF-8 both give
    // nullopt, the same as a missing key.
    auto bytes = read_beneath(root, env_file, std::numeric_limits<std::uint64_t>::max());
    if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
    std::string_view rest = *bytes;
    for (;;) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        line = utf8::trim_white_space(line);
        const std::size_t eq = line.find('=');
        // The first matching line wins, split at its first "=", so A=b=c gives b=c. The key must
        // match whole: "export A=b" is not found under A.
        if (!line.starts_with('#') && eq != std::string_view::npos && utf8::trim_white_space(line.substr(0, eq)) == key) {
            // Double quotes go before single ones, however many there are: "'a'" gives a, while
            // '"a"' keeps its double quotes. A bare A= gives an empty string, not nullopt.
            std::string_view value = utf8::trim_white_space(line.substr(eq + 1));
            while (value.starts_with('"')) value.remove_prefix(1);
            while (value.ends_with('"')) value.remove_suffix(1);
            while (value.starts_with('\'')) value.remove_prefix(1);
            while (value.ends_with('\'')) value.remove_suffix(1);
            return std::string(value);
        }
        // Checked after the line was tried, so a last line without a line break still counts.
        if (nl == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(nl + 1);
    }
}

LaravelProject scan_laravel_project(const fs::path& root, const ComposerProject& composer, std::size_t psr4_count,
                                    bool& truncated) {
    LaravelProject view;
    const fs::path laravel_root = composer_root(root, composer);
    // Returning here leaves the view at its defaults and `truncated` untouched.
    if (!is_laravel(laravel_root, composer)) return view;

    view.route_files = list_route_files(root, laravel_root);
    const Roots at{root, laravel_root};
    // One failure discards the whole index and the scanners fill every list, so results of the two
    // are never mixed.
    if (auto index = laravel_index_scan(laravel_root)) lists_from_index(*index, at, view, truncated);
    else lists_from_scanners(at, view, truncated);

    view.app_name = read_env_value(root, laravel_root / ".env", "APP_NAME");
    view.environment = read_env_value(root, laravel_root / ".env", "APP_ENV");
    if (view.routes.empty()) view.notes.push_back("No Laravel routes were parsed from routes/*.php.");
    if (psr4_count == 0) view.notes.push_back("No PSR-4 namespace map was found in composer.json.");
    view.version = composer.laravel_constraint;
    view.base_path_rel_path = rel_display_path_or_dot(root, laravel_root);
    if (stat_is(laravel_root / "artisan", false)) view.artisan_rel_path = rel_display_path(root, laravel_root / "artisan");
    view.detected = true;
    view.truncated = truncated;
    return view;
}

PhpLaravelState php_laravel_state(std::string_view repo_path) {
    const fs::path root = ide::ide_resolve_repo_root(repo_path);
    PhpLaravelState state;
    state.trusted = php_project_trusted(root);
    state.composer = read_composer_project(root, state.notes);
    for (const auto* section : {&state.composer.autoload.psr_4, &state.composer.autoload_dev.psr_4})
        state.psr4_namespaces.insert(state.psr4_namespaces.end(), section->begin(), section->end());
    std::stable_sort(state.psr4_namespaces.begin(), state.psr4_namespaces.end(),
                     [](const ComposerNamespace& a, const ComposerNamespace& b) {
                         if (a.namespace_ != b.namespace_) return a.namespace_ < b.namespace_;
                         return !a.dev && b.dev;
                     });
    bool truncated = false;
    // Takes the size of the merged namespace list, and must run before the toolchain is built,
    // which needs the artisan path found here.
    state.laravel = scan_laravel_project(root, state.composer, state.psr4_namespaces.size(), truncated);
    state.toolchain = build_php_toolchain(root, state.composer, state.laravel.artisan_rel_path);
    if (!state.composer.detected) state.notes.push_back("No composer.json found in the scan depth.");
    // Trust decides only this note; the scan above runs either way.
    if (state.laravel.detected && !state.trusted)
        state.notes.push_back("Enable IDE project trust before running Artisan, tests, analyzers, or formatters.");
    state.repo_path = ide::path_to_lossy_string(root);
    state.checked_at = time_text::utc_offset_text(std::chrono::system_clock::now());
    state.truncated = truncated;
    return state;
}

}  // namespace qm::php
