#pragma once
// The working-tree file viewer and folder browser of a repository.
#include "core/call/wrapper.hpp"

namespace qm::repo_files {

// `path`, `rel`: one file as a FileView.
ipc::Answer repo_view_file(ipc::Call& call);
// `path`, `rel`: one folder as a DirListing.
ipc::Answer repo_browse_dir(ipc::Call& call);

}  // namespace qm::repo_files
