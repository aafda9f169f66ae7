#pragma once
// The process environment, read and (only during start-up) written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::env {

// The raw bytes of a variable; nothing when absent.
std::optional<std::string> get(const char* name);
// The value when present and valid UTF-8; nothing when absent or not valid text.
std::optional<std::string> get_utf8(const char* name);

void set(const char* name, const std::string& value);
void set_if_absent(const char* name, const std::string& value);

// The variables through which git ties the programs it starts to the repository it runs in: the
// Git folder, work tree, index, object folders and replacements, the prefix of a hook's or an
// alias's run and the `git -c` settings of the run that started it. They are the ones git itself
// drops when it enters another repository (a submodule: `git rev-parse --local-env-vars`), and
// GIT_CHERRY_PICK_HELP, which a rebase leaves to its `exec` lines and which makes a cherry-pick
// throw away CHERRY_PICK_HEAD where it stops on a conflict. GIT_CONFIG_KEY_<n> and
// GIT_CONFIG_VALUE_<n> go with GIT_CONFIG_COUNT.
const std::vector<std::string_view>& repository_bound_variables();

// Takes those variables out of this process's environment. The program is often started from
// inside git (a hook, a `!` alias, a rebase's `exec` line) or from a shell where GIT_DIR was set
// by hand, and then works on repositories of its own choosing: left in place, they would send
// every git it starts, and every terminal, task and hook, to that other repository. What the user
// sets that points at no repository stays (identity, GIT_SSH_COMMAND, GIT_ASKPASS, proxies,
// GIT_CONFIG_GLOBAL, GIT_CONFIG_SYSTEM, GIT_CONFIG_NOSYSTEM). Call it at start-up, before any
// other thread runs.
void forget_inherited_repository();

}  // namespace qm::env
