#pragma once
// The unified inbox across every stored forge account: issues, pull and merge requests, releases.
// Each reads the optional `opts` (UnifiedListOptions; absent or null: every account, "open", 50
// each) before anything is sent, and answers one array, newest first.
#include "core/call/wrapper.hpp"

namespace qm::commands_forge_accounts {

ipc::Answer multiforge_unified_issues(ipc::Call& call);
ipc::Answer multiforge_unified_prs(ipc::Call& call);
ipc::Answer multiforge_unified_releases(ipc::Call& call);

}  // namespace qm::commands_forge_accounts
