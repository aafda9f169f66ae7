#pragma once
// The AI spending limits with today's and this session's use, changing the limits, restarting
// the session's count; and the audit entries of past requests.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// No arguments: the BudgetStatus.
call::Answer ai_budget_status(call::Call& call);
// `limits`: BudgetLimits (a key left out takes its default). The BudgetStatus after the change.
call::Answer ai_budget_set_limits(call::Call& call);
// No arguments: the session's count back to zero; the BudgetStatus.
call::Answer ai_budget_reset_session(call::Call& call);
// `limit`: optional, default 50, at most 500. The newest AuditEntry records, newest first.
call::Answer ai_audit_recent(call::Call& call);

}  // namespace qm::ai::commands
