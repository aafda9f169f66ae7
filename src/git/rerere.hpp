#pragma once
// The records git keeps of conflict resolutions ("rerere"), kept as git 2.39 keeps them, so that a
// stop the program makes and git's own record and replay the same resolutions.
//
// A conflicted file is known by its normalised form: each hunk's markers without their labels
// ("<<<<<<<", "=======", ">>>>>>>"), a diff3 base section left out, and the two sides in the order
// of their bytes (the smaller first); its id is the SHA-1 over each hunk's two sides, each followed
// by a NUL. At a stop, rr-cache/<id>/preimage holds that form and MERGE_RR an "<id>\t<path>\0"
// record per path ("Recorded preimage for '<path>'"); where rr-cache/<id> holds resolutions
// already, each variant's ("postimage", "postimage.<n>") is merged in turn into the file's form
// (its preimage the base, the form left as its "thisimage"), and the first that merges cleanly
// lands in the file ("Resolved '<path>' using previous resolution.", staged as well with
// rerere.autoUpdate: "Staged '<path>' ..."), with no record kept in MERGE_RR; where none merges,
// the form is recorded as a new variant (the first number holding neither image: "preimage.<n>",
// "<id>.<n>" in MERGE_RR). Records an earlier stop left in MERGE_RR are carried into the next
// stop's, as git's rerere carries them: one whose path conflicts again gives way (its variant's
// images dropped) to the new conflict's record, one whose file has been resolved since records its
// resolution ("Recorded resolution for '<path>'."), and one whose file still holds its markers
// records its form again, or takes a resolution that merges into it (written into the file alone).
// Their files are read as the stop leaves them: changed in the work tree and not added where the
// merge leaves the path alone, or the merge's own where the path conflicts again without markers
// (its file then the resolution, a link or a folder the stop puts there too), through a link as
// git reads through it (one leading to a path of the work tree). One that cannot be opened
// (deleted, a folder in its place, a link leading nowhere), or whose rr-cache folder is gone,
// keeps its record, with git's complaint. At the commit that follows
// a stop, each path of MERGE_RR resolved in the index gets its file's bytes as
// rr-cache/<id>/postimage ("Recorded resolution for '<path>'.") and leaves MERGE_RR. A rebase's
// skip or abort drops the records whose variant never got a resolution, as git's rerere clears
// them. git's commit does not run rerere where a rebase's continue commits nothing: the records
// wait for the next stop, or stay once the rebase ends.
//
// Only the paths git's rerere takes are taken: both sides staged as regular files, and a file that
// holds at least one conflict, read as the work tree holds it (its line endings converted; git's
// preimage keeps a line outside the conflicts up to a NUL in it). Anything this does not match
// byte for byte (attributes other than line endings, `-text`, `-diff`, `-merge` and `binary`, a
// merge driver, a resolution to merge into a text git takes as binary or with its binary driver,
// markers left open or out of order in an earlier record's file, a link at a path an earlier
// record names leading into the Git folder, out of the work tree or to another link, a resolution
// staged into such a file, written through a link or replayed from another variant than its
// record's, a name in rr-cache/<id> git would read otherwise) answers none: the caller leaves the
// whole operation to git's own command.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp. Blocking.
#include <functional>
#include <map>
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

// A conflicted file's normalised form, its id and its number of conflicts (a conflict nested in
// another normalised within its side, counted and hashed with the outer one alone); none for
// markers git's rerere fails on (out of order, left open).
struct RerereForm {
    std::string text, id;
    std::size_t hunks = 0;
};
std::optional<RerereForm> rerere_form(std::string_view file);

struct RerereCommit;

// What git's rerere does at a stop on the conflicts of `merged`.
struct RerereStop {
    struct Path {
        std::string path, id, preimage;
        std::optional<std::string> postimage;  // the resolution replayed into the file
        // Where the path's line endings are converted: the blob the work tree's writer turns into
        // `postimage`, which the index takes where the resolution is staged.
        std::optional<std::string> blob;
        // Paths of one id met for the first time take its variants in turn: 0 ("preimage",
        // "<id>" in MERGE_RR), then 1 ("preimage.1", "<id>.1"), ...
        int variant = 0;
        // The variants of a conflict recorded before whose resolutions were tried on the file, in
        // turn until one merged cleanly (then `variant` and `postimage` are that one's).
        std::vector<int> tried;
        bool carried = false;     // a record an earlier stop left in MERGE_RR
        bool resolution = false;  // carried, its file resolved since: `preimage` holds its bytes
        bool stray_postimage = false;  // a resolution left in the variant recorded anew, dropped
        // Carried, nothing could be opened at its path: why git says it could not, the record
        // kept as it was.
        std::string unopened;
        // Carried, its conflict's folder gone: its preimage cannot be written, the record kept.
        bool unwritable = false;
    };
    std::vector<Path> paths;  // by path, as git goes through them
    // Earlier records whose paths conflict again: their variants' images dropped first.
    std::vector<std::pair<std::string, int>> dropped;
    // Conflicted files whose markers git's rerere cannot read (out of order, a conflict left
    // open): named, and passed over.
    std::vector<std::string> unparsed;
    bool auto_update = false;
    // A resolution replayed whose line endings git's staging would judge by guessing text: staged
    // (rerere.autoUpdate set by the caller), it is git's.
    bool staging_guessed = false;
    // What the plan read: each path's file in the work tree as the stop leaves it (none where
    // nothing could be opened), whether any was read through a link, and MERGE_RR as it was.
    std::map<std::string, std::optional<std::string>> read;
    bool read_through_link = false;
    std::optional<std::string> merge_rr;
    bool replays() const;
};

