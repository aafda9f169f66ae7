#pragma once
// The sharing `core.sharedRepository` asks of the files git makes in a repository, read as git
// reads it, and the mode git gives such a file.
#include <optional>
#include <string>

namespace qm::git {

// git's read of `value` as a config value of the type `type` ("int", "bool"), its output; none
// where git says anything else. Where git dies of it, refused (AppError Git) in git's words naming
// `key`.
std::optional<std::string> config_value_read_as(const std::string& at, const char* type, const std::string& key,
                                                const std::string& value);

// The sharing the last `core.sharedRepository` value `value` asks (none where it is a key alone):
// 0 none, above 0 the bits added to what the umask leaves, below 0 the file mode the bits are set
// to, negated. None where git's reading of it cannot be told. Where git dies of it, refused
// (AppError Git) in git's words: none of git's names for it, an octal number or a boolean as git
// reads one, or a file mode whose owner cannot read and write.
std::optional<int> sharing_of(const std::string& at, const std::optional<std::string>& value);

// The sharing of the repository at `at` (see sharing_of; 0 where the key is not set), from its
// configuration as git reads it.
std::optional<int> repository_sharing(const std::string& at);

// Gives the file open at `fd` the mode git gives a file it makes under the sharing `shared`: the
// mode it was made with, the sharing's bits added (or set in place of its own), write bits only
// where its owner may write, execute bits after read bits where its owner may execute. False
// where its mode cannot be read or set.
bool share_as_git_does(int fd, int shared);

// Gives the folder open at `fd` the mode git gives a folder it makes under the sharing `shared`:
// a file's (share_as_git_does), execute bits after every read bit, and set-group-ID where the
// group gains any access. False where its mode cannot be read or set.
bool share_folder_as_git_does(int fd, int shared);

}  // namespace qm::git
