#pragma once
// The commands that read and change config.toml's settings (not its forge hosts). Each one that
// changes the file holds the file's lock from its read to its write.
#include <string_view>
#include <vector>

#include "core/call/wrapper.hpp"
#include "features/settings/extra_paths.hpp"

namespace qm::settings::commands {

// The stored AppConfig (a new file with the defaults on first use).
call::Answer load_config(call::Call& call);
// Stores `cfg`, keeping the stored `gitlab_hosts` and `forge_hosts`; null.
call::Answer save_config(call::Call& call);
// The path of config.toml as text; reads and creates nothing.
call::Answer config_path(call::Call& call);
// Sets `first_run_dismissed` and answers the record as written.
call::Answer dismiss_first_run(call::Call& call);
// Appends the existing path `extra` to `extra_paths` unless an equal path is there.
call::Answer add_path(call::Call& call);
// Removes every path equal to `extra` from `extra_paths` and writes the record.
call::Answer remove_path(call::Call& call);

using settings::same_path;

}  // namespace qm::settings::commands
