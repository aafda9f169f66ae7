#pragma once
// Renaming local branches across many repositories by replacing a plain text in their names:
// the plan of each repository (read only), and its execution through `git branch -m`, which
// refuses an existing or invalid new name and carries the branch's configuration and HEAD along.
// A path that is no repository gives one row saying so; nothing fails the whole call.
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::productivity {

struct BranchRenameRow {
    std::string repo_path;  // as the caller sent it
    std::string from;
    std::string to;
    bool ok = false;
    std::string message;  // empty on success

    bool operator==(const BranchRenameRow&) const = default;
};

constexpr auto record_fields(const BranchRenameRow*) {
    using namespace records;
    using R = BranchRenameRow;
    return record<R>("BranchRenameRow", req("repo_path", &R::repo_path), req("from", &R::from), req("to", &R::to),
                     req("ok", &R::ok), req("message", &R::message));
}

// Every non-overlapping occurrence of `pattern`, left to right, replaced by `replacement`; the
// text put in is not searched again. An empty pattern changes nothing.
std::string replace_all_plain(const std::string& name, const std::string& pattern, const std::string& replacement);

// The planned renames of every repository, in argument order, each with `ok` true.
std::vector<BranchRenameRow> branch_rename_preview(const std::vector<std::string>& repos, const std::string& pattern,
                                                   const std::string& replacement);

// The planned renames carried out one by one; a failed one reports Git's reason in its row.
std::vector<BranchRenameRow> branch_rename_apply(const std::vector<std::string>& repos, const std::string& pattern,
                                                 const std::string& replacement);

}  // namespace qm::productivity
