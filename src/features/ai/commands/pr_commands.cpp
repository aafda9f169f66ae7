/*
 * Five pull-request commands that differ only in the feature function they name. One template
 * reads the input, passes its repository path through the path helper and hands the work to the
 * blocking pool.
 */
#include "features/ai/commands/pr_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/pr_risk.hpp"
#include "features/ai/assist/pr_self_review.hpp"
#include "features/ai/assist/pr_texts.hpp"
#include "features/ai/pr/pr_description.hpp"

namespace qm::ai::commands {
namespace {

// Reads `input` and runs `body` with it on the blocking pool (Git children, libgit2 reads and the
// completion all block).
template <auto body>
call::Answer pr_command(call::Call& call) {
    const call::Args args(call);
    auto input = args.req<ai::PrInput>("input");
    // Has to come before the move into the job: after that, input.repo is a moved-from string.
    args.abs_path_in("input", input.repo);
    // The closure copies the app handle and owns the input; body is a template argument and needs
    // no capture.
    return call::record_answer(
        call::blocking_job([app = call.app, input = std::move(input)] { return body(app, input); }));
}

}  // namespace

call::Answer ai_pr_description(call::Call& call) { return pr_command<ai::pr_description>(call); }
call::Answer ai_pr_title(call::Call& call) { return pr_command<ai::pr_title>(call); }
call::Answer ai_pr_test_plan(call::Call& call) { return pr_command<ai::pr_test_plan>(call); }
call::Answer ai_pr_self_review(call::Call& call) { return pr_command<ai::pr_self_review>(call); }
call::Answer ai_pr_risk_score(call::Call& call) { return pr_command<ai::pr_risk_score>(call); }

}  // namespace qm::ai::commands
