#pragma once
// The restore drill of a local backup folder.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// `destination`, `restoreTo` (absolute folders), `maxFiles` (0: 100); the RestoreDrillReport.
ipc::Answer backup_restore_drill(ipc::Call& call);

}  // namespace qm::advanced::commands
