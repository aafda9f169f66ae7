#include <cstdint>
#include <optional>
#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/automation/commands/smart_commands.hpp"
#include "features/automation/smart/advice.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/automation/smart/stale_prs.hpp"

namespace qm::commands_smart {

ipc::Answer ticket_stash_get(ipc::Call& call) {
    return ipc::record_answer(automation::smart::detect_ticket_label(ipc::Args(call).repo("repo")));
}

ipc::Answer ticket_stash_apply(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    return ipc::record_answer(automation::smart::ticket_stash_apply(repo, args.opt<std::string>("labelOverride")));
}

ipc::Answer pr_update_preview(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    return ipc::record_answer(automation::smart::pr_update_preview(repo, args.opt<std::string>("base")));
}

ipc::Answer merge_strategy_advise(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto base = args.req<std::string>("base");
    auto head = args.req<std::string>("head");
    return ipc::record_answer(automation::smart::merge_strategy_advise(repo, base, head));
}

ipc::Answer rebase_strategy_advise(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto base = args.req<std::string>("base");
    auto head = args.req<std::string>("head");
    return ipc::record_answer(automation::smart::rebase_strategy_advise(repo, base, head));
}

ipc::Answer version_bump_advise(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    return ipc::record_answer(automation::smart::version_bump_advise(repo, args.opt<std::string>("baseRef")));
}

ipc::Answer conflict_auto_scan(ipc::Call& call) {
    return ipc::record_answer(automation::smart::conflict_auto_scan(ipc::Args(call).repo("repo")));
}

ipc::Answer conflict_auto_apply(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto path = args.path("path");
    return ipc::record_answer(automation::smart::conflict_auto_apply(repo, path));
}

ipc::Answer stale_pr_scan(ipc::Call&) {
    return ipc::record_answer(automation::smart::stale_pr_scan(automation::smart::forge_open_pull_requests(), automation::smart::epoch_now()));
}

ipc::Answer stale_pr_dismiss(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.req<std::string>("repo");
    auto number = args.req<std::int64_t>("number");
    automation::smart::stale_pr_dismiss(repo, number, automation::smart::epoch_now());
    return ipc::Answer(true);
}

ipc::Answer stale_pr_policy_get(ipc::Call&) { return ipc::record_answer(automation::smart::stale_pr_policy_get()); }

ipc::Answer stale_pr_policy_set(ipc::Call& call) {
    ipc::Args args(call);
    auto pr_days = args.req<std::uint32_t>("stalePrDays");
    auto review_days = args.req<std::uint32_t>("staleReviewDays");
    return ipc::record_answer(automation::smart::stale_pr_policy_set(pr_days, review_days));
}

}  // namespace qm::commands_smart
