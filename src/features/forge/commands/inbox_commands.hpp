#pragma once
// The unified inbox across every stored forge account: issues, pull and merge requests, releases.
// Each reads the optional `opts` (UnifiedListOptions; absent or null: every account, "open", 50
// each) before anything is sent, and answers one array, newest first.
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

call::Answer multiforge_unified_issues(call::Call& call);
call::Answer multiforge_unified_prs(call::Call& call);
call::Answer multiforge_unified_releases(call::Call& call);

}  // namespace qm::forge::commands
