#pragma once
// The smart-rules commands: scheduled pushes, push after N commits, milestone tags, pruning,
// pull on focus, the stale archive, workflow triggers, the flow composer, the rules text, commit
// lint, and the advice and tidying of the repository view. Every body reads its arguments by
// camelCase key, a repository path in its canonical spelling, and answers the step's record.
#include "core/call/wrapper.hpp"

namespace qm::automation::commands {

// ---- rules (smart_rules_commands.cpp) ----
call::Answer cron_push_list(call::Call& call);
call::Answer cron_push_upsert(call::Call& call);
call::Answer cron_push_delete(call::Call& call);
call::Answer cron_push_validate(call::Call& call);
call::Answer cron_push_fire_now(call::Call& call);
call::Answer count_push_get(call::Call& call);
call::Answer count_push_set(call::Call& call);
call::Answer count_push_check(call::Call& call);
call::Answer milestone_tag_get(call::Call& call);
call::Answer milestone_tag_set(call::Call& call);
call::Answer milestone_tag_apply(call::Call& call);
call::Answer branch_prune_scan(call::Call& call);
call::Answer branch_prune_apply(call::Call& call);
call::Answer branch_prune_get(call::Call& call);
call::Answer branch_prune_set(call::Call& call);
call::Answer focus_pull_get(call::Call& call);
call::Answer focus_pull_set(call::Call& call);
call::Answer focus_pull_run(call::Call& call);
call::Answer stale_archive_get(call::Call& call);
call::Answer stale_archive_set(call::Call& call);
call::Answer stale_archive_scan(call::Call& call);
call::Answer workflow_triggers_list(call::Call& call);
call::Answer workflow_triggers_upsert(call::Call& call);
call::Answer workflow_triggers_delete(call::Call& call);
call::Answer workflow_triggers_fire(call::Call& call);

// ---- documents and lint (smart_document_commands.cpp) ----
call::Answer flow_composer_validate(call::Call& call);
call::Answer flow_composer_set(call::Call& call);
call::Answer flow_composer_get(call::Call& call);
call::Answer flow_composer_clear(call::Call& call);
call::Answer rules_yaml_validate(call::Call& call);
call::Answer rules_yaml_set(call::Call& call);
call::Answer rules_yaml_get(call::Call& call);
// `confirmed` (optional boolean): the user accepted a command proposed by the repository's files.
call::Answer commit_lint_get(call::Call& call);
call::Answer commit_lint_set(call::Call& call);
call::Answer commit_lint_run(call::Call& call);
call::Answer commit_lint_quickfix(call::Call& call);

// ---- advice (smart_advice_commands.cpp) ----
call::Answer ticket_stash_get(call::Call& call);
call::Answer ticket_stash_apply(call::Call& call);
call::Answer pr_update_preview(call::Call& call);
call::Answer merge_strategy_advise(call::Call& call);
call::Answer rebase_strategy_advise(call::Call& call);
call::Answer version_bump_advise(call::Call& call);
call::Answer conflict_auto_scan(call::Call& call);
call::Answer conflict_auto_apply(call::Call& call);
call::Answer stale_pr_scan(call::Call& call);
call::Answer stale_pr_dismiss(call::Call& call);
call::Answer stale_pr_policy_get(call::Call& call);
call::Answer stale_pr_policy_set(call::Call& call);

}  // namespace qm::automation::commands
