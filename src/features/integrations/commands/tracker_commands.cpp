/*
 * Serves the issue tracker commands for GitHub, GitLab and Linear. Commands named after a tracker
 * fix it themselves: comments and commit links pass a TrackerKind to a shared helper, while
 * listing calls a separate function per tracker. Status, configuration and token commands take the
 * tracker as the text argument "provider" instead. Exceptions are not caught here.
 */
#include "features/integrations/commands/tracker_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/integrations/trackers/tracker_issues.hpp"
#include "features/integrations/trackers/tracker_settings.hpp"

namespace qm::integrations::commands {
namespace {

using integrations::TrackerKind;

// Gives the three list commands one place that fixes the argument's key and type.
integrations::IssueTrackerQuery query_of(call::Call& call) {
    return call::Args(call).req<integrations::IssueTrackerQuery>("query");
}

call::Answer post_comment(call::Call& call, TrackerKind kind) {
    call::Args args(call);
    // The arguments are read one statement at a time, so issueId is dealt with before body and
    // both before anything is posted.
    const auto issue_id = args.req<std::string>("issueId");
    const auto body = args.req<std::string>("body");
    return call::record_answer(integrations::post_tracker_comment(kind, issue_id, body));
}

call::Answer link_commit(call::Call& call, TrackerKind kind) {
    call::Args args(call);
    const auto issue_id = args.req<std::string>("issueId");
    const auto commit = args.req<std::string>("commit");
    // The note may be missing; it is then passed on as absent rather than replaced by a text.
    const auto note = args.opt<std::string>("note");
    return call::record_answer(integrations::link_commit(kind, issue_id, commit, note));
}

}  // namespace

call::Answer issue_tracker_status(call::Call& call) {
    // Qualified because the command of the same name hides the tracker function here.
    return call::record_answer(integrations::issue_tracker_status(call::Args(call).req<std::string>("provider")));
}

call::Answer issue_tracker_set_config(call::Call& call) {
    call::Args args(call);
    const auto provider = args.req<std::string>("provider");
    // The two settings are optional independently of each other, and what an absent one means is
    // left to the function below.
    const auto project = args.opt<std::string>("project");
    const auto base_url = args.opt<std::string>("baseUrl");
    return call::record_answer(integrations::issue_tracker_set_config(provider, project, base_url));
}

call::Answer issue_tracker_set_token(call::Call& call) {
    call::Args args(call);
    const auto provider = args.req<std::string>("provider");
    // The token goes straight into the call, and the null answer does not repeat it.
    integrations::issue_tracker_set_token(provider, args.req<std::string>("token"));
    return nullptr;
}

call::Answer github_list_issues(call::Call& call) { return call::record_answer(integrations::github_list_issues(query_of(call))); }
call::Answer gitlab_list_issues(call::Call& call) { return call::record_answer(integrations::gitlab_list_issues(query_of(call))); }
call::Answer linear_list_issues(call::Call& call) { return call::record_answer(integrations::linear_list_issues(query_of(call))); }

// The kind comes from the command and not from the arguments, so a caller cannot redirect the
// comment to another tracker. A further tracker needs its own command here and in the two groups
// around this one.
call::Answer github_post_comment(call::Call& call) { return post_comment(call, TrackerKind::github); }
call::Answer gitlab_post_comment(call::Call& call) { return post_comment(call, TrackerKind::gitlab); }
call::Answer linear_post_comment(call::Call& call) { return post_comment(call, TrackerKind::linear); }

call::Answer github_link_commit(call::Call& call) { return link_commit(call, TrackerKind::github); }
call::Answer gitlab_link_commit(call::Call& call) { return link_commit(call, TrackerKind::gitlab); }
call::Answer linear_link_commit(call::Call& call) { return link_commit(call, TrackerKind::linear); }

}  // namespace qm::integrations::commands
