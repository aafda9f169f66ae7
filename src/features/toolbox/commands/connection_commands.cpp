#include "features/toolbox/commands/connection_commands.hpp"

#include <cstdint>
#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/toolbox/connect/calendars.hpp"
#include "features/toolbox/connect/chat.hpp"
#include "features/toolbox/connect/registries.hpp"
#include "features/toolbox/connect/service_settings.hpp"
#include "features/toolbox/connect/trackers.hpp"

namespace qm::commands_toolbox {
namespace {

std::uint32_t limit_of(ipc::Call& call) { return ipc::Args(call).req<std::uint32_t>("limit"); }
std::string text_of(ipc::Call& call, const char* key) { return ipc::Args(call).req<std::string>(key); }

}  // namespace

ipc::Answer service_connection_list_all(ipc::Call&) { return ipc::record_answer(toolbox::service_connection_list_all()); }

ipc::Answer service_connection_status(ipc::Call& call) {
    return ipc::record_answer(toolbox::toolbox_service_config(text_of(call, "provider")));
}

ipc::Answer service_connection_set_config(ipc::Call& call) {
    ipc::Args args(call);
    return ipc::record_answer(toolbox::service_connection_set_config(
        args.req<std::string>("provider"), args.opt<std::string>("project"), args.opt<std::string>("baseUrl"),
        args.opt<std::string>("extra")));
}

ipc::Answer service_connection_set_token(ipc::Call& call) {
    ipc::Args args(call);
    const auto provider = args.req<std::string>("provider");
    toolbox::service_connection_set_token(provider, args.req<std::string>("token"));
    return nullptr;
}

ipc::Answer jira_list_issues(ipc::Call& call) {
    ipc::Args args(call);
    const auto jql = args.opt<std::string>("jql");
    return ipc::record_answer(toolbox::jira_list_issues(jql, args.req<std::uint32_t>("limit")));
}

ipc::Answer bitbucket_list_issues(ipc::Call& call) { return ipc::record_answer(toolbox::bitbucket_list_issues(limit_of(call))); }
ipc::Answer asana_list_tasks(ipc::Call& call) { return ipc::record_answer(toolbox::asana_list_tasks(limit_of(call))); }
ipc::Answer trello_list_cards(ipc::Call& call) { return ipc::record_answer(toolbox::trello_list_cards(limit_of(call))); }
ipc::Answer clickup_list_tasks(ipc::Call& call) { return ipc::record_answer(toolbox::clickup_list_tasks(limit_of(call))); }
ipc::Answer monday_list_items(ipc::Call& call) { return ipc::record_answer(toolbox::monday_list_items(limit_of(call))); }
ipc::Answer notion_list_pages(ipc::Call& call) { return ipc::record_answer(toolbox::notion_list_pages(limit_of(call))); }

ipc::Answer google_calendar_list(ipc::Call& call) { return ipc::record_answer(toolbox::google_calendar_list(limit_of(call))); }
ipc::Answer outlook_calendar_list(ipc::Call& call) { return ipc::record_answer(toolbox::outlook_calendar_list(limit_of(call))); }

ipc::Answer telegram_send(ipc::Call& call) { return ipc::record_answer(toolbox::telegram_send(text_of(call, "text"))); }
ipc::Answer rocketchat_send(ipc::Call& call) { return ipc::record_answer(toolbox::rocketchat_send(text_of(call, "text"))); }
ipc::Answer mattermost_send(ipc::Call& call) {
    ipc::Args args(call);
    const auto text = args.req<std::string>("text");
    return ipc::record_answer(toolbox::mattermost_send(text, args.opt<std::string>("channel")));
}
ipc::Answer msteams_send(ipc::Call& call) { return ipc::record_answer(toolbox::msteams_send(text_of(call, "text"))); }
ipc::Answer discord_send(ipc::Call& call) { return ipc::record_answer(toolbox::discord_send(text_of(call, "text"))); }

ipc::Answer registry_npm(ipc::Call& call) { return ipc::record_answer(toolbox::registry_npm(text_of(call, "package"))); }
ipc::Answer registry_pypi(ipc::Call& call) { return ipc::record_answer(toolbox::registry_pypi(text_of(call, "package"))); }
ipc::Answer registry_crates(ipc::Call& call) { return ipc::record_answer(toolbox::registry_crates(text_of(call, "crateName"))); }
ipc::Answer registry_maven(ipc::Call& call) {
    ipc::Args args(call);
    const auto group = args.req<std::string>("groupId");
    return ipc::record_answer(toolbox::registry_maven(group, args.req<std::string>("artifactId")));
}
ipc::Answer registry_docker_hub(ipc::Call& call) { return ipc::record_answer(toolbox::registry_docker_hub(text_of(call, "name"))); }
ipc::Answer registry_homebrew(ipc::Call& call) { return ipc::record_answer(toolbox::registry_homebrew(text_of(call, "formula"))); }
ipc::Answer registry_ghcr(ipc::Call& call) { return ipc::record_answer(toolbox::registry_ghcr(text_of(call, "name"))); }

}  // namespace qm::commands_toolbox
