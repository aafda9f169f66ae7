/*
 * Works out which PHP tools a repository can use and the command line that starts them, from one
 * table of six Composer tools plus separate handling for PHP, Composer and Artisan.
 * build_php_toolchain finds the Composer root, wraps it in a Context and hands that down through
 * analyzer, test_runner and installed_descriptor, which end in fill. Apart from the table, the
 * code here keeps no result between calls. Trust appears in the descriptors as a flag, while
 * require_php_trust is the separate gate that throws.
 */
#include "features/php/toolchain.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/tool_runner.hpp"
#include "features/ide/trust.hpp"
#include "features/php/composer.hpp"

namespace qm::php {
namespace fs = std::filesystem;

namespace {

// stat follows symbolic links, so a link in vendor/bin to a real script passes, while a dangling
// link, a folder or a path that cannot be examined gives false.
bool is_regular(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Holds references to the two paths, so both must outlive it; build_php_toolchain passes its
// caller's root and a local declared before the Context.
struct Context {
    const fs::path& root;
    const fs::path& composer_root;
    std::string cwd_rel_path;
};

void fill(PhpToolDescriptor& d, const Context& cx, std::string id, std::string label, std::string kind,
          bool available, std::vector<std::string> command, std::string source, std::optional<std::string> config,
          bool requires_trust, std::vector<std::string> notes) {
    d.id = std::move(id);
    d.label = std::move(label);
    d.kind = std::move(kind);
    d.available = available;
    // The display text is built before the next line moves the command away; in the other order it
    // would be made from a moved-from vector.
    d.display_command = ide::display_command(command);
    d.command = std::move(command);
    d.source = std::move(source);
    d.config_rel_path = std::move(config);
    d.cwd_rel_path = cx.cwd_rel_path;
    d.requires_trust = requires_trust;
    d.notes = std::move(notes);
}

// Tool must derive from PhpToolDescriptor, as fill writes the shared fields through that base. The
// identifier must be in the table, because the lookup result is dereferenced directly; the callers
// here pass literals that are.
template <class Tool>
Tool installed_descriptor(const Context& cx, std::string_view id) {
    const PhpToolSpec& t = *find_php_tool(id);
    std::optional<std::string> config = first_existing_rel_path(cx.root, cx.composer_root, t.configs);
    bool available = true;
    std::string source;
    // The order sets the label: a vendor/bin script wins over a configuration file, and the PATH
    // check here runs when neither exists. `available` starts true and the PATH case alone can
    // clear it, which then adds the install note.
    if (vendor_bin_has_tool(cx.composer_root, t.executable)) source = "vendor_bin";
    else if (config) source = "config";
    else {
        source = "PATH";
        available = find_on_path(t.executable, cx.root).has_value();
    }
    std::vector<std::string> notes;
    if (!available) notes.push_back(fmt::format("Install {} with Composer to enable this tool.", t.package));
    Tool tool;
    fill(tool, cx, t.id, t.label, t.kind, available, php_tool_command(cx.root, cx.composer_root, t.executable),
         std::move(source), std::move(config), true, std::move(notes));
    return tool;
}

PhpAnalyzerTool analyzer(const Context& cx, std::string_view id) {
    auto tool = installed_descriptor<PhpAnalyzerTool>(cx, id);
    tool.baseline_rel_path =
        first_existing_rel_path(cx.root, cx.composer_root, {"phpstan-baseline.neon", "psalm-baseline.xml"});
    tool.default_args = find_php_tool(id)->run_args;
    return tool;
}

PhpTestRunnerTool test_runner(const Context& cx, std::string_view id) {
    auto tool = installed_descriptor<PhpTestRunnerTool>(cx, id);
    for (const char* folder : {"tests", "app"})
        if (is_folder(cx.composer_root / folder))
            tool.test_paths.push_back(rel_display_path(cx.root, cx.composer_root / folder));
    return tool;
}

}  // namespace

const PhpToolSpec* find_php_tool(std::string_view id) {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // pointers; this relies on the vector staying const and on the loop below taking references,
    // not copies. "phpstan" matches, "PHPStan" does not.
    static const std::vector<PhpToolSpec> tools = {
        {"phpstan", "PHPStan", "static_analysis", "phpstan", {"phpstan.neon", "phpstan.neon.dist"}, "phpstan/phpstan",
         {"analyse", "--error-format=json", "--no-progress"}},
        {"psalm", "Psalm", "static_analysis", "psalm", {"psalm.xml", "psalm.xml.dist", "psalm.neon"}, "vimeo/psalm",
         {"--output-format=json", "--no-progress"}},
        {"pint", "Pint", "formatter", "pint", {"pint.json"}, "laravel/pint", {"--test"}},
        {"php_cs_fixer", "PHP CS Fixer", "formatter", "php-cs-fixer", {".php-cs-fixer.php", ".php-cs-fixer.dist.php"},
         "friendsofphp/php-cs-fixer", {"fix", "--dry-run", "--format=json"}},
        {"phpunit", "PHPUnit", "test_runner", "phpunit", {"phpunit.xml", "phpunit.xml.dist"}, "phpunit/phpunit", {}},
        {"pest", "Pest", "test_runner", "pest", {"tests/Pest.php"}, "pestphp/pest", {}},
    };
    for (const PhpToolSpec& t : tools)
        if (t.id == id) return &t;
    return nullptr;
}

bool php_project_trusted(const fs::path& root) {
    try {
        return ide::load_ide_trust_record(root).trusted;
    } catch (const AppError&) {
        return false;
    }
}

void require_php_trust(const fs::path& root, std::string_view action) {
    if (!php_project_trusted(root)) throw AppError::invalid(fmt::format("IDE project trust is required for {}", action));
}

std::optional<std::string> find_on_path(const std::string& name, const fs::path& root) {
    auto found = process::find_program_outside(name, process::search_path(), root);
    if (!found) return std::nullopt;
    return ide::path_to_lossy_string(*found);
}

bool vendor_bin_has_tool(const fs::path& composer_root, const std::string& name) {
    const fs::path bin = composer_root / "vendor" / "bin";
    for (const std::string& candidate : {name, name + ".bat", name + ".cmd"})
        if (is_regular(bin / candidate)) return true;
    return false;
}

std::optional<std::string> first_existing_rel_path(const fs::path& root, const fs::path& composer_root,
                                                   const std::vector<std::string>& candidates) {
    // The first match wins, so phpstan.neon is reported ahead of phpstan.neon.dist when both
    // exist. The file type is not checked here.
    for (const std::string& candidate : candidates) {
        struct stat st {};
        const fs::path joined = composer_root / candidate;
        if (::stat(joined.c_str(), &st) == 0) return rel_display_path(root, joined);
    }
    return std::nullopt;
}

std::string rel_display_path_or_dot(const fs::path& root, const fs::path& path) {
    std::string shown = rel_display_path(root, path);
    return shown.empty() ? "." : shown;
}

std::vector<std::string> php_tool_command(const fs::path& root, const fs::path& composer_root,
                                          const std::string& executable) {
    // A project script skips the PATH search. If neither place has the tool, the vendor/bin form
    // is still returned, so an absent phpunit gives php vendor/bin/phpunit rather than an empty
    // command. That form is relative and resolves from the Composer root, the folder cwd_rel_path
    // names.
    if (!vendor_bin_has_tool(composer_root, executable))
        if (auto on_path = find_on_path(executable, root)) return {"php", *on_path};
    return {"php", "vendor/bin/" + executable};
}

PhpToolchain build_php_toolchain(const fs::path& root, const ComposerProject& project,
                                 const std::optional<std::string>& artisan_rel_path) {
    const fs::path croot = composer_root(root, project);
    const Context cx{root, croot, rel_display_path_or_dot(root, croot)};
    PhpToolchain chain;

    PhpRuntimeTool php;
    php.binary_path = find_on_path("php", root);
    fill(php, cx, "php", "PHP", "runtime", php.binary_path.has_value(), {"php", "--version"}, "PATH", std::nullopt,
         false, {});
    chain.php = std::move(php);

    ComposerTool composer;
    fill(composer, cx, "composer", "Composer", "package_manager",
         project.detected || find_on_path("composer", root).has_value(), {"composer", "--version"},
         project.detected ? "composer.json" : "PATH", std::nullopt, false, project.warnings);
    chain.composer = std::move(composer);

    if (artisan_rel_path) {
        ArtisanTool artisan;
        fill(artisan, cx, "artisan", "Artisan", "framework", true, {"php", *artisan_rel_path, "list"}, "artisan",
             artisan_rel_path, true, {});
        artisan.artisan_rel_path = artisan_rel_path;
        chain.artisan = std::move(artisan);
    }

    chain.phpstan = analyzer(cx, "phpstan");
    chain.psalm = analyzer(cx, "psalm");
    chain.pint = installed_descriptor<PhpFormatterTool>(cx, "pint");
    chain.pint->dry_run_args = find_php_tool("pint")->run_args;
    chain.php_cs_fixer = installed_descriptor<PhpFormatterTool>(cx, "php_cs_fixer");
    chain.php_cs_fixer->dry_run_args = find_php_tool("php_cs_fixer")->run_args;
    // PHP CS Fixer uses the same fix subcommand to check and to rewrite; --dry-run in the check
    // arguments makes the difference. Pint rewrites when run without --test, so its fix_args keep
    // their default.
    chain.php_cs_fixer->fix_args = {"fix"};
    chain.phpunit = test_runner(cx, "phpunit");
    chain.pest = test_runner(cx, "pest");

    // The list takes copies, so it must be filled after the typed entries are complete: a later
    // change to chain.pint would not show here. The loop copies through the common base, which
    // leaves out extras such as dry_run_args. There are nine entries with Artisan and eight
    // without.
    chain.tools.push_back(*chain.php);
    chain.tools.push_back(*chain.composer);
    if (chain.artisan) chain.tools.push_back(*chain.artisan);
    for (const PhpToolDescriptor* d :
         std::initializer_list<const PhpToolDescriptor*>{&*chain.phpstan, &*chain.psalm, &*chain.pint,
                                                         &*chain.php_cs_fixer, &*chain.phpunit, &*chain.pest})
        chain.tools.push_back(*d);
    return chain;
}

}  // namespace qm::php
