#pragma once
// The toolbox's Git course: its fixed catalogs, the learner's experience points, assessments,
// learning paths, puzzles and tour, the mentor's hints and the bug bash.
#include "core/call/wrapper.hpp"

namespace qm::commands_toolbox {

// The catalogs, each a list in catalog order.
ipc::Answer learning_path_list(ipc::Call& call);
ipc::Answer assessment_list(ipc::Call& call);
ipc::Answer daily_challenge_pool(ipc::Call& call);
ipc::Answer community_challenges(ipc::Call& call);
ipc::Answer education_achievements(ipc::Call& call);
ipc::Answer tip_of_the_day_bank(ipc::Call& call);
ipc::Answer concept_guides(ipc::Call& call);
ipc::Answer education_sandbox_topics(ipc::Call& call);
ipc::Answer education_tutorial_steps(ipc::Call& call);
ipc::Answer rebase_scenarios(ipc::Call& call);
ipc::Answer puzzle_list(ipc::Call& call);
// The row of the current UTC day.
ipc::Answer daily_challenge_today(ipc::Call& call);
ipc::Answer tip_of_the_day_today(ipc::Call& call);

// `assessmentId`: text, `correctCount`: unsigned 32-bit. Answers the count.
ipc::Answer assessment_submit(ipc::Call& call);
// The stored total, and its level.
ipc::Answer xp_get(ipc::Call& call);
ipc::Answer xp_level(ipc::Call& call);
// `amount`: unsigned 32-bit, `reason`: text (not kept). The new total.
ipc::Answer xp_grant(ipc::Call& call);
// `id`: text. null.
ipc::Answer puzzle_mark_done(ipc::Call& call);
// `pathId`, `stepId`: texts. The path's steps done.
ipc::Answer learning_path_mark(ipc::Call& call);
// The tour's finished steps; `stepId`: text marks one.
ipc::Answer education_tutorial_progress(ipc::Call& call);
ipc::Answer education_tutorial_mark_done(ipc::Call& call);

// The switch and every hint.
ipc::Answer mentor_status(ipc::Call& call);
// `senderHandle`, `message`: texts. The new MentorHint.
ipc::Answer mentor_send_hint(ipc::Call& call);
// `id`: text. null.
ipc::Answer mentor_ack(ipc::Call& call);
// `enabled`: boolean. null.
ipc::Answer mentor_set_enabled(ipc::Call& call);

// BugBashState; `found`, `fixed`: unsigned 32-bit increments; `repo`: text.
ipc::Answer bug_bash_state(ipc::Call& call);
ipc::Answer bug_bash_record(ipc::Call& call);
ipc::Answer bug_bash_set_repo(ipc::Call& call);

}  // namespace qm::commands_toolbox
