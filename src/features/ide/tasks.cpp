/*
 * Finds runnable tasks in a repository's manifests and runs one of them by its id. Detection walks
 * the workspace, sorts the manifests it finds and lets `Detection` turn each into tasks, whose ids
 * are hashes of what identifies them. Running takes no command from the caller: it detects again,
 * looks the id up, checks trust and starts the command found there. Ids therefore have to come out
 * the same in both passes. Output goes back with the problems parsed from it, except after a
 * timeout.
 */
#include "features/ide/tasks.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/compiler_lines.hpp"
#include "features/ide/declared_targets.hpp"
#include "features/ide/file_predicates.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/tool_runner.hpp"
#include "features/ide/trust.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kManifestLimit = 1024 * 1024;
// Manifests in at most three nested folders: entries down to four levels below the root.
constexpr int kManifestDepth = 4;

// `stat` follows links, so a link to a regular file counts. A missing or unreachable path is
// simply false.
bool is_regular(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A manifest's text (`rel` below the root), read where the path gate's walk from the root judged
// it, through the folder the walk held, never by the joined name: a folder swapped for a link
// since the workspace walk listed it is never read through. Nothing when it is missing, over
// 1 MiB or not UTF-8.
std::optional<std::string> read_manifest_text(const fs::path& root, const std::string& rel) {
    // The path comes from the workspace walk, not from typed input, so outer spaces and
    // backslashes are kept as parts of the file name.
    auto bytes = confine::read_judged_beneath(root, rel, kManifestLimit, {.trim = false, .backslash_separates = false});
    // Exactly 1 MiB still passes. The text ends up in labels, descriptions and JSON parsing, so
    // invalid UTF-8 is refused here once for all callers.
    if (!bytes || bytes->size() > kManifestLimit || !utf8::is_valid(*bytes)) return std::nullopt;
    return std::move(*bytes);
}

// A manifest's JSON; nothing when it is missing, over 1 MiB, not UTF-8 or not JSON.
std::optional<nlohmann::json> read_json_file_limited(const fs::path& root, const std::string& rel) {
    auto bytes = read_manifest_text(root, rel);
    if (!bytes) return std::nullopt;
    auto value = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    // Only text that fails to parse is nothing. Valid JSON of another shape, such as `[]`, is
    // returned, and `listed_scripts` then finds no scripts in it.
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// A script name that can be listed: at most 120 bytes, not blank, no control character.
bool listable_script_name(std::string_view name) {
    // The limit counts bytes, not characters: a name of 61 "é" is 122 bytes and is left out.
    if (name.size() > 120 || utf8::trim_white_space(name).empty()) return false;
    for (std::size_t i = 0; i < name.size();) {
        auto cp = utf8::decode_at(name, i);
        if (!cp) return false;
        // Refuses the control characters U+0000 to U+001F, and U+007F to U+009F, which holds DEL
        // and the second control block. Testing decoded values instead of bytes matters, since
        // bytes 0x80 to 0x9F also occur inside ordinary characters.
        if (cp->value <= 0x1F || (cp->value >= 0x7F && cp->value <= 0x9F)) return false;
        i += cp->length;
    }
    return true;
}

// The scripts of a manifest's "scripts" object, by name, with the first line of each as its
// description (none when the value is not text).
std::vector<std::pair<std::string, std::optional<std::string>>> listed_scripts(const nlohmann::json& manifest) {
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    if (!manifest.is_object()) return out;
    auto scripts = manifest.find("scripts");
    if (scripts == manifest.end() || !scripts->is_object()) return out;
    for (auto it = scripts->begin(); it != scripts->end(); ++it) {  // names in byte order
        if (!listable_script_name(it.key())) continue;
        std::optional<std::string> description;
        // A value that is not text still lists the script, only without a description.
        if (it->is_string()) description = first_line_summary(it->get<std::string>());
        out.emplace_back(it.key(), std::move(description));
    }
    return out;
}

// Picks the runner from the lock files beside the manifest, the first match winning: a folder with
// both `pnpm-lock.yaml` and `yarn.lock` gets pnpm, and one with none gets npm. The runner becomes
// part of the command, so a change of lock file also changes the task ids.
std::string package_runner(const fs::path& folder) {
    if (is_regular(folder / "pnpm-lock.yaml")) return "pnpm";
    if (is_regular(folder / "bun.lock") || is_regular(folder / "bun.lockb")) return "bun";
    if (is_regular(folder / "yarn.lock")) return "yarn";
    return "npm";
}

// Collects the tasks of one detection pass, with `manifest` called once for each file in sorted
// order. It keeps a reference to the root, which must outlive it, and its sets carry over from one
// manifest to the next.
struct Detection {
    const fs::path& root;
    IdeTaskList list;
    std::set<std::string> ids;
    // Needed besides `ids`: a task's source is part of its id, so two pytest markers in one folder
    // would give two different ids for the same suite.
    std::set<std::string> pytest_folders;

    void add(IdeTask task) {
        // The first task with an id stays, and later ones are dropped. The id is copied into the
        // set before the task is moved.
        if (ids.insert(task.id).second) list.tasks.push_back(std::move(task));
    }

    // Chooses the task kinds by file name. The last branch treats every remaining name as a pytest
    // marker, so a new kind of manifest accepted by `keep_task_project_file` needs its own branch
    // before it.
    void manifest(const fs::path& path, const std::string& name) {
        const fs::path folder = path.parent_path();
        const std::string source = to_repo_rel_path(root, path);
        std::string cwd = to_repo_rel_path(root, folder);
        // The root folder has an empty relative path; "." stands for it, and `resolve_task_cwd`
        // turns that back into the root.
        if (cwd.empty()) cwd = ".";

        if (name == "package.json") {
            auto manifest = read_json_file_limited(root, source);
            if (!manifest) {
                // Only `package.json` leaves a note when it cannot be read; unreadable Composer
                // files and Makefiles are passed over silently.
                list.notes.push_back(fmt::format("could not read {}", source));
                return;
            }
            auto scripts = listed_scripts(*manifest);
            if (scripts.empty()) return;
            const std::string runner = package_runner(folder);
            for (auto& [script, description] : scripts)
                add(ide_task_id("package_script", script, source, cwd, {runner, "run", script}, std::move(description),
                                false, "package scripts are project-defined commands"));
        } else if (name == "Cargo.toml") {
            // Runs from the root, so the manifest is named by its path from there:
            // crates/a/Cargo.toml gives `cargo check --manifest-path crates/a/Cargo.toml` in ".".
            for (const char* verb : {"check", "test"})
                add(ide_task_id("cargo", fmt::format("cargo {}", verb), source, ".",
                                {"cargo", verb, "--manifest-path", source}, std::nullopt, true,
                                "direct cargo command with no shell"));
        } else if (name == "composer.json") {
            // An unreadable `composer.json` only loses its scripts. The PHPUnit and Pest tasks
            // below depend on files in the folder, not on what the manifest says.
            if (auto manifest = read_json_file_limited(root, source))
                for (auto& [script, description] : listed_scripts(*manifest))
                    add(ide_task_id("composer_script", fmt::format("composer {}", script), source, cwd,
                                    {"composer", script}, std::move(description), false,
                                    "composer scripts are project-defined commands"));
            if (first_regular_file({folder / "vendor/bin/phpunit", folder / "vendor/bin/phpunit.bat",
                                    folder / "phpunit.xml", folder / "phpunit.xml.dist"}))
                add(ide_task_id("composer", "phpunit", source, cwd, {"php", "vendor/bin/phpunit"},
                                "PHPUnit test suite", true, "direct phpunit command with no shell"));
            if (first_regular_file({folder / "vendor/bin/pest", folder / "tests/Pest.php"}))
                add(ide_task_id("composer", "pest", source, cwd, {"php", "vendor/bin/pest"}, "Pest test suite", true,
                                "direct pest command with no shell"));
        } else if (std::find(kMakefileNames.begin(), kMakefileNames.end(), name) != kMakefileNames.end()) {
            // make reads one Makefile per folder, the first of its names there.
            for (const char* first : kMakefileNames) {
                struct stat st {};
                // Any existing entry of that name counts, whatever its type. If an earlier name
                // than this one exists, this file adds no targets, so a folder with two Makefiles
                // does not list both.
                if (::stat((folder / first).c_str(), &st) != 0) continue;
                if (name != first) return;
                break;
            }
            auto text = read_manifest_text(root, source);
            if (!text) return;
            for (const std::string& target : makefile_targets(*text))
                add(ide_task_id("make", fmt::format("make {}", target), source, cwd, {"make", target}, std::nullopt,
                                false, "make targets are project-defined commands"));
        } else if (name == "go.mod") {
            add(ide_task_id("go", "go test", source, cwd, {"go", "test", "./..."}, "Go test suite", true,
                            "direct go test command with no shell"));
        } else if (name.ends_with(".sln") || name.ends_with(".csproj")) {
            // As with cargo, the command runs from the root and names the project by its path from
            // there.
            add(ide_task_id("dotnet", fmt::format("dotnet test {}", name), source, ".", {"dotnet", "test", source},
                            ".NET test target", true, "direct dotnet test command with no shell"));
        } else {
            // One pytest suite per folder, whichever of its markers comes first.
            if (!pytest_folders.insert(cwd).second) return;
            add(ide_task_id("python", "pytest", source, cwd, {"python", "-m", "pytest"}, "Python pytest suite", true,
                            "direct python pytest command with no shell"));
        }
    }
};

}  // namespace

// Builds a task and derives its id from kind, source, folder, label and shown command. Description
// and safety fields stay out of the hash, so editing a script's body keeps its id, while renaming
// the script or switching the runner changes it.
IdeTask ide_task_id(std::string kind, std::string label, std::string source, std::string cwd_rel_path,
                    std::vector<std::string> command, std::optional<std::string> description, bool safe_to_run,
                    std::string safety_note) {
    IdeTask task;
    task.display_command = display_command(command);
    // The key has to be built before the moves below empty these strings.
    const std::string key =
        fmt::format("{}|{}|{}|{}|{}", kind, source, cwd_rel_path, label, task.display_command);
    // Sixteen hex digits keep 64 bits of the hash: short enough to pass around, with accidental
    // collisions very unlikely.
    task.id = "task-" + digest::sha256_hex(key).substr(0, 16);
    task.label = std::move(label);
    task.kind = std::move(kind);
    task.source = std::move(source);
    task.cwd_rel_path = std::move(cwd_rel_path);
    task.command = std::move(command);
    task.description = std::move(description);
    task.safe_to_run = safe_to_run;
    task.safety_note = std::move(safety_note);
    return task;
}

IdeTaskList detect_ide_tasks(const fs::path& root, std::optional<std::uint32_t> max_tasks) {
    const std::size_t limit = effective_limit(max_tasks, 300);
    // Owns its strings, so the entries outlast the walk's callback and can be sorted afterwards.
    struct Manifest {
        std::string rel;
        std::string path;
        std::string name;
    };
    std::vector<Manifest> manifests;
    walk_workspace(
        root, kManifestDepth,
        [&](const walk::Entry& e) {
            if (e.depth == 0 || e.kind != walk::Kind::File || !keep_task_project_file(e.path)) return walk::Visit::Continue;
            // The name goes into task labels and is compared as text, so one that is not UTF-8 is
            // skipped.
            if (!utf8::is_valid(e.name)) return walk::Visit::Continue;
            manifests.push_back({to_repo_rel_path(root, e.path), e.path, std::string(e.name)});
            return walk::Visit::Continue;
        },
        [](const walk::Failure&) { return walk::Visit::Continue; });
    // Sorting makes the result independent of the order in which folders list their entries. That
    // order decides which pytest marker is the source, and so its id, and which tasks survive the
    // limit.
    std::sort(manifests.begin(), manifests.end(), [](const Manifest& a, const Manifest& b) { return a.rel < b.rel; });

    Detection d{root, {path_to_lossy_string(root), {}, {}, false}, {}, {}};
    for (const Manifest& m : manifests) {
        d.manifest(m.path, m.name);
        // One manifest can add many tasks, so the check comes after it and cuts the surplus. With
        // a limit of 300, exactly 300 tasks are not marked truncated; 301 are.
        if (d.list.tasks.size() > limit) {
            d.list.truncated = true;
            d.list.tasks.resize(limit);
            break;
        }
    }
    if (d.list.tasks.empty()) d.list.notes.push_back("no supported task manifests found");
    // `d.list` is a member, not a local variable, so without `std::move` the return would copy it.
    return std::move(d.list);
}

fs::path resolve_task_cwd(const fs::path& root, const std::string& cwd_rel_path) {
    std::string_view trimmed = utf8::trim_white_space(cwd_rel_path);
    if (trimmed.empty() || trimmed == ".") return root;
    ResolvedRepoPath resolved = ide_resolve_repo_path(root, cwd_rel_path);
    struct stat st {};
    // Checked at the time of the run, since the folder may have been removed or replaced after
    // detection.
    if (::stat(resolved.abs_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::invalid(fmt::format("task cwd '{}' is not a directory", resolved.rel_path));
    return resolved.abs_path;
}

// Throws when the task is unknown, refused or has no usable folder. A program that was started and
// ran out of time is reported through the result instead.
IdeTaskRunResult run_ide_task(const fs::path& root, const std::string& task_id,
                              std::optional<std::uint64_t> timeout_secs) {
    // Uses a higher limit than the default 300, so that a task taken from a longer listing is
    // still found. A task whose manifest has gone, or whose id has changed, is not found.
    IdeTaskList detected = detect_ide_tasks(root, 1000);
    auto found = std::find_if(detected.tasks.begin(), detected.tasks.end(),
                              [&](const IdeTask& t) { return t.id == task_id; });
    if (found == detected.tasks.end()) throw AppError::invalid(fmt::format("task '{}' not found", task_id));
    IdeTaskRunResult result;
    result.task = std::move(*found);
    // Refers to the moved task inside `result`, not to the emptied one in `detected`.
    const IdeTask& task = result.task;
    // What the project defines itself (package and Composer scripts, make targets) runs only in
    // a repository the user trusts, as every task does; in any other it is refused for what it is.
    if (!task.safe_to_run && !load_ide_trust_record(root).trusted)
        throw AppError::invalid(fmt::format("task '{}' is not marked safe to run: {}", task.label, task.safety_note));
    require_ide_trust(root, "task execution");
    // `task.command.front()` is read below and needs at least one element.
    if (task.command.empty()) throw AppError::invalid(fmt::format("task '{}' has no command", task.label));
    const fs::path cwd = resolve_task_cwd(root, task.cwd_rel_path);
    // A given limit is held between 5 and 600 seconds: 0 becomes 5 and 3600 becomes 600. Without
    // one it is 120.
    const std::uint64_t limit = timeout_secs ? std::clamp<std::uint64_t>(*timeout_secs, 5, 600) : 120;

    const auto started = std::chrono::steady_clock::now();
    ToolRunOutput run = run_program(task.command, {.cwd = cwd,
                                                   .fence = root,
                                                   .time_limit = std::chrono::seconds(limit),
                                                   .keep_bytes = kTaskOutputLimit});
    result.duration_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    // On a timeout the captured output is not passed on: the message takes the place of stderr, no
    // problems are parsed, and the exit code keeps its initial value.
    if (run.timed_out) {
        result.stderr_text = fmt::format("task timed out after {} seconds", limit);
        result.timed_out = true;
        return result;
    }
    // Must come before the moves below, which empty both texts. The line feed between them keeps
    // an unfinished last line of stdout from running into the first line of stderr.
    result.problems =
        output_problems(root, cwd, run.stdout_text + "\n" + run.stderr_text, program_name(task.command.front()));
    result.stdout_text = std::move(run.stdout_text);
    result.stderr_text = std::move(run.stderr_text);
    result.exit_code = run.exit_code;
    result.stdout_truncated = run.stdout_truncated;
    result.stderr_truncated = run.stderr_truncated;
    return result;
}

}  // namespace qm::ide
