#pragma once
// The commit graph's two commands. Each runs its work as one blocking-pool job and answers the
// record the job made.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::repo {

// `path` (string), `all` (boolean), `skip` and `limit` (integers 0 to 4294967295), `lanes`
// (array of string-or-null, the previous page's "lanes"); answers the CommitGraphPage.
call::Answer commit_graph_page(call::Call& call);
// `path` (string), `source` (string); answers the CombinePreview.
call::Answer commit_graph_combine_preview(call::Call& call);

}  // namespace qm::repo
