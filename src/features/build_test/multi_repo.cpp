/*
 * Runs one build, lint or smoke-script command in each of a list of repositories and gathers one
 * entry per repository, in the order given. These runs share one fan-out over the worker pool,
 * while the listing of smoke scripts is a plain loop. Errors are caught at two levels: the work on
 * a repository turns an AppError into that repository's entry, and the fan-out catches whatever
 * gets past it. A command that ran and failed still has a result; an error text takes the result's
 * place when the work ended in an exception.
 */
#include "features/build_test/multi_repo.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"
#include "features/build_test/runs.hpp"
#include "features/ide/trust.hpp"
#include "features/indexer/worker_pool.hpp"

namespace qm::build_test {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kSmokeTailLimit = 32768;

template <class R>
RepoRunEntry<R> failed_entry(const std::string& repo, std::string error) {
    return {repo, false, std::nullopt, std::move(error)};
}

// Runs `work` once per repository, each call under a permit of the worker pool, and puts each
// entry at its repository's place. A call that ends in anything but an entry gives the entry of
// a lost task.
template <class Entry, class F>
std::vector<Entry> fan_out(const std::vector<std::string>& repos, F work) {
    // Sized before any call starts, so each call writes only the element of its own index and the
    // vector never reallocates under the others.
    std::vector<Entry> entries(repos.size());
    indexer::worker_pool_run(repos.size(), [&](std::size_t i) {
        try {
            entries[i] = work(repos[i]);
        } catch (const std::exception& e) {
            // The entry's result is an optional, so its value_type names the record that stays
            // absent, TestRunResult for a build. The repository is left empty here, so such an
            // entry is tied to its repository only by its position.
            entries[i] = failed_entry<typename decltype(entries[i].result)::value_type>(
                "", fmt::format("worker join failed: {}", e.what()));
        } catch (...) {
            entries[i] = failed_entry<typename decltype(entries[i].result)::value_type>("", "worker join failed: unknown");
        }
    });
    return entries;
}

std::string name_text(const char* name) { return utf8::lossy(name); }

}  // namespace

// A failing command is an outcome, not an error: its entry has ok false, a full result and no
// error text. An AppError, such as the one for an empty command, gives an error text and no
// result. Any other exception passes on to the fan-out.
RepoRunEntry<TestRunResult> run_build_command(const std::string& repo, const std::vector<std::string>& argv) {
    try {
        if (argv.empty()) throw AppError::invalid("empty build command");
        const std::string command = join_command(argv);
        // With GIT_TERMINAL_PROMPT at 0, Git fails instead of waiting at a terminal for
        // credentials, a wait that would hold the worker's permit.
        ChildRun run = run_child(repo, argv, "GIT_TERMINAL_PROMPT", "0", kRunTailLimit, spawn_failure_prefix(command));
        const bool success = run.exit_code == 0;
        TestRunResult r;
        r.command = command;
        r.exit_code = run.exit_code;
        // The whole command counts as a single test: exit code 0 gives 1 passed and 0 failed, any
        // other outcome 0 passed and 1 failed.
        r.passed = success ? 1 : 0;
        r.failed = success ? 0 : 1;
        r.duration_ms = run.duration_ms;
        r.stdout_tail = std::move(run.out_tail);
        r.stderr_tail = std::move(run.err_tail);
        r.ok = success;
        return {repo, success, std::move(r), std::nullopt};
    } catch (const AppError& e) {
        return failed_entry<TestRunResult>(repo, e.text());
    }
}

std::vector<RepoRunEntry<TestRunResult>> multi_repo_build(const std::vector<std::string>& repos,
                                                         const std::vector<std::string>& cmd) {
    return fan_out<RepoRunEntry<TestRunResult>>(repos, [&](const std::string& repo) { return run_build_command(repo, cmd); });
}

LintRunSummary multi_repo_lint(const std::vector<std::string>& repos, const std::vector<std::string>& cmd, bool auto_fix) {
    LintRunSummary summary;
    summary.entries = fan_out<RepoRunEntry<LintRunResult>>(repos, [&](const std::string& repo) {
        try {
            LintRunResult r = run_lint_command(repo, cmd, auto_fix);
            // Both conditions are needed, because a linter may exit with 0 and still report
            // errors, or exit with another code without one error being read from its output.
            const bool ok = r.exit_code == 0 && r.error_count == 0;
            return RepoRunEntry<LintRunResult>{repo, ok, std::move(r), std::nullopt};
        } catch (const AppError& e) {
            return failed_entry<LintRunResult>(repo, e.text());
        }
    });
    // The totals are added up after the fan-out has returned, so the workers share no counter. An
    // entry without a result adds nothing.
    for (const auto& e : summary.entries) {
        if (!e.result) continue;
        summary.total_errors += e.result->error_count;  // unsigned: wraps at 2^32
        summary.total_warnings += e.result->warning_count;
    }
    return summary;
}

