#pragma once
// The working-tree file viewer and folder browser of a repository.
#include "core/call/wrapper.hpp"

namespace qm::repo_files {

// `path`, `rel`: one file as a FileView.
call::Answer repo_view_file(call::Call& call);
// `path`, `rel`: one folder as a DirListing.
call::Answer repo_browse_dir(call::Call& call);

}  // namespace qm::repo_files
