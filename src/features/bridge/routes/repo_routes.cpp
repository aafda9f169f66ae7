/*
 * Carries out a client's changes to a repository, and makes new ones. Routes that answer with a
 * git run's result go through run_git_route; most that build their own reply go through
 * run_changing, whose work returns a log line together with that reply. Checks made ahead of
 * either call return their refusal directly, so the work never starts. Staging, unstaging and
 * discarding share index_route, and the routes that make folders share new_folder.
 * multi_clone_route does its own rate check, logging and error reply.
 */
#include "features/bridge/routes/repo_routes.hpp"

#include <fmt/format.h>

#include "core/platform/confine.hpp"
#include "core/platform/utf8.hpp"
#include "features/autocommit/policy.hpp"
#include "features/productivity/multi_clone.hpp"
#include "features/repo/clone/clone_init.hpp"
#include "features/repo/commit/git_commit.hpp"
#include "features/repo/merge/operation.hpp"
#include "features/security/gate/push_path.hpp"
#include "git/conflicts.hpp"
#include "git/merge_landing.hpp"
#include "git/rebase_plan.hpp"
#include "git/replay_ops.hpp"
#include "git/staging.hpp"

namespace qm::bridge {
namespace {

std::string trimmed(std::string_view text) { return std::string(utf8::trim_white_space(text)); }

// A file of a path list must stay inside the working tree: no leading "/", no ".." part.
std::optional<BridgeReply> refuse_escaping(const std::vector<std::string>& files) {
    // The paths are only tested: the normalised form is dropped and the engine later gets the list
    // as sent. One bad entry refuses the whole list, so "a.txt" with "../b" changes neither.
    // lossy() matters because nlohmann's dump throws by default on text that is not valid UTF-8.
    for (const std::string& f : files)
        if (!confine::normalize_relative(f, {.trim = false, .allow_empty = true}))
            return mcp_text_error_reply(fmt::format("path '{}' escapes the repo root", utf8::lossy(f)));
    return std::nullopt;
}

using IndexWork = void (*)(const std::string&, const std::vector<std::string>&);

// What sets one index route apart from the others. The string members are views, so their text
// must outlive the call; the routes pass literals.
struct IndexRoute {
    std::string_view tool;
    // A plain function pointer, so a lambda with captures does not fit here.
    IndexWork work;
    std::string_view done;   // the log message, "{}" the count
    std::string_view count;  // the reply's member
    ErrorReply errors;
};

BridgeReply index_route(RouteCall& call, const std::vector<std::string>& files, const IndexRoute& how) {
    if (auto refused = refuse_escaping(files)) return std::move(*refused);
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {how.tool, repo.as_sent, how.errors}, [&] {
        how.work(repo.path, files);
        // Counts the paths asked for and not the files that changed: a list naming "a.txt" twice
        // reports 2, and an empty list reports 0 after the work has still been called.
        const std::size_t n = files.size();
        // fmt::runtime is needed because the format text is not a compile-time constant. It may
        // hold only one "{}": a second would throw here, after the index has already been changed.
        return WorkResult{fmt::format(fmt::runtime(how.done), n),
                          {200, nlohmann::json{{std::string(how.count), n}, {"ok", true}}}};
    });
}

// A new repository's folder as the client named it, trimmed; the confined absolute path when
// it is one git can be given (a text starting with "-" or a blank one is left for the engine to
// refuse in its own words).
std::expected<std::string, BridgeReply> new_folder(const std::string& destination) {
    std::string text = trimmed(destination);
    if (text.empty() || text.starts_with('-')) return text;
    auto folder = resolve_new_repo_folder(text);
    // The error is already a finished reply, so callers return it as it is.
    if (!folder) return std::unexpected(std::move(folder.error()));
    return folder->string();
}

}  // namespace

BridgeReply fetch_route(RouteCall& call, PathBody&) {
    const TrackedRepo& repo = call.repo();
    // --prune drops remote-tracking references whose branch is gone on the remote; local branches
    // stay.
    return run_git_route(call, "fetch", repo.as_sent, [&] { return git::run_git(repo.path, {"fetch", "--all", "--prune"}); });
}

