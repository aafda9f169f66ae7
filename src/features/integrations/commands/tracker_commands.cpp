#include "features/integrations/commands/tracker_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/integrations/trackers/tracker_issues.hpp"
#include "features/integrations/trackers/tracker_settings.hpp"

namespace qm::commands_integrations {
namespace {

using integrations::TrackerKind;

integrations::IssueTrackerQuery query_of(ipc::Call& call) {
    return ipc::Args(call).req<integrations::IssueTrackerQuery>("query");
}

ipc::Answer post_comment(ipc::Call& call, TrackerKind kind) {
    ipc::Args args(call);
    const auto issue_id = args.req<std::string>("issueId");
    const auto body = args.req<std::string>("body");
    return ipc::record_answer(integrations::post_tracker_comment(kind, issue_id, body));
}

ipc::Answer link_commit(ipc::Call& call, TrackerKind kind) {
    ipc::Args args(call);
    const auto issue_id = args.req<std::string>("issueId");
    const auto commit = args.req<std::string>("commit");
    const auto note = args.opt<std::string>("note");
    return ipc::record_answer(integrations::link_commit(kind, issue_id, commit, note));
}

}  // namespace

ipc::Answer issue_tracker_status(ipc::Call& call) {
    return ipc::record_answer(integrations::issue_tracker_status(ipc::Args(call).req<std::string>("provider")));
}

ipc::Answer issue_tracker_set_config(ipc::Call& call) {
    ipc::Args args(call);
    const auto provider = args.req<std::string>("provider");
    const auto project = args.opt<std::string>("project");
    const auto base_url = args.opt<std::string>("baseUrl");
    return ipc::record_answer(integrations::issue_tracker_set_config(provider, project, base_url));
}

ipc::Answer issue_tracker_set_token(ipc::Call& call) {
    ipc::Args args(call);
    const auto provider = args.req<std::string>("provider");
    integrations::issue_tracker_set_token(provider, args.req<std::string>("token"));
    return nullptr;
}

ipc::Answer github_list_issues(ipc::Call& call) { return ipc::record_answer(integrations::github_list_issues(query_of(call))); }
ipc::Answer gitlab_list_issues(ipc::Call& call) { return ipc::record_answer(integrations::gitlab_list_issues(query_of(call))); }
ipc::Answer linear_list_issues(ipc::Call& call) { return ipc::record_answer(integrations::linear_list_issues(query_of(call))); }

ipc::Answer github_post_comment(ipc::Call& call) { return post_comment(call, TrackerKind::github); }
ipc::Answer gitlab_post_comment(ipc::Call& call) { return post_comment(call, TrackerKind::gitlab); }
ipc::Answer linear_post_comment(ipc::Call& call) { return post_comment(call, TrackerKind::linear); }

ipc::Answer github_link_commit(ipc::Call& call) { return link_commit(call, TrackerKind::github); }
ipc::Answer gitlab_link_commit(ipc::Call& call) { return link_commit(call, TrackerKind::gitlab); }
ipc::Answer linear_link_commit(ipc::Call& call) { return link_commit(call, TrackerKind::linear); }

}  // namespace qm::commands_integrations
