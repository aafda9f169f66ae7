#pragma once
// The AI spending limits with today's and this session's use, changing the limits, restarting
// the session's count; and the audit entries of past requests.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// No arguments: the BudgetStatus.
ipc::Answer ai_budget_status(ipc::Call& call);
// `limits`: BudgetLimits (a key left out takes its default). The BudgetStatus after the change.
ipc::Answer ai_budget_set_limits(ipc::Call& call);
// No arguments: the session's count back to zero; the BudgetStatus.
ipc::Answer ai_budget_reset_session(ipc::Call& call);
// `limit`: optional, default 50, at most 500. The newest AuditEntry records, newest first.
ipc::Answer ai_audit_recent(ipc::Call& call);

}  // namespace qm::commands_ai
