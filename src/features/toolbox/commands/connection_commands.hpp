#pragma once
// The toolbox's outside services: the fourteen connections' settings and tokens, the work items
// of issue trackers and boards, calendar entries, chat messages, and package registry versions.
#include "core/call/wrapper.hpp"

namespace qm::commands_toolbox {

// Every known provider (and every other stored one) with its TrackerConfig, by key.
ipc::Answer service_connection_list_all(ipc::Call& call);
// `provider`: text. Its TrackerConfig, `configured` from the vault.
ipc::Answer service_connection_status(ipc::Call& call);
// `provider`: text; `project`, `baseUrl`, `extra`: optional texts. The TrackerConfig as saved.
ipc::Answer service_connection_set_config(ipc::Call& call);
// `provider`, `token`: texts (an empty token removes it). null.
ipc::Answer service_connection_set_token(ipc::Call& call);

// `limit`: unsigned 32-bit (`jql`: optional text for Jira). Lists of TrackerItem.
ipc::Answer jira_list_issues(ipc::Call& call);
ipc::Answer bitbucket_list_issues(ipc::Call& call);
ipc::Answer asana_list_tasks(ipc::Call& call);
ipc::Answer trello_list_cards(ipc::Call& call);
ipc::Answer clickup_list_tasks(ipc::Call& call);
ipc::Answer monday_list_items(ipc::Call& call);
ipc::Answer notion_list_pages(ipc::Call& call);

// `limit`: unsigned 32-bit. Lists of CalendarEvent.
ipc::Answer google_calendar_list(ipc::Call& call);
ipc::Answer outlook_calendar_list(ipc::Call& call);

// `text`: text (`channel`: optional text for Mattermost). ChatSendResult.
ipc::Answer telegram_send(ipc::Call& call);
ipc::Answer rocketchat_send(ipc::Call& call);
ipc::Answer mattermost_send(ipc::Call& call);
ipc::Answer msteams_send(ipc::Call& call);
ipc::Answer discord_send(ipc::Call& call);

// RegistryVersionInfo of one package: `package` (npm, PyPI), `crateName`, `groupId` and
// `artifactId` (Maven), `name` (Docker Hub, GHCR), `formula` (Homebrew).
ipc::Answer registry_npm(ipc::Call& call);
ipc::Answer registry_pypi(ipc::Call& call);
ipc::Answer registry_crates(ipc::Call& call);
ipc::Answer registry_maven(ipc::Call& call);
ipc::Answer registry_docker_hub(ipc::Call& call);
ipc::Answer registry_homebrew(ipc::Call& call);
ipc::Answer registry_ghcr(ipc::Call& call);

}  // namespace qm::commands_toolbox
