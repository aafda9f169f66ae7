#pragma once
// The toolbox's Git course: its fixed catalogs, the learner's experience points, assessments,
// learning paths, puzzles and tour, the mentor's hints and the bug bash.
#include "core/call/wrapper.hpp"

namespace qm::toolbox::commands {

// The catalogs, each a list in catalog order.
call::Answer learning_path_list(call::Call& call);
call::Answer assessment_list(call::Call& call);
call::Answer daily_challenge_pool(call::Call& call);
call::Answer community_challenges(call::Call& call);
call::Answer education_achievements(call::Call& call);
call::Answer tip_of_the_day_bank(call::Call& call);
call::Answer concept_guides(call::Call& call);
call::Answer education_sandbox_topics(call::Call& call);
call::Answer education_tutorial_steps(call::Call& call);
call::Answer rebase_scenarios(call::Call& call);
call::Answer puzzle_list(call::Call& call);
// The row of the current UTC day.
call::Answer daily_challenge_today(call::Call& call);
call::Answer tip_of_the_day_today(call::Call& call);

// `assessmentId`: text, `correctCount`: unsigned 32-bit. Answers the count.
call::Answer assessment_submit(call::Call& call);
// The stored total, and its level.
call::Answer xp_get(call::Call& call);
call::Answer xp_level(call::Call& call);
// `amount`: unsigned 32-bit, `reason`: text (not kept). The new total.
call::Answer xp_grant(call::Call& call);
// `id`: text. null.
call::Answer puzzle_mark_done(call::Call& call);
// `pathId`, `stepId`: texts. The path's steps done.
call::Answer learning_path_mark(call::Call& call);
// The tour's finished steps; `stepId`: text marks one.
call::Answer education_tutorial_progress(call::Call& call);
call::Answer education_tutorial_mark_done(call::Call& call);

// The switch and every hint.
call::Answer mentor_status(call::Call& call);
// `senderHandle`, `message`: texts. The new MentorHint.
call::Answer mentor_send_hint(call::Call& call);
// `id`: text. null.
call::Answer mentor_ack(call::Call& call);
// `enabled`: boolean. null.
call::Answer mentor_set_enabled(call::Call& call);

// BugBashState; `found`, `fixed`: unsigned 32-bit increments; `repo`: text.
call::Answer bug_bash_state(call::Call& call);
call::Answer bug_bash_record(call::Call& call);
call::Answer bug_bash_set_repo(call::Call& call);

}  // namespace qm::toolbox::commands
