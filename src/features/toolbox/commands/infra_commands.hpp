#pragma once
// The toolbox's infrastructure tools: CI setups and local runs, container scans and builds,
// build caches, the monorepo task graph, infrastructure as code and environment managers.
#include "core/call/wrapper.hpp"

namespace qm::toolbox::commands {

// `repo`: text. CiConfigSummary list.
call::Answer ci_inspect(call::Call& call);
// `kind`, `repo`, `job`: texts. IacRunResult.
call::Answer ci_run_local(call::Call& call);
// `image`: text. ImageScanResult.
call::Answer image_vuln_scan(call::Call& call);
// `repo`, `tag`: texts; `dockerfile`: text or null. ContainerBuildResult.
call::Answer container_build(call::Call& call);
// `repo`: text. BuildCacheStatus.
call::Answer build_cache_status(call::Call& call);
// `repo`: text. MonorepoTask list.
call::Answer monorepo_task_graph(call::Call& call);
// `repo`: text. IacFinding list.
call::Answer iac_inspect(call::Call& call);
// `repo`, `kind`: texts; `path`: text or null. IacRunResult.
call::Answer iac_run(call::Call& call);
// `repo`: text. EnvStatus.
call::Answer env_status(call::Call& call);

}  // namespace qm::toolbox::commands
