#pragma once
// The toolbox's outside services: the fourteen connections' settings and tokens, the work items
// of issue trackers and boards, calendar entries, chat messages, and package registry versions.
#include "core/call/wrapper.hpp"

namespace qm::toolbox::commands {

// Every known provider (and every other stored one) with its TrackerConfig, by key.
call::Answer service_connection_list_all(call::Call& call);
// `provider`: text. Its TrackerConfig, `configured` from the vault.
call::Answer service_connection_status(call::Call& call);
// `provider`: text; `project`, `baseUrl`, `extra`: optional texts. The TrackerConfig as saved.
call::Answer service_connection_set_config(call::Call& call);
// `provider`, `token`: texts (an empty token removes it). null.
call::Answer service_connection_set_token(call::Call& call);

// `limit`: unsigned 32-bit (`jql`: optional text for Jira). Lists of TrackerItem.
call::Answer jira_list_issues(call::Call& call);
call::Answer bitbucket_list_issues(call::Call& call);
call::Answer asana_list_tasks(call::Call& call);
call::Answer trello_list_cards(call::Call& call);
call::Answer clickup_list_tasks(call::Call& call);
call::Answer monday_list_items(call::Call& call);
call::Answer notion_list_pages(call::Call& call);

// `limit`: unsigned 32-bit. Lists of CalendarEvent.
call::Answer google_calendar_list(call::Call& call);
call::Answer outlook_calendar_list(call::Call& call);

// `text`: text (`channel`: optional text for Mattermost). ChatSendResult.
call::Answer telegram_send(call::Call& call);
call::Answer rocketchat_send(call::Call& call);
call::Answer mattermost_send(call::Call& call);
call::Answer msteams_send(call::Call& call);
call::Answer discord_send(call::Call& call);

// RegistryVersionInfo of one package: `package` (npm, PyPI), `crateName`, `groupId` and
// `artifactId` (Maven), `name` (Docker Hub, GHCR), `formula` (Homebrew).
call::Answer registry_npm(call::Call& call);
call::Answer registry_pypi(call::Call& call);
call::Answer registry_crates(call::Call& call);
call::Answer registry_maven(call::Call& call);
call::Answer registry_docker_hub(call::Call& call);
call::Answer registry_homebrew(call::Call& call);
call::Answer registry_ghcr(call::Call& call);

}  // namespace qm::toolbox::commands
