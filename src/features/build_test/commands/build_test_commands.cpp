/*
 * Adapts incoming calls to the build and test functions: a handler reads its arguments by name
 * through `call::Args`, passes them on as plain values, and wraps the result with
 * `call::record_answer`. The handlers keep no state between calls, so what one run shares with
 * another lies in the functions they call. The two editor handlers go through
 * `call::named_blocking_job` instead of calling straight through. Argument names are part of the
 * contract with callers: the editor pair reads `repoPath`, the other single-repository handlers
 * `repo`.
 */
#include "features/build_test/commands/build_test_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/build_test/editor.hpp"
#include "features/build_test/grep.hpp"
#include "features/build_test/multi_repo.hpp"
#include "features/build_test/runs.hpp"
#include "features/build_test/tasks.hpp"
#include "features/build_test/toolchain.hpp"

namespace qm::build_test::commands {

using StringList = std::vector<std::string>;

call::Answer toolchain_detect(call::Call& call) {
    // The `build_test::` qualifier matters throughout: several handlers share their name with the
    // function they call, and the bare name would find the handler first.
    return call::record_answer(build_test::toolchain_detect_body(call::Args(call).repo("repo")));
}

call::Answer repo_lint_run(call::Call& call) {
    call::Args args(call);
    const std::string repo = args.repo("repo");
    // Null stays an empty optional, so choosing a command is left to the callee.
    auto cmd = args.opt<StringList>("cmd");
    const bool auto_fix = args.req<bool>("autoFix");
    return call::record_answer(build_test::repo_lint_run(repo, cmd, auto_fix));
}

call::Answer repo_test_run(call::Call& call) {
    call::Args args(call);
    const std::string repo = args.repo("repo");
    return call::record_answer(build_test::repo_test_run(repo, args.opt<StringList>("cmd")));
}

call::Answer repo_tasks_grouped(call::Call& call) {
    return call::record_answer(build_test::repo_tasks_grouped(call::Args(call).repo("repo")));
}

call::Answer task_run_stream(call::Call& call) {
    call::Args args(call);
    const std::string run_id = args.req<std::string>("runId");
    const std::string repo = args.repo("repo");
    const std::string command = args.req<std::string>("command");
    const auto extra_env = args.opt<std::map<std::string, std::string>>("extraEnv").value_or(std::map<std::string, std::string>{});
    // Absent or null counts as not confirmed; only an explicit true passes as the user's consent.
    const bool confirmed = args.opt<bool>("confirmed").value_or(false);
    // The callee gets a plain pointer to the app, which conveys no ownership.
    return call::record_answer(build_test::task_run_stream(call.app.get(), run_id, repo, command, extra_env, confirmed));
}

call::Answer task_run_cancel(call::Call& call) {
    // Must be the same `runId` that was given to `task_run_stream`. The result is a plain boolean,
    // so it skips `record_answer`.
    return build_test::task_run_cancel(call::Args(call).req<std::string>("runId"));
}

call::Answer repo_terminal_open(call::Call& call) {
    return call::record_answer(build_test::open_repo_terminal(call::Args(call).repo("repo")));
}

call::Answer editor_open(call::Call& call) {
    call::Args args(call);
    std::string repo = args.repo("repoPath");
    std::string rel = args.path("relPath");
    // The job owns its strings by move, so it holds no reference to this frame's locals.
    return call::record_answer(call::named_blocking_job(
        "editor_open", [repo = std::move(repo), rel = std::move(rel)] { return build_test::editor_open(repo, rel); }));
}

call::Answer editor_save(call::Call& call) {
    call::Args args(call);
    std::string repo = args.repo("repoPath");
    std::string rel = args.path("relPath");
    std::string content = args.content("content");
    // Applies to new or changed lines; "unknown" writes "\n". A new file with content "hi\n",
    // "crlf" and a mark takes 3 + 4 = 7 bytes.
    const auto eol = args.req<build_test::EolKind>("eol");
    const bool has_bom = args.req<bool>("hasBom");
    // The mode from `editor_open` can be sent back as it is: 33188 (octal 100644) is masked to 644
    // on saving. Null keeps the bits of a file saved over.
    const auto mode = args.opt<std::uint32_t>("mode");
    return call::record_answer(call::named_blocking_job(
        "editor_save", [repo = std::move(repo), rel = std::move(rel), content = std::move(content), eol, has_bom, mode] {
            return build_test::editor_save(repo, rel, content, eol, has_bom, mode);
        }));
}

namespace {

// The arguments both searches share, so the two read them identically.
struct GrepArgs {
    std::string query;
    StringList repos;
    bool case_insensitive;
    bool regex_mode;
};

GrepArgs grep_args(call::Call& call) {
    call::Args args(call);
    // The two booleans have no initial value here; both must be assigned before the struct is
    // returned.
    GrepArgs g;
    g.query = args.req<std::string>("query");
    g.repos = args.repos("repos");
    g.case_insensitive = args.req<bool>("caseInsensitive");
    g.regex_mode = args.req<bool>("regexMode");
    return g;
}

}  // namespace

call::Answer multi_repo_grep(call::Call& call) {
    GrepArgs g = grep_args(call);
    return call::record_answer(build_test::grep_repositories(g.query, g.repos, g.case_insensitive, g.regex_mode));
}

call::Answer multi_repo_grep_summary(call::Call& call) {
    GrepArgs g = grep_args(call);
    return call::record_answer(build_test::grep_summary(g.query, g.repos, g.case_insensitive, g.regex_mode));
}

call::Answer multi_repo_build(call::Call& call) {
    call::Args args(call);
    const StringList repos = args.repos("repos");
    // Required, unlike the single-repository `cmd`: one command line serves the whole list.
    const StringList cmd = args.req<StringList>("cmd");
    return call::record_answer(build_test::multi_repo_build(repos, cmd));
}

call::Answer multi_repo_lint(call::Call& call) {
    call::Args args(call);
    const StringList repos = args.repos("repos");
    const StringList cmd = args.req<StringList>("cmd");
    const bool auto_fix = args.req<bool>("autoFix");
    return call::record_answer(build_test::multi_repo_lint(repos, cmd, auto_fix));
}

call::Answer multi_repo_smoke_list(call::Call& call) {
    return call::record_answer(build_test::multi_repo_smoke_list(call::Args(call).repos("repos")));
}

call::Answer multi_repo_smoke_run(call::Call& call) {
    call::Args args(call);
    const StringList repos = args.repos("repos");
    const std::string script = args.req<std::string>("scriptName");
    return call::record_answer(build_test::multi_repo_smoke_run(repos, script));
}

}  // namespace qm::build_test::commands