BridgeReply pull_route(RouteCall& call, PullBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_git_route(call, "pull", repo.as_sent, [&] {
        // The argument list is built inside the work from the folder and both flags, so a failure
        // in building it counts as a failure of the pull.
        return git::pull_like_git(repo.path, autocommit::pull_git_args(repo.path, {.ff_only = body.ff_only, .rebase = body.rebase}));
    });
}

BridgeReply push_route(RouteCall& call, PushBody& body) {
    const TrackedRepo& repo = call.repo();
    // Unlike fetch and lfs_pull, this does not call run_git directly; doing so would bypass the
    // push path in security.
    return run_git_route(call, "push", repo.as_sent, [&] { return security::repository_push(repo.path, body.force); });
}

BridgeReply lfs_pull_route(RouteCall& call, PathBody&) {
    const TrackedRepo& repo = call.repo();
    return run_git_route(call, "lfs_pull", repo.as_sent, [&] { return git::run_git(repo.path, {"lfs", "pull"}); });
}

BridgeReply op_abort_route(RouteCall& call, OpBody& body) {
    const TrackedRepo& repo = call.repo();
    // The tool name stays "abort_op" whatever the operation, and this second name tells them
    // apart: op "merge" gives "abort_merge".
    const std::string ran_as = "abort_" + body.op;
    return run_git_route(
        call, "abort_op", repo.as_sent, [&] { return repo::abort_operation(repo.path, body.op); }, ran_as);
}

BridgeReply op_continue_route(RouteCall& call, OpBody& body) {
    const TrackedRepo& repo = call.repo();
    // Built as in op_abort_route: op "rebase" gives "continue_rebase".
    const std::string ran_as = "continue_" + body.op;
    return run_git_route(
        call, "continue_op", repo.as_sent, [&] { return repo::continue_operation(repo.path, body.op); }, ran_as);
}

BridgeReply rebase_abort_route(RouteCall& call, PathBody&) {
    const TrackedRepo& repo = call.repo();
    return run_git_route(call, "rebase_abort", repo.as_sent, [&] {
        // The writer gets the first try, and git runs only when it returns nothing. A result it
        // does return is final, whatever it says.
        if (auto done = git::rebase_abort_through_writer(repo.path)) return std::move(*done);
        return git::run_git(repo.path, {"rebase", "--abort"});
    });
}

BridgeReply rebase_run_route(RouteCall& call, RebaseRunBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_git_route(call, "rebase_run", repo.as_sent,
                         [&] { return git::run_interactive_rebase(repo.path, body.base, body.plan); });
}

BridgeReply conflict_resolve_with_route(RouteCall& call, ConflictResolveBody& body) {
    // An exact match, so "Ours" is refused too, before run_changing is reached.
    if (body.source != "ours" && body.source != "theirs" && body.source != "base")
        return mcp_text_error_reply("source must be one of: ours, theirs, base");
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"conflict_resolve_with", repo.as_sent}, [&] {
        git::resolve_conflict_with_source(repo.path, body.file, body.source);
        return WorkResult{fmt::format("resolved {} with {}", body.file, body.source), {200, nlohmann::json{{"ok", true}}}};
    });
}

BridgeReply conflict_resolve_with_content_route(RouteCall& call, ConflictResolveContentBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"conflict_resolve_with_content", repo.as_sent}, [&] {
        git::resolve_conflict_with_content(repo.path, body.file, body.content);
        // The log line names the file but leaves its content out.
        return WorkResult{fmt::format("wrote and staged {}", body.file), {200, nlohmann::json{{"ok", true}}}};
    });
}

BridgeReply stage_route(RouteCall& call, StageBody& body) {
    return index_route(call, body.files, {"stage", &git::stage_paths, "staged {} file(s)", "staged", ErrorReply::InvalidAs400});
}

BridgeReply unstage_route(RouteCall& call, StageBody& body) {
    return index_route(call, body.files,
                       {"unstage", &git::unstage_paths, "unstaged {} file(s)", "unstaged", ErrorReply::Internal});
}

BridgeReply discard_route(RouteCall& call, DiscardBody& body) {
    return index_route(call, body.files,
                       {"discard", &git::discard_paths, "discarded {} file(s)", "discarded", ErrorReply::Internal});
}

