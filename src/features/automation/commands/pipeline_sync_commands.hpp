#pragma once
// The CI pipeline watch sync across repositories: new failures and recoveries become
// notifications and start the repositories' post-CI triggers. It answers here, above the forge
// whose watch it runs, because it starts this feature's triggers.
#include "core/call/wrapper.hpp"

namespace qm::automation::commands {

// `req`: PipelineWatchReq {paths, include_jobs}; a PipelineSyncResult {pipelines, notified,
// watched}. Each new notification is also shown on the desktop.
call::Answer forge_pipelines_sync(call::Call& call);

}  // namespace qm::automation::commands
