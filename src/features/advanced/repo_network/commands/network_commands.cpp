/*
 * Each handler reads its arguments from the call first, then hands answer_job a closure holding
 * copies of them, which runs the function of the same name in qm::advanced. The `advanced::`
 * prefix in the closures is needed, since the bare name would find the handler itself.
 */
#include "features/advanced/repo_network/commands/network_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "features/advanced/repo_network/network_settings.hpp"

namespace qm::advanced::commands {

call::Answer repo_proxy_get(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    return qm::call::answer_job([repo] { return advanced::repo_proxy_get(repo); });
}

call::Answer repo_proxy_set(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto http = args.opt<std::string>("httpProxy");
    auto https = args.opt<std::string>("httpsProxy");
    return qm::call::answer_job([repo, http, https] { return advanced::repo_proxy_set(repo, http, https); });
}

call::Answer repo_ssh_command_get(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    return qm::call::answer_job([repo] { return advanced::repo_ssh_command_get(repo); });
}

call::Answer repo_ssh_command_set(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    // A NUL is one of the control characters a key path cannot hold, refused in those words.
    std::optional<std::string> key;
    // A null keyPath leaves `key` empty, and repo_ssh_command_set then removes core.sshCommand
    // instead of writing it.
    if (!args.value("keyPath").is_null()) {
        key = args.req_controls_judged<std::string>("keyPath", {""});
        // A key holding a NUL skips the path check and goes on to ssh_command_for_key, whose
        // control-character message refuses it.
        if (key->find('\0') == std::string::npos) args.abs_path_in("keyPath", *key);
    }
    return qm::call::answer_job([repo, key] { return advanced::repo_ssh_command_set(repo, key); });
}

call::Answer submodule_url_validate(call::Call& call) {
    auto repo = call::Args(call).repo("repo");
    return qm::call::answer_job([repo] { return advanced::submodule_url_validate(repo); });
}

}  // namespace qm::advanced::commands
