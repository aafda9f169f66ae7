#pragma once
// The toolbox's infrastructure tools: CI setups and local runs, container scans and builds,
// build caches, the monorepo task graph, infrastructure as code and environment managers.
#include "core/call/wrapper.hpp"

namespace qm::commands_toolbox {

// `repo`: text. CiConfigSummary list.
ipc::Answer ci_inspect(ipc::Call& call);
// `kind`, `repo`, `job`: texts. IacRunResult.
ipc::Answer ci_run_local(ipc::Call& call);
// `image`: text. ImageScanResult.
ipc::Answer image_vuln_scan(ipc::Call& call);
// `repo`, `tag`: texts; `dockerfile`: text or null. ContainerBuildResult.
ipc::Answer container_build(ipc::Call& call);
// `repo`: text. BuildCacheStatus.
ipc::Answer build_cache_status(ipc::Call& call);
// `repo`: text. MonorepoTask list.
ipc::Answer monorepo_task_graph(ipc::Call& call);
// `repo`: text. IacFinding list.
ipc::Answer iac_inspect(ipc::Call& call);
// `repo`, `kind`: texts; `path`: text or null. IacRunResult.
ipc::Answer iac_run(ipc::Call& call);
// `repo`: text. EnvStatus.
ipc::Answer env_status(ipc::Call& call);

}  // namespace qm::commands_toolbox
