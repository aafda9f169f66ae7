/*
 * Holds plain structs for the panel's answer and, beside each, a record_fields overload that binds
 * its JSON keys to its members. A member left out of its overload still compiles but is missing
 * from the output, so the two must change together. Tool records add their own keys to one shared
 * list through tool_record, and PhpToolchain and PhpLaravelState nest the finished records. The
 * scanners build some of these structs with brace lists, so the order of members matters there,
 * apart from the order of keys. PhpToolRun stands outside that tree and describes a single run.
 */
#pragma once
// What the PHP panel is told about a repository: its Composer project, the PHP toolchain and
// tools found for it, its PSR-4 map and, for a Laravel application, the routes, controllers,
// models, migrations, Blade templates and console commands; and the record of one tool or
// Artisan run. Written only, once per call: keys in declaration order, every key always present
// (an absent value as null, an empty list as []).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/ide/diagnostics_records.hpp"

namespace qm::php {

// Serves the PSR-4 and the PSR-0 lists alike. dev and composer_section travel with each entry, so
// entries from both autoload sections can share one list, as in PhpLaravelState::psr4_namespaces,
// and still be told apart.
struct ComposerNamespace {
    std::string namespace_;  // the prefix exactly as written, usually with its trailing "\"
    std::vector<std::string> paths;  // repository-relative; one written with a trailing "/" keeps it
    bool dev = false;
    std::optional<std::string> package_name;
    std::string composer_section;  // "autoload" or "autoload-dev"
};

// The pointer parameter has no name and is never read: its type alone selects the overload, so the
// keys of a record can be asked for without an object of it.
constexpr auto record_fields(const ComposerNamespace*) {
    using namespace records;
    using R = ComposerNamespace;
    // The key is "namespace" while the member carries an underscore, because namespace is a C++
    // keyword. Renaming a member changes nothing for the reader of the JSON; changing the quoted
    // string does.
    return record<R>("ComposerNamespace", req("namespace", &R::namespace_), req("paths", &R::paths),
                     req("dev", &R::dev), opt("package_name", &R::package_name),
                     req("composer_section", &R::composer_section));
}

struct ComposerScript {
    std::string name;
    std::vector<std::string> commands;  // one element for a single command
};

constexpr auto record_fields(const ComposerScript*) {
    using namespace records;
    using R = ComposerScript;
    return record<R>("ComposerScript", req("name", &R::name), req("commands", &R::commands));
}

// Used twice in ComposerProject, once for each autoload section, so the section is known from the
// member that holds it as well as from the entries themselves. classmap, files and
// exclude_from_classmap carry no mark of their section.
struct ComposerAutoload {
    std::vector<ComposerNamespace> psr_4;
    std::vector<ComposerNamespace> psr_0;
    std::vector<std::string> classmap;
    std::vector<std::string> files;
    std::vector<std::string> exclude_from_classmap;
};

constexpr auto record_fields(const ComposerAutoload*) {
    using namespace records;
    using R = ComposerAutoload;
    return record<R>("ComposerAutoload", req("psr_4", &R::psr_4), req("psr_0", &R::psr_0),
                     req("classmap", &R::classmap), req("files", &R::files),
                     req("exclude_from_classmap", &R::exclude_from_classmap));
}

// A default-constructed value stands for a repository without a Composer project. Because detected
// is also true for a manifest that could not be read, an empty package_name does not mean that no
// project was found; test detected for that.
struct ComposerProject {
    bool detected = false;  // a composer.json was located (also when it could not be read)
    // None and "." differ: none says that no root is known, "." that the project sits at the top
    // of the repository.
    std::optional<std::string> root_rel_path;  // "." for the repository root
    std::optional<std::string> composer_json_rel_path;
    std::optional<std::string> composer_lock_rel_path;
    std::optional<std::string> vendor_dir_rel_path;
    bool installed = false;
    std::optional<std::string> package_name;
    std::optional<std::string> project_type;
    std::optional<std::string> description;
    // A default-constructed nlohmann::json is null, which is how an absent license comes out as
    // null without being optional. The open type lets "MIT" and ["MIT", "GPL-2.0"] both pass
    // through unchanged, so a reader has to check the type first.
    nlohmann::json license;  // copied as the manifest has it, of any JSON type; null when absent
    std::optional<std::string> php_constraint;
    std::optional<std::string> laravel_constraint;
    // Package name to version constraint, for example "laravel/framework" to "^11.0". std::map
    // sorts by key, so packages are written in alphabetical order and the order of the manifest is
    // lost.
    std::map<std::string, std::string> require;
    std::map<std::string, std::string> require_dev;
    // One command as a JSON string, several as a list of strings, as the manifest wrote them.
    std::map<std::string, nlohmann::json> scripts;
    // The same scripts in one fixed shape. A manifest line "test": "pest" gives scripts["test"] as
    // the string "pest" but here the commands list ["pest"], so a reader of this list needs no
    // test for string or list.
    std::vector<ComposerScript> script_entries;
    ComposerAutoload autoload;
    ComposerAutoload autoload_dev;
    std::vector<std::string> warnings;
};

constexpr auto record_fields(const ComposerProject*) {
    using namespace records;
    using R = ComposerProject;
    // opt goes with the std::optional members and req with the rest. license is req although it
    // may be null, since its own type already has a null value.
    return record<R>(
        "ComposerProject", req("detected", &R::detected), opt("root_rel_path", &R::root_rel_path),
        opt("composer_json_rel_path", &R::composer_json_rel_path),
        opt("composer_lock_rel_path", &R::composer_lock_rel_path), opt("vendor_dir_rel_path", &R::vendor_dir_rel_path),
        req("installed", &R::installed), opt("package_name", &R::package_name), opt("project_type", &R::project_type),
        opt("description", &R::description), req("license", &R::license), opt("php_constraint", &R::php_constraint),
        opt("laravel_constraint", &R::laravel_constraint), req("require", &R::require),
        req("require_dev", &R::require_dev), req("scripts", &R::scripts), req("script_entries", &R::script_entries),
        req("autoload", &R::autoload), req("autoload_dev", &R::autoload_dev), req("warnings", &R::warnings));
}

// The part every tool record shares; each tool record writes these keys first, then its own.
struct PhpToolDescriptor {
    std::string id;
    std::string label;
    std::string kind;  // "runtime", "package_manager", "framework", "static_analysis", "formatter", "test_runner"
    // Kept apart from the optional slots of PhpToolchain: an empty slot means there is no record
    // at all, while a record with available false still carries its label, notes and the rest.
    bool available = false;
    std::optional<std::string> version;
    // Holds one argument per element. Do not rebuild it by splitting display_command: with ["php",
    // "my file.php"] a split at spaces would give three parts and lose the border between the
    // arguments.
    std::vector<std::string> command;  // program first; never given to a shell
    std::string display_command;
    std::string source;  // "PATH", "vendor_bin", "config", "composer.json" or "artisan"
    std::optional<std::string> package_name;
    std::optional<std::string> config_rel_path;
    std::optional<std::string> cwd_rel_path;
    bool requires_trust = false;
    std::vector<std::string> notes;
};

// Returns a bare tuple and not a record, so that tool_record can put these entries in front of
// others. A key added here appears in all the tool records at once, ahead of their own keys. The
// member pointers belong to the base, and C++ lets them be applied to a derived tool as well.
constexpr auto descriptor_fields() {
    using namespace records;
    using R = PhpToolDescriptor;
    return std::tuple(req("id", &R::id), req("label", &R::label), req("kind", &R::kind),
                      req("available", &R::available), opt("version", &R::version), req("command", &R::command),
                      req("display_command", &R::display_command), req("source", &R::source),
                      opt("package_name", &R::package_name), opt("config_rel_path", &R::config_rel_path),
                      opt("cwd_rel_path", &R::cwd_rel_path), req("requires_trust", &R::requires_trust),
                      req("notes", &R::notes));
}

// A tool record as one flat object: the descriptor's keys, then `own`.
template <class R, class... F>
constexpr auto tool_record(std::string_view name, F... own) {
    // std::apply unpacks the tuple into separate arguments, because record takes its fields as a
    // parameter list. Shared fields stand before own, which is what fixes the order of the keys.
    return std::apply([&](auto... shared) { return records::record<R>(name, shared..., own...); },
                      descriptor_fields());
}

// A pointer to a derived tool converts to this parameter type too. A new derived tool without an
// overload of its own would therefore still compile, pick this one and lose its extra keys, so
// give each derived struct its own overload.
constexpr auto record_fields(const PhpToolDescriptor*) {
    return tool_record<PhpToolDescriptor>("PhpToolDescriptor");
}

// Inherits the descriptor's members and adds what only the PHP binary has. The same pattern of
// base, extra members and tool_record is repeated by the tool structs below.
struct PhpRuntimeTool : PhpToolDescriptor {
    std::optional<std::string> binary_path;
    std::optional<std::string> ini_path;
    std::vector<std::string> extensions;
};

constexpr auto record_fields(const PhpRuntimeTool*) {
    using namespace records;
    using R = PhpRuntimeTool;
    return tool_record<R>("PhpRuntimeTool", opt("binary_path", &R::binary_path), opt("ini_path", &R::ini_path),
                          req("extensions", &R::extensions));
}

struct ComposerTool : PhpToolDescriptor {
    std::optional<std::string> global_config_path;
    std::optional<std::string> cache_dir_path;
};

constexpr auto record_fields(const ComposerTool*) {
    using namespace records;
    using R = ComposerTool;
    return tool_record<R>("ComposerTool", opt("global_config_path", &R::global_config_path),
                          opt("cache_dir_path", &R::cache_dir_path));
}

struct ArtisanTool : PhpToolDescriptor {
    std::optional<std::string> artisan_rel_path;
};

constexpr auto record_fields(const ArtisanTool*) {
    using namespace records;
    using R = ArtisanTool;
    return tool_record<R>("ArtisanTool", opt("artisan_rel_path", &R::artisan_rel_path));
}

// One type for both phpstan and psalm in PhpToolchain; the inherited id tells them apart.
struct PhpAnalyzerTool : PhpToolDescriptor {
    std::optional<std::string> baseline_rel_path;
    // Text and not a number, since PHPStan accepts the word "max" as well as digits.
    std::optional<std::string> level;
    std::vector<std::string> default_args;
};

constexpr auto record_fields(const PhpAnalyzerTool*) {
    using namespace records;
    using R = PhpAnalyzerTool;
    return tool_record<R>("PhpAnalyzerTool", opt("baseline_rel_path", &R::baseline_rel_path),
                          opt("level", &R::level), req("default_args", &R::default_args));
}

// Two argument lists, because a formatter can either report or rewrite. They must not be mixed up:
// the fix arguments are the ones that change files.
struct PhpFormatterTool : PhpToolDescriptor {
    std::vector<std::string> dry_run_args;
    std::vector<std::string> fix_args;
};

constexpr auto record_fields(const PhpFormatterTool*) {
    using namespace records;
    using R = PhpFormatterTool;
    return tool_record<R>("PhpFormatterTool", req("dry_run_args", &R::dry_run_args), req("fix_args", &R::fix_args));
}

// Shared by phpunit and pest. An empty test_paths is written as [], so a reader cannot tell from
// it whether paths were looked for.
struct PhpTestRunnerTool : PhpToolDescriptor {
    std::vector<std::string> test_paths;
    std::vector<std::string> default_args;
};

constexpr auto record_fields(const PhpTestRunnerTool*) {
    using namespace records;
    using R = PhpTestRunnerTool;
    return tool_record<R>("PhpTestRunnerTool", req("test_paths", &R::test_paths),
                          req("default_args", &R::default_args));
}

// Describes a tool twice: in full in its typed slot and in short form in tools. Code that fills or
// clears a slot has to keep the list in step, because nothing here ties the two together.
struct PhpToolchain {
    std::optional<PhpRuntimeTool> php;
    std::optional<ComposerTool> composer;
    std::optional<ArtisanTool> artisan;  // only for a Laravel application with an artisan file
    std::optional<PhpAnalyzerTool> phpstan;
    std::optional<PhpAnalyzerTool> psalm;
    std::optional<PhpFormatterTool> pint;
    std::optional<PhpFormatterTool> php_cs_fixer;
    std::optional<PhpTestRunnerTool> phpunit;
    std::optional<PhpTestRunnerTool> pest;
    // Copying a derived tool into this vector keeps only its PhpToolDescriptor part. A PHPStan
    // entry, for instance, has its id, command and notes here, but its level can be read from the
    // phpstan slot alone.
    std::vector<PhpToolDescriptor> tools;  // the descriptors of those present, in this order
};

constexpr auto record_fields(const PhpToolchain*) {
    using namespace records;
    using R = PhpToolchain;
    return record<R>("PhpToolchain", opt("php", &R::php), opt("composer", &R::composer), opt("artisan", &R::artisan),
                     opt("phpstan", &R::phpstan), opt("psalm", &R::psalm), opt("pint", &R::pint),
                     opt("php_cs_fixer", &R::php_cs_fixer), opt("phpunit", &R::phpunit), opt("pest", &R::pest),
                     req("tools", &R::tools));
}

// The scanners fill this by position as path, line, column, symbol. line and column have the same
// type, so swapping the two members would still compile and silently exchange their values.
struct PhpSourceLocation {
    std::string rel_path;
    // Optional along with the column, so that a location can name a file without pointing into it.
    std::optional<std::uint32_t> line;    // 1-based
    std::optional<std::uint32_t> column;  // 1-based, in characters
    std::optional<std::string> symbol;
};

constexpr auto record_fields(const PhpSourceLocation*) {
    using namespace records;
    using R = PhpSourceLocation;
    return record<R>("PhpSourceLocation", req("rel_path", &R::rel_path), opt("line", &R::line),
                     opt("column", &R::column), opt("symbol", &R::symbol));
}

// One route declaration, which may answer several verbs. A route whose handler is not a class and
// method pair has neither controller nor controller_method, and link_controller_routes then leaves
// it out.
struct LaravelRoute {
    std::vector<std::string> methods;  // upper case
    std::string uri;                   // empty when none was found
    std::optional<std::string> name;
    std::string action;  // as written, or "closure"
    // As the route file names it until a lookup replaces it: scan_routes turns "UserController"
    // into its qualified name if that controller was scanned, and otherwise keeps the text.
    std::optional<std::string> controller;
    std::optional<std::string> controller_method;
    std::vector<std::string> middleware;
    std::optional<std::string> domain;
    std::optional<PhpSourceLocation> source;
};

constexpr auto record_fields(const LaravelRoute*) {
    using namespace records;
    using R = LaravelRoute;
    return record<R>("LaravelRoute", req("methods", &R::methods), req("uri", &R::uri), opt("name", &R::name),
                     req("action", &R::action), opt("controller", &R::controller),
                     opt("controller_method", &R::controller_method), req("middleware", &R::middleware),
                     opt("domain", &R::domain), opt("source", &R::source));
}

// A controller's method together with the routes that reach it. Both lists start empty and are
// filled by link_controller_routes once the routes are known.
struct LaravelControllerAction {
    std::string name;
    // Not parallel to route_uris: a route without a name adds a URI only. Two routes of which one
    // is named give one name and two URIs, so never pair the lists by index.
    std::vector<std::string> route_names;
    std::vector<std::string> route_uris;
    std::optional<PhpSourceLocation> source;
};

constexpr auto record_fields(const LaravelControllerAction*) {
    using namespace records;
    using R = LaravelControllerAction;
    return record<R>("LaravelControllerAction", req("name", &R::name), req("route_names", &R::route_names),
                     req("route_uris", &R::route_uris), opt("source", &R::source));
}

// fqcn and namespace_ are absent together for a class outside a namespace when the scanners build
// the record; name and rel_path are then what identifies it.
struct LaravelController {
    std::string name;
    std::optional<std::string> fqcn;
    std::string rel_path;
    std::optional<std::string> namespace_;  // without a trailing "\"
    std::vector<LaravelControllerAction> actions;
};

constexpr auto record_fields(const LaravelController*) {
    using namespace records;
    using R = LaravelController;
    return record<R>("LaravelController", req("name", &R::name), opt("fqcn", &R::fqcn), req("rel_path", &R::rel_path),
                     opt("namespace", &R::namespace_), req("actions", &R::actions));
}

// Built by position in scan_models. name and kind are both strings, so exchanging those members
// would compile and put the relation type where the method name belongs.
struct LaravelModelRelation {
    std::string name;
    std::string kind;  // the relation call as written, such as "hasMany"
    // None when the call names no class, as with morphTo(), whose target is known only at run
    // time.
    std::optional<std::string> related_model;
    std::optional<PhpSourceLocation> source;
};

constexpr auto record_fields(const LaravelModelRelation*) {
    using namespace records;
    using R = LaravelModelRelation;
    return record<R>("LaravelModelRelation", req("name", &R::name), req("kind", &R::kind),
                     opt("related_model", &R::related_model), opt("source", &R::source));
}

struct LaravelModel {
    std::string name;
    std::optional<std::string> fqcn;
    std::string rel_path;
    std::optional<std::string> namespace_;
    std::optional<std::string> table;
    std::vector<std::string> fillable;
    std::vector<std::string> guarded;
    std::vector<std::string> casts;
    std::vector<LaravelModelRelation> relations;
};

constexpr auto record_fields(const LaravelModel*) {
    using namespace records;
    using R = LaravelModel;
    return record<R>("LaravelModel", req("name", &R::name), opt("fqcn", &R::fqcn), req("rel_path", &R::rel_path),
                     opt("namespace", &R::namespace_), opt("table", &R::table), req("fillable", &R::fillable),
                     req("guarded", &R::guarded), req("casts", &R::casts), req("relations", &R::relations));
}

// table can be set while creates_table is false: the migration then changes an existing table.
// With no table the flag stays false.
struct LaravelMigration {
    std::string rel_path;
    std::optional<std::string> class_name;
    std::optional<std::string> timestamp;
    std::optional<std::string> table;
    // Tells creation from change, which table alone cannot show because both cases fill it.
    bool creates_table = false;
    std::vector<std::string> operations;
    std::optional<PhpSourceLocation> source;
};

constexpr auto record_fields(const LaravelMigration*) {
    using namespace records;
    using R = LaravelMigration;
    return record<R>("LaravelMigration", req("rel_path", &R::rel_path), opt("class_name", &R::class_name),
                     opt("timestamp", &R::timestamp), opt("table", &R::table), req("creates_table", &R::creates_table),
                     req("operations", &R::operations), opt("source", &R::source));
}

// The name is what Blade directives refer to, so extends and includes of one template can be
// matched against the name of another; rel_path locates the file itself.
struct BladeTemplate {
    std::string rel_path;
    std::string name;  // the dotted view name
    std::optional<std::string> extends;
    std::vector<std::string> sections;
    std::vector<std::string> stacks;
    std::vector<std::string> includes;
    std::vector<std::string> components;
    std::vector<std::string> yields;
    std::uint32_t line_count = 0;
};

constexpr auto record_fields(const BladeTemplate*) {
    using namespace records;
    using R = BladeTemplate;
    return record<R>("BladeTemplate", req("rel_path", &R::rel_path), req("name", &R::name),
                     opt("extends", &R::extends), req("sections", &R::sections), req("stacks", &R::stacks),
                     req("includes", &R::includes), req("components", &R::components), req("yields", &R::yields),
                     req("line_count", &R::line_count));
}

// One shape for arguments and options; which of them it is follows from the ArtisanCommand list
// that holds it, not from a member here.
struct ArtisanParameter {
    std::string name;
    std::optional<std::string> description;
    bool required = false;
    // Empty text and none differ. The signature parser gives "" for {--queue=}, which takes a
    // value but states no default, and none for {--queue}, which is a plain switch.
    std::optional<std::string> default_value;
    bool is_array = false;
};

constexpr auto record_fields(const ArtisanParameter*) {
    using namespace records;
    using R = ArtisanParameter;
    return record<R>("ArtisanParameter", req("name", &R::name), opt("description", &R::description),
                     req("required", &R::required), opt("default_value", &R::default_value),
                     req("is_array", &R::is_array));
}

// Covers commands found in the project and the suggested ones. A suggestion has no class, path or
// source, so those optionals must be checked before a reader offers to open a file.
struct ArtisanCommand {
    std::string name;
    std::optional<std::string> signature;
    std::optional<std::string> description;
    std::optional<std::string> class_name;
    std::optional<std::string> fqcn;
    std::optional<std::string> rel_path;
    bool hidden = false;
    std::vector<ArtisanParameter> arguments;
    std::vector<ArtisanParameter> options;
    std::optional<PhpSourceLocation> source;
};

constexpr auto record_fields(const ArtisanCommand*) {
    using namespace records;
    using R = ArtisanCommand;
    return record<R>("ArtisanCommand", req("name", &R::name), opt("signature", &R::signature),
                     opt("description", &R::description), opt("class_name", &R::class_name), opt("fqcn", &R::fqcn),
                     opt("rel_path", &R::rel_path), req("hidden", &R::hidden), req("arguments", &R::arguments),
                     req("options", &R::options), opt("source", &R::source));
}

// The result of one Laravel scan, all lists together. With detected false the default members
// stand and the lists are written as [].
struct LaravelProject {
    bool detected = false;
    std::optional<std::string> version;
    std::optional<std::string> app_name;
    std::optional<std::string> environment;
    std::optional<std::string> base_path_rel_path;  // "." for the repository root
    std::optional<std::string> artisan_rel_path;
    // Paths from the repository root and not from the Laravel base path: scan_routes appends them
    // to the repository root and also copies them into the source of each route.
    std::vector<std::string> route_files;
    std::vector<LaravelRoute> routes;
    std::vector<LaravelController> controllers;
    std::vector<LaravelModel> models;
    std::vector<LaravelMigration> migrations;
    std::vector<BladeTemplate> blade_templates;
    std::vector<ArtisanCommand> artisan_commands;
    std::vector<std::string> notes;
    // One flag for all the lists. It says that something was cut off, not which list it was, so a
    // list shorter than the cap may still be complete while this is true.
    bool truncated = false;
};

constexpr auto record_fields(const LaravelProject*) {
    using namespace records;
    using R = LaravelProject;
    return record<R>("LaravelProject", req("detected", &R::detected), opt("version", &R::version),
                     opt("app_name", &R::app_name), opt("environment", &R::environment),
                     opt("base_path_rel_path", &R::base_path_rel_path), opt("artisan_rel_path", &R::artisan_rel_path),
                     req("route_files", &R::route_files), req("routes", &R::routes),
                     req("controllers", &R::controllers), req("models", &R::models),
                     req("migrations", &R::migrations), req("blade_templates", &R::blade_templates),
                     req("artisan_commands", &R::artisan_commands), req("notes", &R::notes),
                     req("truncated", &R::truncated));
}

// The top of the tree, nesting the records above by value. Notes and truncation also exist inside
// laravel; the members here speak for the whole answer.
struct PhpLaravelState {
    std::string repo_path;
    std::optional<std::string> checked_at;  // UTC, RFC 3339 with "+00:00"
    bool trusted = false;
    ComposerProject composer;
    PhpToolchain toolchain;
    std::vector<ComposerNamespace> psr4_namespaces;
    LaravelProject laravel;
    std::vector<std::string> notes;
    bool truncated = false;  // always the Laravel view's flag
};

constexpr auto record_fields(const PhpLaravelState*) {
    using namespace records;
    using R = PhpLaravelState;
    return record<R>("PhpLaravelState", req("repo_path", &R::repo_path), opt("checked_at", &R::checked_at),
                     req("trusted", &R::trusted), req("composer", &R::composer), req("toolchain", &R::toolchain),
                     req("psr4_namespaces", &R::psr4_namespaces), req("laravel", &R::laravel),
                     req("notes", &R::notes), req("truncated", &R::truncated));
}

// One tool or Artisan run, as both run commands answer it.
struct PhpToolRun {
    // The outcome has to be read from several members together: exit_code alone does not tell a
    // time limit from another signal, so look at timed_out as well.
    std::string repo_path;
    std::string tool_id;  // "phpstan", ..., "pest", or "artisan"
    std::optional<std::string> rel_path;  // the path the run was limited to, or the artisan file
    std::optional<std::string> artisan_command;
    std::vector<std::string> args;     // the caller's extra arguments (Artisan runs)
    std::vector<std::string> command;  // program first, as started
    std::string display_command;
    std::optional<std::string> cwd_rel_path;
    // Not named stdout, because <cstdio> defines stdout and stderr as macros; the JSON keys below
    // do use the short names.
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;  // none when a signal ended it, the time limit's kill too
    bool timed_out = false;
    std::uint64_t duration_ms = 0;
    // Set per stream, so cut-off error output does not cast doubt on the standard output, and the
    // other way round.
    bool stdout_truncated = false;
    bool stderr_truncated = false;
    std::vector<ide::IdeDiagnostic> diagnostics;
    std::vector<std::string> notes;
};

constexpr auto record_fields(const PhpToolRun*) {
    using namespace records;
    using R = PhpToolRun;
    return record<R>("PhpToolRun", req("repo_path", &R::repo_path), req("tool_id", &R::tool_id),
                     opt("rel_path", &R::rel_path), opt("artisan_command", &R::artisan_command), req("args", &R::args),
                     req("command", &R::command), req("display_command", &R::display_command),
                     opt("cwd_rel_path", &R::cwd_rel_path), req("stdout", &R::stdout_text),
                     req("stderr", &R::stderr_text), opt("exit_code", &R::exit_code), req("timed_out", &R::timed_out),
                     req("duration_ms", &R::duration_ms), req("stdout_truncated", &R::stdout_truncated),
                     req("stderr_truncated", &R::stderr_truncated), req("diagnostics", &R::diagnostics),
                     req("notes", &R::notes));
}

}  // namespace qm::php
