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

namespace qm::commands_toolbox {

namespace {

std::int64_t today() { return toolbox::utc_day_number(time_text::unix_now_ms()); }

}  // namespace

ipc::Answer learning_path_list(ipc::Call&) { return ipc::record_answer(toolbox::builtin_learning_paths()); }
ipc::Answer assessment_list(ipc::Call&) { return ipc::record_answer(toolbox::builtin_assessments()); }
ipc::Answer daily_challenge_pool(ipc::Call&) { return ipc::record_answer(toolbox::builtin_daily_challenges()); }
ipc::Answer community_challenges(ipc::Call&) {
    return ipc::record_answer(toolbox::community_challenges(time_text::unix_now_ms));
}
ipc::Answer education_achievements(ipc::Call&) { return ipc::record_answer(toolbox::builtin_achievements()); }
ipc::Answer tip_of_the_day_bank(ipc::Call&) { return ipc::record_answer(toolbox::builtin_tip_bank()); }
ipc::Answer concept_guides(ipc::Call&) { return ipc::record_answer(toolbox::builtin_concept_guides()); }
ipc::Answer education_sandbox_topics(ipc::Call&) { return ipc::record_answer(toolbox::builtin_sandbox_topics()); }
ipc::Answer education_tutorial_steps(ipc::Call&) { return ipc::record_answer(toolbox::builtin_tutorial_steps()); }
ipc::Answer rebase_scenarios(ipc::Call&) { return ipc::record_answer(toolbox::builtin_rebase_scenarios()); }
ipc::Answer puzzle_list(ipc::Call&) { return ipc::record_answer(toolbox::builtin_puzzles()); }
ipc::Answer daily_challenge_today(ipc::Call&) {
    return ipc::record_answer(toolbox::daily_challenge_of_the_day(today()));
}
ipc::Answer tip_of_the_day_today(ipc::Call&) { return ipc::record_answer(toolbox::tip_of_the_day(today())); }

ipc::Answer assessment_submit(ipc::Call& call) {
    ipc::Args args(call);
    const auto id = args.req<std::string>("assessmentId");
    const auto count = args.req<std::uint32_t>("correctCount");
    commands::answer_job([=] { toolbox::assessment_submit(id, count); });
    return ipc::record_answer(count);
}

ipc::Answer xp_get(ipc::Call&) {
    return commands::answer_job([] { return toolbox::education_store_load().xp; });
}

ipc::Answer xp_level(ipc::Call&) {
    return commands::answer_job([] { return toolbox::xp_level_of(toolbox::education_store_load().xp); });
}

ipc::Answer xp_grant(ipc::Call& call) {
    ipc::Args args(call);
    const auto amount = args.req<std::uint32_t>("amount");
    (void)args.req<std::string>("reason");  // required, kept nowhere
    return commands::answer_job([=] { return toolbox::xp_grant(amount); });
}

ipc::Answer puzzle_mark_done(ipc::Call& call) {
    const auto id = ipc::Args(call).req<std::string>("id");
    return commands::answer_job([=] { toolbox::puzzle_mark_done(id); });
}

ipc::Answer learning_path_mark(ipc::Call& call) {
    ipc::Args args(call);
    const auto path_id = args.req<std::string>("pathId");
    const auto step_id = args.req<std::string>("stepId");
    return commands::answer_job([=] { return toolbox::learning_path_mark(path_id, step_id); });
}

ipc::Answer education_tutorial_progress(ipc::Call&) {
    return commands::answer_job([] { return toolbox::education_tutorial_progress(); });
}

ipc::Answer education_tutorial_mark_done(ipc::Call& call) {
    const auto step_id = ipc::Args(call).req<std::string>("stepId");
    return commands::answer_job([=] { return toolbox::education_tutorial_mark_done(step_id); });
}

ipc::Answer mentor_status(ipc::Call&) {
    return commands::answer_job([] { return toolbox::mentor_status(); });
}

ipc::Answer mentor_send_hint(ipc::Call& call) {
    ipc::Args args(call);
    const auto sender = args.req<std::string>("senderHandle");
    const auto message = args.req<std::string>("message");
    return commands::answer_job([=] { return toolbox::mentor_send_hint(sender, message); });
}

ipc::Answer mentor_ack(ipc::Call& call) {
    const auto id = ipc::Args(call).req<std::string>("id");
    return commands::answer_job([=] { toolbox::mentor_ack(id); });
}

ipc::Answer mentor_set_enabled(ipc::Call& call) {
    const auto enabled = ipc::Args(call).req<bool>("enabled");
    return commands::answer_job([=] { toolbox::mentor_set_enabled(enabled); });
}

ipc::Answer bug_bash_state(ipc::Call&) {
    return commands::answer_job([] { return toolbox::bug_bash_current_state(); });
}

ipc::Answer bug_bash_record(ipc::Call& call) {
    ipc::Args args(call);
    const auto found = args.req<std::uint32_t>("found");
    const auto fixed = args.req<std::uint32_t>("fixed");
    return commands::answer_job([=] { return toolbox::bug_bash_record(found, fixed); });
}

ipc::Answer bug_bash_set_repo(ipc::Call& call) {
    const auto repo = ipc::Args(call).req<std::string>("repo");
    return commands::answer_job([=] { toolbox::bug_bash_set_repo(repo); });
}

}  // namespace qm::commands_toolbox
