#pragma once
// The commands that read and change config.toml's settings (not its forge hosts). Each one that
// changes the file holds the file's lock from its read to its write.
#include <string_view>
#include <vector>

#include "core/call/wrapper.hpp"
#include "features/settings/extra_paths.hpp"

namespace qm::commands_settings {

// The stored AppConfig (a new file with the defaults on first use).
ipc::Answer load_config(ipc::Call& call);
// Stores `cfg`, keeping the stored `gitlab_hosts` and `forge_hosts`; null.
ipc::Answer save_config(ipc::Call& call);
// The path of config.toml as text; reads and creates nothing.
ipc::Answer config_path(ipc::Call& call);
// Sets `first_run_dismissed` and answers the record as written.
ipc::Answer dismiss_first_run(ipc::Call& call);
// Appends the existing path `extra` to `extra_paths` unless an equal path is there.
ipc::Answer add_path(ipc::Call& call);
// Removes every path equal to `extra` from `extra_paths` and writes the record.
ipc::Answer remove_path(ipc::Call& call);

using settings::same_path;

}  // namespace qm::commands_settings
