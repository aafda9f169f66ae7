/*
 * Answers the advice and tidying calls of the repository view by reading arguments and handing
 * them to the smart step that does the work. The handlers keep no state between calls; whatever
 * lasts is up to the steps. Optional arguments stay empty when not sent, so a step can see the
 * difference. The stale pull request scan and dismissal also receive the current time from here.
 */
#include <cstdint>
#include <optional>
#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/automation/commands/smart_commands.hpp"
#include "features/automation/smart/advice.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/automation/smart/stale_prs.hpp"

namespace qm::automation::commands {

call::Answer ticket_stash_get(call::Call& call) {
    return call::record_answer(automation::smart::detect_ticket_label(call::Args(call).repo("repo")));
}

call::Answer ticket_stash_apply(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    // Without `labelOverride` the step gets an empty optional, not an empty text.
    return call::record_answer(automation::smart::ticket_stash_apply(repo, args.opt<std::string>("labelOverride")));
}

call::Answer pr_update_preview(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    return call::record_answer(automation::smart::pr_update_preview(repo, args.opt_ref_name("base")));
}

call::Answer merge_strategy_advise(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    // Both refs have the same type, so a swapped order in the call below would compile unnoticed.
    auto base = args.ref_name("base");
    auto head = args.ref_name("head");
    return call::record_answer(automation::smart::merge_strategy_advise(repo, base, head));
}

call::Answer rebase_strategy_advise(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto base = args.ref_name("base");
    auto head = args.ref_name("head");
    return call::record_answer(automation::smart::rebase_strategy_advise(repo, base, head));
}

call::Answer version_bump_advise(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    return call::record_answer(automation::smart::version_bump_advise(repo, args.opt_ref_name("baseRef")));
}

call::Answer conflict_auto_scan(call::Call& call) {
    return call::record_answer(automation::smart::conflict_auto_scan(call::Args(call).repo("repo")));
}

call::Answer conflict_auto_apply(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto path = args.path("path");
    return call::record_answer(automation::smart::conflict_auto_apply(repo, path));
}

call::Answer stale_pr_scan(call::Call&) {
    return call::record_answer(automation::smart::stale_pr_scan(automation::smart::forge_open_pull_requests(), automation::smart::epoch_now()));
}

call::Answer stale_pr_dismiss(call::Call& call) {
    call::Args args(call);
    // The repository is read as plain text here, not through args.repo as in the handlers above,
    // so it reaches the step exactly as sent.
    auto repo = args.req<std::string>("repo");
    auto number = args.req<std::int64_t>("number");
    automation::smart::stale_pr_dismiss(repo, number, automation::smart::epoch_now());
    // Reached only when the dismissal returned normally; an exception from it skips this answer.
    return call::Answer(true);
}

call::Answer stale_pr_policy_get(call::Call&) { return call::record_answer(automation::smart::stale_pr_policy_get()); }

call::Answer stale_pr_policy_set(call::Call& call) {
    call::Args args(call);
    // Both limits are required and read before the step runs, so changing one means sending the
    // other along with it.
    auto pr_days = args.req<std::uint32_t>("stalePrDays");
    auto review_days = args.req<std::uint32_t>("staleReviewDays");
    return call::record_answer(automation::smart::stale_pr_policy_set(pr_days, review_days));
}

}  // namespace qm::automation::commands
