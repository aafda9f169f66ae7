#pragma once
// A repository's submodules read and configured through libgit2, without starting `git`: the
// list with each submodule's recorded commits and one-word state, and the branch a submodule
// follows, and the argument lists of the `git submodule` runs. The two reads are blocking calls (run them on the blocking pool); each opens the repository
// exactly at the given path and releases every handle before it returns.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "git/model/submodule.hpp"

namespace qm::git {

// libgit2's submodule status bits that choose the state word (the value is masked to its
// fourteen defined bits first).
inline constexpr std::uint32_t kSubmoduleStatusMask = 0x3FFF;

// The state word for a submodule's status bits, by the first rule that applies:
// status unreadable -> needs_init; recorded neither in HEAD nor in the index and no working
// folder -> needs_init; working folder uninitialised (0x80) -> needs_init; its own index or
// tracked files changed (0x800, 0x1000) -> modified; untracked files (0x2000) -> untracked;
// checked-out commit differs from the superproject's index (0x400) -> uncommitted; added,
// deleted or changed in the superproject's index (0x10, 0x20, 0x40) -> needs_update; else
// unchanged.
SubmoduleStatus submodule_status_word(bool status_read, std::uint32_t bits, bool initialized, bool has_workdir);

// Every submodule of the repository at `path`, sorted by name. `url` carries no user
// information; `branch` is the repository configuration's submodule.<name>.branch, else the
// one of .gitmodules, none when unset, empty or not UTF-8 (so a branch set_submodule_branch
// wrote shows at once); `has_workdir` tests
// `path`/<submodule path>/.git exactly as given (links followed). A submodule without a usable
// name is left out; one whose status cannot be read is reported needs_init.
// Throws AppError: open_repo's (RepoNotFound, Git), Git for a failed enumeration (a repository
// whose submodule configuration libgit2 reports as not found gives an empty list).
std::vector<SubmoduleInfo> list_submodules(const std::string& path);
// Whether no submodule is within reach of an operation on the work tree at `workdir` that
// moves between HEAD and `commits` (full ids: the commits it brings in, their merge bases, a
// rebase's steps): none is in the index, HEAD or any of `commits`, no `.gitmodules` is in any
// of them nor in the work tree, and HEAD names a commit. git's `submodule.recurse` then changes
// nothing of what git does. False where git cannot say.
bool no_submodule_in_reach(const std::string& workdir, const std::vector<std::string>& commits);

// Sets "submodule.<name>.branch" in the repository's configuration (its own config file, not
// .gitmodules) to `branch` as given, or removes the key when `branch` is blank; removing a key
// that is not there is no error. `name` is used untrimmed in the key.
// Throws AppError: Invalid "submodule name is empty" for a blank name (before anything is
// opened), open_repo's, Git for a configuration that cannot be opened or written.
void set_submodule_branch(const std::string& path, const std::string& name, const std::string& branch);

// The `git` arguments of the four `git submodule` runs the window's commands and the bridge's
// routes make. The caller's operands always follow "--" and go in exactly as received (trimming
// only decides emptiness). Each throws AppError Invalid
// before anything runs:
// - add: "submodule URL is empty", "submodule target path is empty" (blank values, in that
//   order); a target path or a non-blank branch that starts with "-" is refused as well, since
//   Git's submodule scripts hand both on to further commands.
// - update / sync: `name` "" means every submodule; a name that starts with "-" is refused.
// - deinit: "submodule name is empty" for a blank name; a name that starts with "-" is refused.
std::vector<std::string> submodule_add_args(const std::string& url, const std::string& target_path,
                                            const std::optional<std::string>& branch);

// Why `git submodule add` must not place a submodule at `target_path` in the work tree at
// `repo_path`, or nothing: "path '{}' escapes the repo root" for an absolute path, a ".." part or
// a link on the way that leads out; "submodule target path '{}' is inside the Git folder" for a
// ".git" part in any letter case (".git/x", "./.git/z", "a/.git/w") or a link that leads into
// Git's folder or its common folder (the clone would land among hooks and configuration). A
// blank path is left to submodule_add_args.
std::optional<std::string> submodule_target_refusal(const std::string& repo_path, const std::string& target_path);
std::vector<std::string> submodule_update_args(const std::string& name, bool init, bool recursive);
std::vector<std::string> submodule_sync_args(const std::string& name);
std::vector<std::string> submodule_deinit_args(const std::string& name, bool force);

}  // namespace qm::git