// Both emptiness tests come before run_changing, so a refused message starts no work. A text with
// characters in it can still be found empty by message_is_empty, which is given the repository's
// folder as well.
BridgeReply commit_route(RouteCall& call, CommitBody& body) {
    // (An empty message is refused before the repository is looked at.)
    if (body.message.empty() || commit_amend::message_is_empty(call.repo().path, body.message))
        return mcp_text_error_reply("commit message is empty");
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"commit", repo.as_sent}, [&] {
        // No paths are passed: the commit takes what is already staged, so a client calls
        // stage_route first.
        const std::string oid = commit_amend::commit_staged(repo.path, body.message);
        return WorkResult{fmt::format("commit {}", oid), {200, nlohmann::json{{"oid", oid}, {"ok", true}}}};
    });
}

BridgeReply clone_route(RouteCall& call, CloneBody& body) {
    auto destination = new_folder(body.destination);
    if (!destination) return std::move(destination.error());
    const std::string url = trimmed(body.url);
    // A blank address or one starting with "-" skips this check and is left to the engine, as
    // new_folder does with folders. Only the error is used: the clone gets the trimmed address and
    // not a resolved one.
    if (!url.empty() && !url.starts_with('-'))
        if (auto local = confine_local_source(url); !local) return std::move(local.error());
    // The record keeps the destination as the client wrote it, while the clone uses the resolved
    // folder.
    return run_changing(call, {"clone", body.destination}, [&] {
        const std::string path = repo::clone_repository(
            repo::CloneRequest{.url = url, .destination = *destination, .branch = body.branch, .shallow = body.shallow});
        return WorkResult{fmt::format("cloned to {}", path), {200, nlohmann::json{{"ok", true}, {"path", path}}}};
    });
}

BridgeReply init_route(RouteCall& call, InitBody& body) {
    auto destination = new_folder(body.destination);
    if (!destination) return std::move(destination.error());
    // As in clone_route, the folder is settled first, so a refused one never reaches the work;
    // initial_branch goes to the engine as sent.
    return run_changing(call, {"init", body.destination}, [&] {
        const std::string path =
            repo::init_repository(repo::InitRequest{.destination = *destination, .initial_branch = body.initial_branch});
        return WorkResult{fmt::format("initialized at {}", path), {200, nlohmann::json{{"ok", true}, {"path", path}}}};
    });
}

BridgeReply multi_clone_route(RouteCall& call, repo::MultiCloneReq& body) {
    auto root = new_folder(body.root);
    if (!root) return std::move(root.error());
    // Every address is checked before the first clone, so one refused entry stops the batch with
    // nothing cloned. The trimmed copy serves this check alone; multi_clone gets body.urls as
    // sent.
    for (const std::string& u : body.urls) {
        const std::string url = trimmed(u);
        if (!url.empty() && !url.starts_with('-'))
            if (auto local = confine_local_source(url); !local) return std::move(local.error());
    }
    // Placed after the input checks, so a request refused above never reaches the rate check, and
    // before any cloning starts.
    if (auto wait = mcp_rate_limit_check(call.state, "multi_clone")) return mcp_rate_limited_reply("multi_clone", *wait);
    try {
        const productivity::MultiCloneSummary summary =
            productivity::multi_clone({.urls = body.urls, .root = *root, .parallelism = body.parallelism});
        // The same text serves both outcomes. With 2 cloned and 1 failed, "2 cloned, 1 errors" is
        // logged as a success; with 0 cloned and 3 failed, "0 cloned, 3 errors" is logged as a
        // failure. The reply is 200 in both cases.
        const std::string text = fmt::format("{} cloned, {} errors", summary.ok_count, summary.error_count);
        // The request answers for itself; the log says whether anything was cloned at all.
        record_tool_result(call.state, "multi_clone", body.root,
                           summary.ok_count > 0 ? ToolOutcome(text) : ToolOutcome(std::unexpected(text)));
        // "submitted" is the length of the list as sent, blank and repeated entries included.
        return BridgeReply{200, nlohmann::json{{"ok", true}, {"result", record_value(summary)}, {"submitted", body.urls.size()}}};
    } catch (const AppError& e) {
        // Reached when the batch as a whole throws; clones that fail one by one are counted in the
        // summary instead.
        record_tool_result(call.state, "multi_clone", body.root, std::unexpected(e.text()));
        return error_reply(e, ErrorReply::All400);
    }
}

}  // namespace qm::bridge
