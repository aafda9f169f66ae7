#pragma once
// The smart-rules commands: scheduled pushes, push after N commits, milestone tags, pruning,
// pull on focus, the stale archive, workflow triggers, the flow composer, the rules text, commit
// lint, and the advice and tidying of the repository view. Every body reads its arguments by
// camelCase key, a repository path in its canonical spelling, and answers the step's record.
#include "core/call/wrapper.hpp"

namespace qm::commands_smart {

// ---- rules (smart_rules_commands.cpp) ----
ipc::Answer cron_push_list(ipc::Call& call);
ipc::Answer cron_push_upsert(ipc::Call& call);
ipc::Answer cron_push_delete(ipc::Call& call);
ipc::Answer cron_push_validate(ipc::Call& call);
ipc::Answer cron_push_fire_now(ipc::Call& call);
ipc::Answer count_push_get(ipc::Call& call);
ipc::Answer count_push_set(ipc::Call& call);
ipc::Answer count_push_check(ipc::Call& call);
ipc::Answer milestone_tag_get(ipc::Call& call);
ipc::Answer milestone_tag_set(ipc::Call& call);
ipc::Answer milestone_tag_apply(ipc::Call& call);
ipc::Answer branch_prune_scan(ipc::Call& call);
ipc::Answer branch_prune_apply(ipc::Call& call);
ipc::Answer branch_prune_get(ipc::Call& call);
ipc::Answer branch_prune_set(ipc::Call& call);
ipc::Answer focus_pull_get(ipc::Call& call);
ipc::Answer focus_pull_set(ipc::Call& call);
ipc::Answer focus_pull_run(ipc::Call& call);
ipc::Answer stale_archive_get(ipc::Call& call);
ipc::Answer stale_archive_set(ipc::Call& call);
ipc::Answer stale_archive_scan(ipc::Call& call);
ipc::Answer workflow_triggers_list(ipc::Call& call);
ipc::Answer workflow_triggers_upsert(ipc::Call& call);
ipc::Answer workflow_triggers_delete(ipc::Call& call);
ipc::Answer workflow_triggers_fire(ipc::Call& call);

// ---- documents and lint (smart_document_commands.cpp) ----
ipc::Answer flow_composer_validate(ipc::Call& call);
ipc::Answer flow_composer_set(ipc::Call& call);
ipc::Answer flow_composer_get(ipc::Call& call);
ipc::Answer flow_composer_clear(ipc::Call& call);
ipc::Answer rules_yaml_validate(ipc::Call& call);
ipc::Answer rules_yaml_set(ipc::Call& call);
ipc::Answer rules_yaml_get(ipc::Call& call);
// `confirmed` (optional boolean): the user accepted a command proposed by the repository's files.
ipc::Answer commit_lint_get(ipc::Call& call);
ipc::Answer commit_lint_set(ipc::Call& call);
ipc::Answer commit_lint_run(ipc::Call& call);
ipc::Answer commit_lint_quickfix(ipc::Call& call);

// ---- advice (smart_advice_commands.cpp) ----
ipc::Answer ticket_stash_get(ipc::Call& call);
ipc::Answer ticket_stash_apply(ipc::Call& call);
ipc::Answer pr_update_preview(ipc::Call& call);
ipc::Answer merge_strategy_advise(ipc::Call& call);
ipc::Answer rebase_strategy_advise(ipc::Call& call);
ipc::Answer version_bump_advise(ipc::Call& call);
ipc::Answer conflict_auto_scan(ipc::Call& call);
ipc::Answer conflict_auto_apply(ipc::Call& call);
ipc::Answer stale_pr_scan(ipc::Call& call);
ipc::Answer stale_pr_dismiss(ipc::Call& call);
ipc::Answer stale_pr_policy_get(ipc::Call& call);
ipc::Answer stale_pr_policy_set(ipc::Call& call);

}  // namespace qm::commands_smart
