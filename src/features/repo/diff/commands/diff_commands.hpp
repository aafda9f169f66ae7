#pragma once
// The commands that look at changes and older versions of files: one file's change as text or as
// its two full versions side by side, a file's blame, its content at a revision, its patch in a
// commit, and the files a commit changed. Each runs its work as one blocking-pool job.
#include <optional>
#include <span>
#include <string>

#include "core/call/wrapper.hpp"
#include "core/records/fields.hpp"

namespace qm::repo::commands {

// The two versions of one changed file for a side-by-side view. Both texts are "" when either
// version is binary or too large; a missing version's text is "".
struct DiffPair {
    std::string original;
    std::string modified;
    bool original_missing = false;
    bool modified_missing = false;
    bool binary = false;
    bool too_large = false;

    bool operator==(const DiffPair&) const = default;
};

constexpr auto record_fields(const DiffPair*) {
    using namespace records;
    return record<DiffPair>("DiffPair",
                            req("original", &DiffPair::original),
                            req("modified", &DiffPair::modified),
                            req("original_missing", &DiffPair::original_missing),
                            req("modified_missing", &DiffPair::modified_missing),
                            req("binary", &DiffPair::binary),
                            req("too_large", &DiffPair::too_large));
}

// The original version (read under `old_file` when given, so a rename shows its old name's text)
// beside the modified one. Staged: HEAD against the index; otherwise the index against the
// working tree. The original is read first; either read's failure is the result.
// A blocking call. Throws the AppError of the side readers (git/diff.hpp).
DiffPair repo_diff_pair_body(const std::string& repo_path, const std::string& file, bool staged,
                             const std::optional<std::string>& old_file);

// `path`, `file`, `staged`: the changed lines of the file, a JSON string.
call::Answer repo_diff_file(call::Call& call);
// `path`, `file`, `staged`, optional `oldFile`: a DiffPair.
call::Answer repo_diff_pair(call::Call& call);
// `path`, `file`, optional `revspec` (HEAD when missing or blank): an array of BlameLine.
call::Answer file_blame(call::Call& call);
// `path`, `file`, `revspec`: the file's content at the revision, a JSON string.
call::Answer file_at_revision(call::Call& call);
// `path`, `file`, `commit`: the file's patch in the commit, a JSON string ("" when untouched).
call::Answer file_diff_at_commit(call::Call& call);
// `path`, `commit`: an array of CommitFileChange.
call::Answer commit_changes(call::Call& call);

}  // namespace qm::repo::commands
