#pragma once
// The sync reports: the health summary and the restore browser. Both only read.
#include "core/call/wrapper.hpp"

namespace qm::sync::commands {

// No arguments: a SyncHealthSummary over the stores and the newest manifest lines.
call::Answer sync_health_summary(call::Call& call);
// `req`: RestoreBrowseRequest (its fields optional); an array of RestoreBrowseGroup.
call::Answer sync_restore_browse(call::Call& call);

}  // namespace qm::sync::commands
