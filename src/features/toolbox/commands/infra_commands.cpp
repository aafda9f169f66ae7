#include "features/toolbox/commands/infra_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/toolbox/infra/ci.hpp"
#include "features/toolbox/infra/containers.hpp"
#include "features/toolbox/infra/iac.hpp"
#include "features/toolbox/infra/monorepo.hpp"

namespace qm::commands_toolbox {

ipc::Answer ci_inspect(ipc::Call& call) { return ipc::record_answer(toolbox::ci_inspect(ipc::Args(call).path("repo"))); }

ipc::Answer ci_run_local(ipc::Call& call) {
    ipc::Args args(call);
    std::string kind = args.req<std::string>("kind");
    std::string repo = args.path("repo");
    return ipc::record_answer(toolbox::ci_run_local(kind, repo, args.req<std::string>("job")));
}

ipc::Answer image_vuln_scan(ipc::Call& call) {
    return ipc::record_answer(toolbox::image_vuln_scan(ipc::Args(call).req<std::string>("image")));
}

ipc::Answer container_build(ipc::Call& call) {
    ipc::Args args(call);
    std::string repo = args.path("repo");
    std::string tag = args.req<std::string>("tag");
    return ipc::record_answer(toolbox::container_build(repo, tag, args.opt_path("dockerfile")));
}

ipc::Answer build_cache_status(ipc::Call& call) {
    return ipc::record_answer(toolbox::build_cache_status(ipc::Args(call).path("repo")));
}

ipc::Answer monorepo_task_graph(ipc::Call& call) {
    return ipc::record_answer(toolbox::monorepo_task_graph(ipc::Args(call).path("repo")));
}

ipc::Answer iac_inspect(ipc::Call& call) { return ipc::record_answer(toolbox::iac_inspect(ipc::Args(call).path("repo"))); }

ipc::Answer iac_run(ipc::Call& call) {
    ipc::Args args(call);
    std::string repo = args.path("repo");
    std::string kind = args.req<std::string>("kind");
    return ipc::record_answer(toolbox::iac_run(repo, kind, args.opt_path("path")));
}

ipc::Answer env_status(ipc::Call& call) { return ipc::record_answer(toolbox::env_status(ipc::Args(call).path("repo"))); }

}  // namespace qm::commands_toolbox
