#pragma once
// The restore drill of a local backup folder.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// `destination`, `restoreTo` (absolute folders), `maxFiles` (0: 100); the RestoreDrillReport.
call::Answer backup_restore_drill(call::Call& call);

}  // namespace qm::advanced::commands
