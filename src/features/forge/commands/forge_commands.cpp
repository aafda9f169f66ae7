/*
 * Answers calls about the configured forge hosts and about the forge behind a repository.
 * Arguments are read before any work starts, so an unreadable one stops the call before the config
 * or repository is touched. The work then runs mostly as blocking-pool jobs, whose lambdas own
 * copies of what they need.
 */
#include "features/forge/commands/forge_commands.hpp"

#include <array>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/commands/mr_commands.hpp"
#include "features/forge/forge_hosts.hpp"
#include "features/forge/kind_detect.hpp"
#include "features/forge/repo_forge.hpp"
#include "core/config/app_config.hpp"

namespace qm::forge::commands {

call::Answer forge_hosts_list(call::Call&) {
    // The lambda returns the list by value, so it outlives the config object it was read from.
    return call::record_answer(call::blocking_job([] { return state::read_config_file().forge_hosts; }));
}

call::Answer forge_hosts_add(call::Call& call) {
    auto req = call::Args(call).req<forge::AddForgeHostReq>("req");
    return call::record_answer(call::blocking_job([req = std::move(req)] { return forge::forge_hosts_add_body(req); }));
}

call::Answer forge_hosts_remove(call::Call& call) {
    auto host = call::Args(call).req<std::string>("host");
    return call::record_answer(call::blocking_job([host] { return forge::forge_hosts_remove_body(host); }));
}

call::Answer forge_kind_detect(call::Call& call) {
    auto host = call::Args(call).req<std::string>("host");
    // Runs directly on the calling thread, with no blocking-pool job around it.
    return call::record_answer(forge::detect_forge_kind(host));
}

call::Answer forge_for_repo(call::Call& call) {
    auto path = call::Args(call).repo("path");
    return call::record_answer(call::blocking_job([path] { return forge::forge_for_repo_body(path); }));
}

call::Answer forge_has_token(call::Call& call) {
    auto path = call::Args(call).repo("path");
    // The job's result becomes the Answer directly, without record_answer.
    return call::blocking_job([path] { return forge::forge_has_token_body(path); });
}

}  // namespace qm::forge::commands
