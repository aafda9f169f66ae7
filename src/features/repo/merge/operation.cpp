#include "features/repo/merge/operation.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/merge_landing.hpp"
#include "git/rebase_plan.hpp"
#include "git/replay_ops.hpp"

namespace qm::repo {
namespace {

git::GitOutput steer(const std::string& repo, const std::string& op, std::string_view verb) {
    if (!is_steerable_op(op)) throw AppError::invalid(fmt::format("cannot {}: unknown op '{}'", verb, op));
    // A rebase's continue or skip gives the rewords still to come the messages their plan gave.
    if (op == "rebase" && verb != "abort")
        return git::run_git(repo, {op, fmt::format("--{}", verb)}, git::rebase_carry_on_options(repo));
    return git::run_git(repo, {op, fmt::format("--{}", verb)});
}

}  // namespace

bool is_steerable_op(std::string_view op) {
    return op == "merge" || op == "rebase" || op == "cherry-pick" || op == "revert";
}

git::GitOutput abort_operation(const std::string& repo, const std::string& op) {
    // A merge, cherry-pick, revert or rebase goes back through the work tree's one writer; what
    // the writer leaves to git, through git.
    if (op == "merge") return git::merge_abort(repo);
    if (op == "cherry-pick" || op == "revert") {
        const auto kind = op == "revert" ? git::ReplayKind::revert : git::ReplayKind::pick;
        if (auto done = git::pick_abort_through_writer(repo, kind)) return std::move(*done);
    }
    if (op == "rebase")
        if (auto done = git::rebase_abort_through_writer(repo)) return std::move(*done);
    return steer(repo, op, "abort");
}

git::GitOutput continue_operation(const std::string& repo, const std::string& op) {
    // A cherry-pick or revert carries on through the work tree's one writer where it can.
    if (op == "cherry-pick" || op == "revert") {
        const auto kind = op == "revert" ? git::ReplayKind::revert : git::ReplayKind::pick;
        if (auto done = git::pick_continue_through_writer(repo, kind)) return std::move(*done);
    }
    // A rebase stopped on a conflicting pick carries on through the work tree's one writer; what
    // the writer leaves to git, through git.
    if (op == "rebase")
        if (auto done = git::rebase_continue_through_writer(repo, false)) return std::move(*done);
    return steer(repo, op, "continue");
}

}  // namespace qm::repo
