#include "features/ai/commands/budget_commands.hpp"

#include <algorithm>
#include <cstdint>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/ai/audit_log.hpp"
#include "features/ai/budget.hpp"

namespace qm::ai::commands {
namespace {

constexpr std::uint64_t kAuditDefaultLimit = 50;
constexpr std::uint64_t kAuditMaxLimit = 500;

// The status the settings show; while the limits are unknown the answer is the reason every
// request is refused, so the user sees why and sets them again.
ai::BudgetStatus shown_status(ai::Budget& budget) {
    if (auto refusal = budget.refusal()) throw AppError::other(*refusal);
    return budget.status();
}

}  // namespace

call::Answer ai_budget_status(call::Call&) {
    return call::record_answer(call::blocking_job([] { return shown_status(ai::budget()); }));
}

call::Answer ai_budget_set_limits(call::Call& call) {
    auto limits = call::Args(call).req<ai::BudgetLimits>("limits");
    return call::record_answer(call::blocking_job([limits = std::move(limits)] {
        ai::Budget& budget = ai::budget();
        budget.set_limits(limits);
        return budget.status();
    }));
}

call::Answer ai_budget_reset_session(call::Call&) {
    return call::record_answer(call::blocking_job([] {
        ai::Budget& budget = ai::budget();
        budget.reset_session();
        return shown_status(budget);
    }));
}

call::Answer ai_audit_recent(call::Call& call) {
    const std::uint64_t limit =
        std::min(call::Args(call).opt<std::uint64_t>("limit").value_or(kAuditDefaultLimit), kAuditMaxLimit);
    return call::record_answer(
        call::blocking_job([limit] { return ai::ai_audit_log().recent(static_cast<std::size_t>(limit)); }));
}

}  // namespace qm::ai::commands
