#pragma once
// The unified release list: the latest releases of the recently updated repositories of every
// GitHub and GitLab account, newest first. Each account is bounded (15 GitHub repositories or 12
// GitLab projects, five releases each, and the per-account limit); one account's or one
// repository's failure only leaves its releases out. Blocks: call it from a runtime task.
#include <optional>
#include <string>
#include <vector>

#include "features/forge/inbox_records.hpp"
#include "features/forge/list_request_records.hpp"
#include "features/forge/unified_inbox.hpp"

namespace qm::forge {

// The releases of one account as its forge lists them, at most `limit`. Throws the client's
// AppError when the repository listing gets no answer; a refused or odd listing gives none.
std::vector<UnifiedRelease> fetch_account_releases(const multiforge::ForgeAccount& account, const std::string& token,
                                                   std::uint32_t limit);

// The whole list; none stands for the default options. A credential-store error ends the run
// with that error; accounts without a token are skipped.
std::vector<UnifiedRelease> unified_releases(const std::optional<UnifiedListOptions>& options,
                                             const InboxSources& sources);

}  // namespace qm::forge