std::vector<SmokeScript> list_smoke_scripts(const std::string& repo) {
    const fs::path folder = fs::path(repo) / "scripts" / "smoke";
    // The folder is listed from its own descriptor where the gate's walk from the repository
    // judged it, never by the joined name: one that is (or lies beneath) a link leading out of the
    // repository holds no script of this repository and counts as absent.
    auto entries = confine::list_judged_beneath(repo, "scripts/smoke", {.trim = false, .backslash_separates = false});
    if (!entries) {
        const int code = entries.error();
        // These four codes mean that the repository has no such folder of its own. Any other, such
        // as EACCES for a folder that may not be read, is a real failure and is thrown.
        if (code == ENOENT || code == ENOTDIR || code == EXDEV || code == ELOOP) return {};
        throw AppError::io_errno(code);
    }
    std::vector<SmokeScript> scripts;
    for (const confine::JudgedEntry& entry : *entries) {
        if (entry.kind != confine::TargetKind::File) continue;
        const std::string& raw = entry.name;
        const std::string name = name_text(raw.c_str());
        if (name.starts_with('_')) continue;
        SmokeScript script;
        if (name.ends_with(".sh")) {
            // The extension moves from the name to the kind: "db.sh" is listed as "db" with kind
            // "sh", and "db" is the name a caller must give to run it.
            script = {name.substr(0, name.size() - 3), "", "sh"};
        } else if (name.ends_with(".ps1")) {
            script = {name.substr(0, name.size() - 4), "", "ps1"};
        } else {
            continue;
        }
        script.path = utf8::lossy((folder / raw).native());
        // "db.sh" and "db.ps1" both become "db". The one listed later replaces the earlier, so
        // names stay unique and a lookup by name has one answer.
        std::erase_if(scripts, [&](const SmokeScript& s) { return s.name == script.name; });
        scripts.push_back(std::move(script));
    }
    std::sort(scripts.begin(), scripts.end(), [](const SmokeScript& a, const SmokeScript& b) { return a.name < b.name; });
    return scripts;
}

std::vector<RepoSmokeScripts> multi_repo_smoke_list(const std::vector<std::string>& repos) {
    std::vector<RepoSmokeScripts> out;
    for (const auto& repo : repos) {
        std::vector<SmokeScript> scripts;
        // A folder that cannot be read leaves the list empty, just as a missing folder does, so
        // one repository cannot end the listing of the others.
        try {
            scripts = list_smoke_scripts(repo);
        } catch (const AppError&) {
        }
        out.push_back({repo, std::move(scripts)});
    }
    return out;
}

RepoRunEntry<SmokeRunResult> run_smoke_script(const std::string& repo, const std::string& script_name) {
    try {
        // The name is only compared with listed names, never joined to a path. The test for ".."
        // covers the whole text, so "a..b" is refused too.
        if (script_name.find('/') != std::string::npos || script_name.find('\\') != std::string::npos ||
            script_name.find("..") != std::string::npos)
            throw AppError::invalid("script name must be a bare filename without path separators");
        const auto scripts = list_smoke_scripts(repo);
        auto it = std::find_if(scripts.begin(), scripts.end(), [&](const SmokeScript& s) { return s.name == script_name; });
        if (it == scripts.end()) throw AppError::invalid(fmt::format("no smoke script named `{}`", script_name));
        // Program and arguments stay separate elements, so a blank in the path does not split it.
        // -NoProfile keeps the user's PowerShell profile from running before the script.
        std::vector<std::string> argv = it->kind == "ps1"
                                            ? std::vector<std::string>{"pwsh", "-NoLogo", "-NoProfile", "-File", it->path}
                                            : std::vector<std::string>{"bash", it->path};
        // The script is the repository's own: it runs only where the user trusts the repository.
        if (!ide::repo_trusted_by_user(repo)) throw ide::proposed_command_error(join_command(argv));
        ChildRun run = run_child(repo, argv, "RUST_BACKTRACE", "1", kSmokeTailLimit,
                                 fmt::format("could not run smoke script `{}`: ", it->name));
        SmokeRunResult r{it->name, run.exit_code, std::move(run.out_tail), std::move(run.err_tail), run.duration_ms,
                         run.exit_code == 0};
        const bool ok = r.ok;
        return {repo, ok, std::move(r), std::nullopt};
    } catch (const AppError& e) {
        return failed_entry<SmokeRunResult>(repo, e.text());
    }
}

std::vector<RepoRunEntry<SmokeRunResult>> multi_repo_smoke_run(const std::vector<std::string>& repos,
                                                              const std::string& script_name) {
    return fan_out<RepoRunEntry<SmokeRunResult>>(repos,
                                                 [&](const std::string& repo) { return run_smoke_script(repo, script_name); });
}

}  // namespace qm::build_test
