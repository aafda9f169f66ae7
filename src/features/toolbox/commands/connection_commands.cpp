/*
 * Exposes the outside services as commands: connection settings, issue trackers, calendars, chat
 * messages and package registries. Each command reads its arguments, calls the function of the
 * same name in the enclosing namespace (the status command calls toolbox_service_config instead)
 * and wraps what comes back, except that setting a token answers null. Nothing is stored or
 * checked here beyond reading the arguments. Commands that need a single value use the two small
 * helpers, and the others build one Args and read from it several times.
 */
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

namespace qm::toolbox::commands {
namespace {

// Builds its own Args for the call, which suits commands whose sole argument is the limit. The
// number is passed on as given; no upper bound is applied here.
std::uint32_t limit_of(call::Call& call) { return call::Args(call).req<std::uint32_t>("limit"); }
// `key` is the argument's name in the call, so an error in reading it concerns the name the caller
// used.
std::string text_of(call::Call& call, const char* key) { return call::Args(call).req<std::string>(key); }

}  // namespace

call::Answer service_connection_list_all(call::Call&) { return call::record_answer(toolbox::service_connection_list_all()); }

call::Answer service_connection_status(call::Call& call) {
    // Answers the provider's settings as they are returned; no separate status is worked out here.
    return call::record_answer(toolbox::toolbox_service_config(text_of(call, "provider")));
}

call::Answer service_connection_set_config(call::Call& call) {
    call::Args args(call);
    // The three optional values are passed on as optionals, so the function called can tell one
    // left out from one sent as empty text. Just the provider must be present.
    return call::record_answer(toolbox::service_connection_set_config(
        args.req<std::string>("provider"), args.opt<std::string>("project"), args.opt<std::string>("baseUrl"),
        args.opt<std::string>("extra")));
}

call::Answer service_connection_set_token(call::Call& call) {
    call::Args args(call);
    // Kept in a local so that the provider is read before the token; as two arguments of one call
    // their order would be open.
    const auto provider = args.req<std::string>("provider");
    toolbox::service_connection_set_token(provider, args.req<std::string>("token"));
    // Null, so the token is not sent back in the answer.
    return nullptr;
}

call::Answer jira_list_issues(call::Call& call) {
    call::Args args(call);
    // Optional: without it the function called receives an empty optional, not an empty query.
    const auto jql = args.opt<std::string>("jql");
    return call::record_answer(toolbox::jira_list_issues(jql, args.req<std::uint32_t>("limit")));
}

// This and the next five take a limit and nothing else, so which project or list they read must
// come from somewhere other than the call.
call::Answer bitbucket_list_issues(call::Call& call) { return call::record_answer(toolbox::bitbucket_list_issues(limit_of(call))); }
call::Answer asana_list_tasks(call::Call& call) { return call::record_answer(toolbox::asana_list_tasks(limit_of(call))); }
call::Answer trello_list_cards(call::Call& call) { return call::record_answer(toolbox::trello_list_cards(limit_of(call))); }
call::Answer clickup_list_tasks(call::Call& call) { return call::record_answer(toolbox::clickup_list_tasks(limit_of(call))); }
call::Answer monday_list_items(call::Call& call) { return call::record_answer(toolbox::monday_list_items(limit_of(call))); }
call::Answer notion_list_pages(call::Call& call) { return call::record_answer(toolbox::notion_list_pages(limit_of(call))); }

call::Answer google_calendar_list(call::Call& call) { return call::record_answer(toolbox::google_calendar_list(limit_of(call))); }
call::Answer outlook_calendar_list(call::Call& call) { return call::record_answer(toolbox::outlook_calendar_list(limit_of(call))); }

call::Answer telegram_send(call::Call& call) { return call::record_answer(toolbox::telegram_send(text_of(call, "text"))); }
call::Answer rocketchat_send(call::Call& call) { return call::record_answer(toolbox::rocketchat_send(text_of(call, "text"))); }
call::Answer mattermost_send(call::Call& call) {
    call::Args args(call);
    // The text is required and read first; the channel may be left out and is then passed on as an
    // empty optional.
    const auto text = args.req<std::string>("text");
    return call::record_answer(toolbox::mattermost_send(text, args.opt<std::string>("channel")));
}
call::Answer msteams_send(call::Call& call) { return call::record_answer(toolbox::msteams_send(text_of(call, "text"))); }
call::Answer discord_send(call::Call& call) { return call::record_answer(toolbox::discord_send(text_of(call, "text"))); }

call::Answer registry_npm(call::Call& call) { return call::record_answer(toolbox::registry_npm(text_of(call, "package"))); }
call::Answer registry_pypi(call::Call& call) { return call::record_answer(toolbox::registry_pypi(text_of(call, "package"))); }
// The argument is "crateName" here, while npm and PyPI use "package" and Homebrew "formula"; these
// keys are part of what callers send, so renaming one breaks them.
call::Answer registry_crates(call::Call& call) { return call::record_answer(toolbox::registry_crates(text_of(call, "crateName"))); }
call::Answer registry_maven(call::Call& call) {
    call::Args args(call);
    // A Maven package is named by group and artifact together, so both are required; the local
    // makes the group the first to be read.
    const auto group = args.req<std::string>("groupId");
    return call::record_answer(toolbox::registry_maven(group, args.req<std::string>("artifactId")));
}
call::Answer registry_docker_hub(call::Call& call) { return call::record_answer(toolbox::registry_docker_hub(text_of(call, "name"))); }
call::Answer registry_homebrew(call::Call& call) { return call::record_answer(toolbox::registry_homebrew(text_of(call, "formula"))); }
call::Answer registry_ghcr(call::Call& call) { return call::record_answer(toolbox::registry_ghcr(text_of(call, "name"))); }

}  // namespace qm::toolbox::commands
