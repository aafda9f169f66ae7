#pragma once
// Repository discovery and the working-tree file viewer and folder browser.
#include <span>

#include "ipc/wrapper.hpp"

namespace qm::commands_settings {

// `roots`, `extras`, `maxDepth`: the repositories found (DiscoveredRepo array).
ipc::Answer discover_repos(ipc::Call& call);
// `path`, `rel`: one file as a FileView.
ipc::Answer repo_view_file(ipc::Call& call);
// `path`, `rel`: one folder as a DirListing.
ipc::Answer repo_browse_dir(ipc::Call& call);

std::span<const ipc::CommandBinding> repo_bindings();

}  // namespace qm::commands_settings