// Why a stop on `merged`'s conflicts is refused before anything is written: a conflicted file
// whose markers git's rerere would record, its folder in rr-cache a symbolic link (git reads and
// writes its records through it, wherever it leads) or anything but a folder (git fails to write
// them there and says it recorded them all the same). Its words ("rr-cache/<id> in the Git folder
// is ..."), the caller saying what was not done; none where each such folder is one or is missing.
std::optional<std::string> rerere_folder_refused(git_repository* repo, const MergedTrees& merged);
// Whether rr-cache holds anything but folders, so that a stop may meet one of those above.
bool rerere_cache_holds_other_than_folders(git_repository* repo);

// Whether the work tree and MERGE_RR still hold what `plan` read (once a hook has run after the
// stop landed, say): its records are then the ones git's rerere makes there.
bool rerere_reads_as_planned(git_repository* repo, const RerereStop& plan);
// The records an earlier stop left are those of MERGE_RR, or where `committed` is given those the
// commit about to be written leaves (and the images it records); their files are read in the work
// tree, judged against `index`. Without an index, records left in MERGE_RR answer none. Where
// local changes are set aside first, `index` is the one the hard reset writes (HEAD's) and
// `before_reset` the one it stood as: the reset's files are read as `index` holds them, and a
// path whose file the reset takes away or leaves out, or any link, answers none.
std::optional<RerereStop> plan_rerere_stop(git_repository* repo, const MergedTrees& merged, git_index* index,
                                           const RerereCommit* committed = nullptr, git_index* before_reset = nullptr);

// `merged` as the work tree and the index take it once rerere has run: each replayed path's
// result holds the resolution, and with rerere.autoUpdate it is staged (its stages gone).
MergedTrees with_resolutions(git_repository* repo, const MergedTrees& merged, const RerereStop& plan);

// The records of the stop written (rr-cache, MERGE_RR); answers git's lines for standard error.
std::string record_rerere_stop(git_repository* repo, const RerereStop& plan);
// The same for a stop landed with the merge's own files, markers and all (as git's merge writes
// them before a hook on the index runs): each resolution replayed is written into its file here,
// and `after_files` (the index written where rerere.autoUpdate stages them, its hook run) runs
// with MERGE_RR's lock held, the records put in place after it, as git's rerere puts them. Its
// words follow the stop's.
std::string record_rerere_stop(git_repository* repo, const RerereStop& plan, const std::function<std::string()>& after_files);

// What git's rerere does at the commit that ends a stop: the paths of MERGE_RR, each resolved
// (none left unmerged in `index`), with the bytes of its file in the work tree. A file added with
// its markers still in is no resolution: the resolutions of its conflict's variants (one the same
// commit records for another path too) are tried on it, and where none merges git takes its form
// as its variant's preimage anew ("Recorded preimage for '<path>'" again) and keeps its record in
// MERGE_RR; where one merges, git writes it into the file after the commit ("Resolved '<path>'
// using previous resolution.", the record gone), which this matches for a resolution recorded
// before, without rerere.autoUpdate.
struct RerereCommit {
    struct Path {
        std::string path, id;
        std::string postimage;  // the file's bytes; for one still conflicted, its form
        bool conflicted = false;
        int variant = 0;  // "postimage.<n>" ("preimage.<n>" where conflicted) for a variant's record
        // For one still conflicted, the variants whose resolutions were tried on it, none merging
        // (or the last, `replayed`, merging).
        std::vector<int> tried;
        // The resolution of another variant than the record's that merges into the file: written
        // into it once committed (the index left as it is), the record's own variant dropped.
        std::optional<std::string> replayed;
    };
    std::vector<Path> paths;  // by path, as git goes through them
};
// Where `into_files` is not given, a resolution that would merge into a file still conflicted
// answers none.
std::optional<RerereCommit> plan_rerere_commit(git_repository* repo, git_index* index, bool into_files = false);

// git's commit summary counts the changes of a file its rerere rewrote after the commit as the
// file then stands (the commit's blob read back from the work tree): the tree it counts, `tree`
// with each such file holding its resolution; none where the commit against `parent` does more
// than change files' contents (its summary naming more than the counts).
std::optional<std::string> counted_tree(git_repository* repo, const std::string& parent, const std::string& tree,
                                        const RerereCommit& plan);
// `summary` (git's summary of a commit that only changes files) with its counts taken against
// `counted` in place of the commit's own tree.
std::string recounted_summary(git_repository* repo, const std::string& summary, const std::string& parent,
                              const std::string& counted);

// The resolutions recorded and MERGE_RR left with the records of files still conflicted;
// answers git's lines for standard error.
std::string record_rerere_commit(git_repository* repo, const RerereCommit& plan);

// What git's rebase --skip and --abort drop of a stop's records: the records of MERGE_RR whose
// variant never got a resolution (both images), each variant's preimage, postimage and thisimage
// removed ("<image>.<n>" for variant n), its folder where it is left empty), then MERGE_RR itself,
// which the caller removes. Nothing where rerere is off (git looks at no record then); none for a
// MERGE_RR or an rr-cache folder git would read otherwise.
struct RerereClear {
    std::vector<std::pair<std::string, int>> records;  // id and variant
};
std::optional<RerereClear> plan_rerere_clear(git_repository* repo);
void clear_rerere(git_repository* repo, const RerereClear& plan);

}  // namespace qm::git
