#pragma once
// What a rebase stopped on a conflict leaves for git's own `rebase --continue`, `--skip` and
// `--abort`: every file of the Git folder's rebase-merge/ folder by name and bytes, and the
// rebase's files beside it (REBASE_HEAD, MERGE_HEAD and MERGE_MODE of a merge line's stop,
// MERGE_MSG, SQUASH_MSG, AUTO_MERGE, ORIG_HEAD), so that a stop made by the program and git's own
// stop on an identical copy can be compared byte for byte.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_env.hpp"

namespace qm::test {

inline std::vector<std::string> rebase_state(const std::filesystem::path& work_tree) {
    const std::filesystem::path git = work_tree / ".git";
    std::vector<std::string> files;
    if (std::filesystem::is_directory(git / "rebase-merge"))
        for (const auto& e : std::filesystem::directory_iterator(git / "rebase-merge"))
            files.push_back("rebase-merge/" + e.path().filename().string());
    std::sort(files.begin(), files.end());
    for (const char* name :
         {"REBASE_HEAD", "MERGE_HEAD", "MERGE_MODE", "MERGE_MSG", "SQUASH_MSG", "AUTO_MERGE", "ORIG_HEAD", "CHERRY_PICK_HEAD"})
        files.push_back(name);
    std::vector<std::string> state;
    for (const std::string& f : files)
        state.push_back(f + ": " + (std::filesystem::is_regular_file(git / f) ? read_file(git / f) : std::string("(none)")));
    return state;
}

}  // namespace qm::test
