/*
 * Answers the calls of the Git course in two ways. The fixed catalogs and the rows of the day are
 * fetched in place and go straight to record_answer. Whatever reads or changes the learner's
 * progress, the mentor's hints or the bug bash runs as a closure handed to answer_job, once the
 * arguments have been read. The handlers hold no state of their own.
 */
#include "features/toolbox/commands/learning_commands.hpp"

#include <cstdint>
#include <string>

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/time_text.hpp"
#include "features/toolbox/learning/bug_bash.hpp"
#include "features/toolbox/learning/catalogs.hpp"
#include "features/toolbox/learning/education_store.hpp"
#include "features/toolbox/learning/mentor.hpp"

namespace qm::toolbox::commands {

namespace {

// Both handlers for the row of the day take their day from here, so challenge and tip change
// together, at midnight UTC and not at the learner's local midnight.
std::int64_t today() { return toolbox::utc_day_number(time_text::unix_now_ms()); }

}  // namespace

call::Answer learning_path_list(call::Call&) { return call::record_answer(toolbox::builtin_learning_paths()); }
call::Answer assessment_list(call::Call&) { return call::record_answer(toolbox::builtin_assessments()); }
call::Answer daily_challenge_pool(call::Call&) { return call::record_answer(toolbox::builtin_daily_challenges()); }
// Hands over the clock function itself, not a reading of it, so the callee decides when to ask for
// the time.
call::Answer community_challenges(call::Call&) {
    return call::record_answer(toolbox::community_challenges(time_text::unix_now_ms));
}
call::Answer education_achievements(call::Call&) { return call::record_answer(toolbox::builtin_achievements()); }
call::Answer tip_of_the_day_bank(call::Call&) { return call::record_answer(toolbox::builtin_tip_bank()); }
call::Answer concept_guides(call::Call&) { return call::record_answer(toolbox::builtin_concept_guides()); }
call::Answer education_sandbox_topics(call::Call&) { return call::record_answer(toolbox::builtin_sandbox_topics()); }
call::Answer education_tutorial_steps(call::Call&) { return call::record_answer(toolbox::builtin_tutorial_steps()); }
call::Answer rebase_scenarios(call::Call&) { return call::record_answer(toolbox::builtin_rebase_scenarios()); }
call::Answer puzzle_list(call::Call&) { return call::record_answer(toolbox::builtin_puzzles()); }
// The day number is the sole input, so calls within one UTC day ask for the same row.
call::Answer daily_challenge_today(call::Call&) {
    return call::record_answer(toolbox::daily_challenge_of_the_day(today()));
}
call::Answer tip_of_the_day_today(call::Call&) { return call::record_answer(toolbox::tip_of_the_day(today())); }

// The closure returns nothing and the job's answer is dropped. The caller gets back the count it
// sent, so a correctCount of 7 answers 7, not a figure read from the store.
call::Answer assessment_submit(call::Call& call) {
    call::Args args(call);
    const auto id = args.req<std::string>("assessmentId");
    const auto count = args.req<std::uint32_t>("correctCount");
    // Captured by copy, as in the other jobs here, so the closure owns its texts and does not
    // depend on this handler's locals.
    call::answer_job([=] { toolbox::assessment_submit(id, count); });
    return call::record_answer(count);
}

call::Answer xp_get(call::Call&) {
    return call::answer_job([] { return toolbox::education_store_load().xp; });
}

// The level is worked out from the stored total at each call, so a change to the level rule shows
// at once for points already earned.
call::Answer xp_level(call::Call&) {
    return call::answer_job([] { return toolbox::xp_level_of(toolbox::education_store_load().xp); });
}

call::Answer xp_grant(call::Call& call) {
    call::Args args(call);
    const auto amount = args.req<std::uint32_t>("amount");
    (void)args.req<std::string>("reason");  // required, kept nowhere
    return call::answer_job([=] { return toolbox::xp_grant(amount); });
}

// The closure has no return value, which is what makes the answer null; returning something from
// it would change what callers receive.
call::Answer puzzle_mark_done(call::Call& call) {
    const auto id = call::Args(call).req<std::string>("id");
    return call::answer_job([=] { toolbox::puzzle_mark_done(id); });
}

// Both ids are read before the job is made, so an exception while reading either one leaves the
// progress untouched.
call::Answer learning_path_mark(call::Call& call) {
    call::Args args(call);
    const auto path_id = args.req<std::string>("pathId");
    const auto step_id = args.req<std::string>("stepId");
    return call::answer_job([=] { return toolbox::learning_path_mark(path_id, step_id); });
}

call::Answer education_tutorial_progress(call::Call&) {
    return call::answer_job([] { return toolbox::education_tutorial_progress(); });
}

call::Answer education_tutorial_mark_done(call::Call& call) {
    const auto step_id = call::Args(call).req<std::string>("stepId");
    return call::answer_job([=] { return toolbox::education_tutorial_mark_done(step_id); });
}

call::Answer mentor_status(call::Call&) {
    return call::answer_job([] { return toolbox::mentor_status(); });
}

call::Answer mentor_send_hint(call::Call& call) {
    call::Args args(call);
    const auto sender = args.req<std::string>("senderHandle");
    const auto message = args.req<std::string>("message");
    return call::answer_job([=] { return toolbox::mentor_send_hint(sender, message); });
}

call::Answer mentor_ack(call::Call& call) {
    const auto id = call::Args(call).req<std::string>("id");
    return call::answer_job([=] { toolbox::mentor_ack(id); });
}

call::Answer mentor_set_enabled(call::Call& call) {
    const auto enabled = call::Args(call).req<bool>("enabled");
    return call::answer_job([=] { toolbox::mentor_set_enabled(enabled); });
}

call::Answer bug_bash_state(call::Call&) {
    return call::answer_job([] { return toolbox::bug_bash_current_state(); });
}

// The two numbers are increments: after finding 2 more bugs and fixing 1, send 2 and 1. Sending
// running totals would count the earlier bugs again.
call::Answer bug_bash_record(call::Call& call) {
    call::Args args(call);
    const auto found = args.req<std::uint32_t>("found");
    const auto fixed = args.req<std::uint32_t>("fixed");
    return call::answer_job([=] { return toolbox::bug_bash_record(found, fixed); });
}

call::Answer bug_bash_set_repo(call::Call& call) {
    const auto repo = call::Args(call).req<std::string>("repo");
    return call::answer_job([=] { toolbox::bug_bash_set_repo(repo); });
}

}  // namespace qm::toolbox::commands
