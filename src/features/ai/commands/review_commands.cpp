#include "features/ai/commands/review_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/changelog.hpp"
#include "features/ai/assist/code_review.hpp"
#include "features/ai/assist/conflict_help.hpp"
#include "features/ai/assist/release_notes.hpp"
#include "features/ai/pr/reviewer_suggestions.hpp"

namespace qm::commands_ai {
namespace {

// Reads the request record under `key` (its repository path in its one canonical spelling) and
// runs `body` with it on the blocking pool: Git children, libgit2 and file reads and the
// completion all block.
template <class Req, auto body>
ipc::Answer feature_command(ipc::Call& call, std::string_view key) {
    ipc::Args args(call);
    auto req = args.req<Req>(key);
    req.repo = args.repo_in(key, req.repo);
    return ipc::record_answer(
        commands::blocking_job([app = call.app, req = std::move(req)] { return body(app, req); }));
}

}  // namespace

ipc::Answer ai_review_diff(ipc::Call& call) {
    return feature_command<ai::ReviewDiffInput, ai::review_diff>(call, "input");
}
ipc::Answer ai_review_file(ipc::Call& call) {
    return feature_command<ai::ReviewFileInput, ai::review_file>(call, "input");
}
ipc::Answer ai_conflict_explain(ipc::Call& call) {
    return feature_command<ai::ConflictExplainerInput, ai::explain_conflict>(call, "input");
}
ipc::Answer ai_conflict_resolve(ipc::Call& call) {
    return feature_command<ai::ConflictResolverInput, ai::resolve_conflict>(call, "input");
}
ipc::Answer ai_pr_release_notes(ipc::Call& call) {
    return feature_command<ai::ReleaseNotesInput, ai::draft_release_notes>(call, "input");
}
ipc::Answer ai_changelog(ipc::Call& call) {
    return feature_command<ai::AiChangelogReq, ai::draft_changelog>(call, "req");
}

ipc::Answer ai_pr_reviewer_suggestions(ipc::Call& call) {
    const ipc::Args args(call);
    auto repo = args.req<std::string>("repo");
    auto base = args.opt<std::string>("baseRef");
    auto source = args.opt<std::string>("sourceRef");
    auto me = args.opt<std::string>("me");
    return ipc::record_answer(commands::blocking_job(
        [repo = std::move(repo), base = std::move(base), source = std::move(source), me = std::move(me)] {
            return ai::pr_reviewer_suggestions(repo, base, source, me);
        }));
}

}  // namespace qm::commands_ai
