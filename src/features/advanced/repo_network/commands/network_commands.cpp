#include "features/advanced/repo_network/commands/network_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "features/advanced/repo_network/network_settings.hpp"

namespace qm::advanced::commands {

ipc::Answer repo_proxy_get(ipc::Call& call) {
    auto repo = ipc::Args(call).repo("repo");
    return qm::commands::answer_job([repo] { return advanced::repo_proxy_get(repo); });
}

ipc::Answer repo_proxy_set(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto http = args.opt<std::string>("httpProxy");
    auto https = args.opt<std::string>("httpsProxy");
    return qm::commands::answer_job([repo, http, https] { return advanced::repo_proxy_set(repo, http, https); });
}

ipc::Answer repo_ssh_command_get(ipc::Call& call) {
    auto repo = ipc::Args(call).repo("repo");
    return qm::commands::answer_job([repo] { return advanced::repo_ssh_command_get(repo); });
}

ipc::Answer repo_ssh_command_set(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto key = args.opt_abs_path("keyPath");
    return qm::commands::answer_job([repo, key] { return advanced::repo_ssh_command_set(repo, key); });
}

ipc::Answer submodule_url_validate(ipc::Call& call) {
    auto repo = ipc::Args(call).repo("repo");
    return qm::commands::answer_job([repo] { return advanced::submodule_url_validate(repo); });
}

}  // namespace qm::advanced::commands
