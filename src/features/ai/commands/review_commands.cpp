/*
 * Handlers for review, conflict help, release notes, changelog and reviewer suggestions. Six of
 * them go through one template, which takes the request type and the feature function as
 * arguments, so adding a similar command needs only a new pair and the key of its record. The
 * reviewer command reads separate arguments instead and is written out in full.
 */
#include "features/ai/commands/review_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/changelog.hpp"
#include "features/ai/assist/code_review.hpp"
#include "features/ai/assist/conflict_help.hpp"
#include "features/ai/assist/release_notes.hpp"
#include "features/ai/pr/reviewer_suggestions.hpp"

namespace qm::ai::commands {
namespace {

// Reads the request record under `key` (its repository path in its one canonical spelling) and
// runs `body` with it on the blocking pool: Git children, libgit2 and file reads and the
// completion all block.
template <class Req, auto body>
call::Answer feature_command(call::Call& call, std::string_view key) {
    // The key is a view and is used only before the job is built, so the closure does not hold it.
    call::Args args(call);
    auto req = args.req<Req>(key);
    // The path is replaced in the request itself and before the move, so the feature function sees
    // only the resolved spelling.
    req.repo = args.repo_in(key, req.repo);
    return call::record_answer(
        call::blocking_job([app = call.app, req = std::move(req)] { return body(app, req); }));
}

}  // namespace

call::Answer ai_review_diff(call::Call& call) {
    return feature_command<ai::ReviewDiffInput, ai::review_diff>(call, "input");
}
call::Answer ai_review_file(call::Call& call) {
    return feature_command<ai::ReviewFileInput, ai::review_file>(call, "input");
}
call::Answer ai_conflict_explain(call::Call& call) {
    return feature_command<ai::ConflictExplainerInput, ai::explain_conflict>(call, "input");
}
call::Answer ai_conflict_resolve(call::Call& call) {
    return feature_command<ai::ConflictResolverInput, ai::resolve_conflict>(call, "input");
}
call::Answer ai_pr_release_notes(call::Call& call) {
    return feature_command<ai::ReleaseNotesInput, ai::draft_release_notes>(call, "input");
}
// This record arrives under "req", not "input" like the other five; the key must match what the
// caller sends.
call::Answer ai_changelog(call::Call& call) {
    return feature_command<ai::AiChangelogReq, ai::draft_changelog>(call, "req");
}

// The base, source and own name are optional and are passed on as read, leaving the defaults to
// pr_reviewer_suggestions. That function gets no app handle.
call::Answer ai_pr_reviewer_suggestions(call::Call& call) {
    const call::Args args(call);
    auto repo = args.req<std::string>("repo");
    auto base = args.opt_ref_name("baseRef");
    auto source = args.opt_ref_name("sourceRef");
    auto me = args.opt<std::string>("me");
    return call::record_answer(call::blocking_job(
        [repo = std::move(repo), base = std::move(base), source = std::move(source), me = std::move(me)] {
            return ai::pr_reviewer_suggestions(repo, base, source, me);
        }));
}

}  // namespace qm::ai::commands
