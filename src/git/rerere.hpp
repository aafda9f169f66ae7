#pragma once
// The records git keeps of conflict resolutions ("rerere"), kept as git 2.39 keeps them, so that a
// stop the program makes and git's own record and replay the same resolutions.
//
// A conflicted file is known by its normalised form: each hunk's markers without their labels
// ("<<<<<<<", "=======", ">>>>>>>"), a diff3 base section left out, and the two sides in the
// order of their bytes (the smaller first); its id is the SHA-1 over each hunk's two sides, each
// followed by a NUL. At a stop, rr-cache/<id>/preimage holds that form and MERGE_RR an
// "<id>\t<path>\0" record per path ("Recorded preimage for '<path>'"); where rr-cache/<id> holds
// resolutions already, each variant's ("postimage", "postimage.<n>") is merged in turn into the
// file's form (its preimage the base, the form left as its "thisimage"), and the first that merges
// cleanly lands in the file ("Resolved '<path>' using previous resolution.", staged as well with
// rerere.autoUpdate: "Staged '<path>' ..."), with no record kept in MERGE_RR; where none merges,
// the form is recorded as a new variant (the first number holding neither image: "preimage.<n>",
// "<id>.<n>" in MERGE_RR). At the commit that follows, each path of MERGE_RR resolved in the index gets
// its file's bytes as rr-cache/<id>/postimage ("Recorded resolution for '<path>'.") and leaves
// MERGE_RR. A rebase's skip or abort drops the records that never got a resolution, as git's
// rerere clears them.
//
// Only the paths git's rerere takes are taken: both sides staged as regular files, and a file that
// holds at least one conflict. Anything this does not match byte for byte (attributes, a merge
// driver or line-ending conversion on a conflicted path, a text git takes as binary, markers nested
// or left open, two paths with one id where rr-cache already holds it, a name in rr-cache/<id> git
// would read otherwise) answers none: the caller leaves the whole operation
// to git's own command. A stop with several paths of one new id records them as git's variants,
// and the commit that resolves them all records each variant's postimage; a file left with its
// markers among them, or a rebase's skip or abort of such a stop, is git's.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp. Blocking.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/libgit2.hpp"
#include "git/merge_landing.hpp"

namespace qm::git {

// Whether git's command records or replays resolutions here: rerere.enabled, or without it an
// rr-cache folder in the common Git folder.
bool rerere_enabled(git_repository* repo);

// A conflicted file's normalised form, its id and its number of conflicts; none for markers git's
// rerere would fail on (nested, out of order, left open).
struct RerereForm {
    std::string text, id;
    std::size_t hunks = 0;
};
std::optional<RerereForm> rerere_form(std::string_view file);

// What git's rerere does at a stop on the conflicts of `merged`.
struct RerereStop {
    struct Path {
        std::string path, id, preimage;
        std::optional<std::string> postimage;  // the resolution replayed into the file
        // Paths of one id met for the first time take its variants in turn: 0 ("preimage",
        // "<id>" in MERGE_RR), then 1 ("preimage.1", "<id>.1"), ...
        int variant = 0;
        // The variants of a conflict recorded before whose resolutions were tried on the file, in
        // turn until one merged cleanly (then `variant` and `postimage` are that one's).
        std::vector<int> tried;
    };
    std::vector<Path> paths;  // by path, as git goes through them
    bool auto_update = false;
};
std::optional<RerereStop> plan_rerere_stop(git_repository* repo, const MergedTrees& merged);

// `merged` as the work tree and the index take it once rerere has run: each replayed path's
// result holds the resolution, and with rerere.autoUpdate it is staged (its stages gone).
MergedTrees with_resolutions(git_repository* repo, const MergedTrees& merged, const RerereStop& plan);

// The records of the stop written (rr-cache, MERGE_RR); answers git's lines for standard error.
std::string record_rerere_stop(git_repository* repo, const RerereStop& plan);

// What git's rerere does at the commit that ends a stop: the paths of MERGE_RR, each resolved
// (none left unmerged in `index`), with the bytes of its file in the work tree. A file added with
// its markers still in is no resolution: git takes its form as the conflict's preimage anew
// ("Recorded preimage for '<path>'" again) and keeps its record in MERGE_RR.
struct RerereCommit {
    struct Path {
        std::string path, id;
        std::string postimage;  // the file's bytes; for one still conflicted, its form
        bool conflicted = false;
        int variant = 0;  // "postimage.<n>" for a variant's record
    };
    std::vector<Path> paths;
    bool keeps_records() const {
        for (const Path& p : paths)
            if (p.conflicted) return true;
        return false;
    }
};
std::optional<RerereCommit> plan_rerere_commit(git_repository* repo, git_index* index);

// The resolutions recorded and MERGE_RR left with the records of files still conflicted;
// answers git's lines for standard error.
std::string record_rerere_commit(git_repository* repo, const RerereCommit& plan);

// Whether MERGE_RR still holds records of a stop that has not ended: git's rerere would carry
// them into the next stop's records, which a stop written here does not.
bool rerere_records_pending(git_repository* repo);

// What git's rebase --skip and --abort drop of a stop's records: the ids of MERGE_RR that never
// got a resolution (their preimage, postimage and thisimage removed, their folder where it is left
// empty), then MERGE_RR itself, which the caller removes. Nothing where rerere is off (git looks at
// no record then); none for a MERGE_RR git would read otherwise (a variant's "<id>.<n>").
struct RerereClear {
    std::vector<std::string> ids;
};
std::optional<RerereClear> plan_rerere_clear(git_repository* repo);
void clear_rerere(git_repository* repo, const RerereClear& plan);

}  // namespace qm::git
