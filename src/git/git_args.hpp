#pragma once
// Makes a Git network command use exactly the keyring helper chosen for each HTTP(S) remote,
// whatever helpers (a plaintext store, a memory cache) the user's configuration names.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::credentials {

// The argument list to give `git` (without the program name): for pull, push, clone, fetch,
// ls-remote, remote update, submodule update/add and lfs pull/push/fetch that reach HTTP(S)
// remotes, the list prefixed with `-c credential...` overrides; any other list unchanged. The
// command is found past git's own options (git::find_git_command), and the repository where they
// name it (`-C`, `--git-dir`) from `run_dir`, which is searched upward for it; each URL is looked
// up without its user information, which never becomes a child's argument. Throws the AppError of
// resolve_credential_backend; `git` must then not be started.
std::vector<std::string> credential_helper_args_for_remote(const std::filesystem::path& run_dir,
                                                           const std::vector<std::string>& args);

// True when the text parses as an absolute URL with the scheme http or https.
bool is_http_url(std::string_view text);

}  // namespace qm::credentials
