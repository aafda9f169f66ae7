/*
 * Adapts calls to the toolbox's infrastructure functions: each handler takes its arguments out of
 * the call, runs the function of the same name from the enclosing namespace and wraps the result
 * with record_answer. The `toolbox::` prefix is needed, because the bare name would find the
 * handler itself. Nothing is kept here between calls.
 */
#include "features/toolbox/commands/infra_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/toolbox/infra/ci.hpp"
#include "features/toolbox/infra/containers.hpp"
#include "features/toolbox/infra/iac.hpp"
#include "features/toolbox/infra/monorepo.hpp"

namespace qm::toolbox::commands {

call::Answer ci_inspect(call::Call& call) { return call::record_answer(toolbox::ci_inspect(call::Args(call).path("repo"))); }

// Kind and repo are read in statements of their own because C++ leaves the evaluation order of
// function arguments open. When both are bad, kind is the one met first.
call::Answer ci_run_local(call::Call& call) {
    call::Args args(call);
    std::string kind = args.req<std::string>("kind");
    std::string repo = args.path("repo");
    return call::record_answer(toolbox::ci_run_local(kind, repo, args.req<std::string>("job")));
}

call::Answer image_vuln_scan(call::Call& call) {
    return call::record_answer(toolbox::image_vuln_scan(call::Args(call).req<std::string>("image")));
}

call::Answer container_build(call::Call& call) {
    call::Args args(call);
    std::string repo = args.path("repo");
    std::string tag = args.req<std::string>("tag");
    return call::record_answer(toolbox::container_build(repo, tag, args.opt_path("dockerfile")));
}

call::Answer build_cache_status(call::Call& call) {
    return call::record_answer(toolbox::build_cache_status(call::Args(call).path("repo")));
}

call::Answer monorepo_task_graph(call::Call& call) {
    return call::record_answer(toolbox::monorepo_task_graph(call::Args(call).path("repo")));
}

call::Answer iac_inspect(call::Call& call) { return call::record_answer(toolbox::iac_inspect(call::Args(call).path("repo"))); }

// Reads repo before kind, the reverse of ci_run_local; path is the one argument that may be left
// out.
call::Answer iac_run(call::Call& call) {
    call::Args args(call);
    std::string repo = args.path("repo");
    std::string kind = args.req<std::string>("kind");
    return call::record_answer(toolbox::iac_run(repo, kind, args.opt_path("path")));
}

call::Answer env_status(call::Call& call) { return call::record_answer(toolbox::env_status(call::Args(call).path("repo"))); }

}  // namespace qm::toolbox::commands
