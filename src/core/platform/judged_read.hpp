#pragma once
// Reading one file under a root where the path gate judged it, for a reader that holds no landing
// of its own (a manifest, a file named by a request, a file a walk listed): the path walked from
// the root by confine::land_beneath, then opened through the folder the walk held, never by the
// joined name again.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"

namespace qm::confine {

// `rel` normalised (`rules`) and walked by land_beneath, then opened read-only where the walk
// judged it (open_judged_file: no link followed at the last step, never waiting, a regular file
// only; kNotRegularFile otherwise, EISDIR for a folder, ENOENT when missing, ELOOP when a link
// stands there now). EXDEV when the text or a link on the way leads out of the root; EACCES when
// it lies in Git's folder or the common folder, unless `git_folder_too`; EISDIR for the root.
std::expected<files::UniqueFd, int> open_judged_beneath(const std::filesystem::path& root, std::string_view rel,
                                                        NormalizeRules rules = {}, bool git_folder_too = false);

// That file's bytes: at most `limit` + 1 of them (all when `limit` is the largest value), so a file
// longer than `limit` shows as longer.
std::expected<std::string, int> read_judged_beneath(const std::filesystem::path& root, std::string_view rel,
                                                    std::uint64_t limit = UINT64_MAX, NormalizeRules rules = {},
                                                    bool git_folder_too = false);

// One entry of a folder listed where the gate judged it: its name and what stands there, its own
// entry (a link is not followed).
struct JudgedEntry {
    std::string name;
    TargetKind kind = TargetKind::Other;
};

// The entries of the folder `rel` (normalised and walked as above; "" is the root when
// `rules.allow_empty`), listed from the folder's own descriptor, opened where the walk judged it,
// never by the joined name: in the order the file system lists them, "." and ".." left out.
// EXDEV when it lies out of the root, EACCES in Git's folder (unless `git_folder_too`), ENOENT
// when missing, ENOTDIR when no folder stands there, ELOOP when a link stands there now.
std::expected<std::vector<JudgedEntry>, int> list_judged_beneath(const std::filesystem::path& root,
                                                                 std::string_view rel, NormalizeRules rules = {},
                                                                 bool git_folder_too = false);

}  // namespace qm::confine
