/*
 * Answers questions about file changes and history by reading the arguments first and then running
 * one git reader inside a blocking job, whose result becomes the answer. The side-by-side pair is
 * the one answer assembled here: repo_diff_pair_body reads two sides and merges their flags and
 * texts into a DiffPair.
 */
#include "features/repo/diff/commands/diff_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "git/blame.hpp"
#include "git/diff.hpp"

namespace qm::repo::commands {

DiffPair repo_diff_pair_body(const std::string& repo_path, const std::string& file, bool staged,
                             const std::optional<std::string>& old_file) {
    // The old name applies to the original side alone. Both choices are existing strings, so the
    // reference binds to one of them without a copy.
    const std::string& original_file = old_file ? *old_file : file;
    // For a staged rename of a.txt to b.txt, this reads a.txt at HEAD and the next step reads
    // b.txt in the index.
    std::optional<git::DiffSide> original =
        staged ? git::diff_side_at_head(repo_path, original_file) : git::diff_side_in_index(repo_path, original_file);
    std::optional<git::DiffSide> modified =
        staged ? git::diff_side_in_index(repo_path, file) : git::diff_side_in_workdir_shown(repo_path, file);

    DiffPair pair;
    // An empty optional means that version does not exist. The flag lets the view tell this from
    // an existing empty file, whose text is "" too.
    pair.original_missing = !original;
    pair.modified_missing = !modified;
    // One side is enough to set a flag for the pair: a text original beside a binary modified
    // version gives binary = true.
    for (const auto* side : {&original, &modified}) {
        if (!*side) continue;
        pair.binary = pair.binary || (*side)->binary;
        pair.too_large = pair.too_large || (*side)->too_large;
    }
    // Runs after both sides have been looked at, since the second can still rule out showing the
    // first. The texts are moved out, so the sides must not be read afterwards.
    if (!pair.binary && !pair.too_large) {
        if (original) pair.original = std::move(original->text);
        if (modified) pair.modified = std::move(modified->text);
    }
    return pair;
}

call::Answer repo_diff_file(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    auto staged = args.req<bool>("staged");
    return call::record_answer(call::blocking_job([=] { return git::repo_file_diff(path, file, staged); }));
}

call::Answer repo_diff_pair(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    auto staged = args.req<bool>("staged");
    auto old_file = args.opt_path("oldFile");
    // Both sides are read within a single job, which holds copies of the arguments.
    return call::record_answer(call::blocking_job([=] { return repo_diff_pair_body(path, file, staged, old_file); }));
}

call::Answer file_blame(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    auto revspec = args.opt_ref_name("revspec");
    return call::record_answer(call::blocking_job([=] { return git::blame_file(path, file, revspec); }));
}

call::Answer file_at_revision(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    auto revspec = args.ref_name("revspec");
    return call::record_answer(call::blocking_job([=] { return git::read_file_at_revision(path, file, revspec); }));
}

call::Answer file_diff_at_commit(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto file = args.path("file");
    auto commit = args.ref_name("commit");
    return call::record_answer(call::blocking_job([=] { return git::file_diff_at_commit_text(path, file, commit); }));
}

call::Answer commit_changes(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto commit = args.ref_name("commit");
    return call::record_answer(call::blocking_job([=] { return git::commit_changed_files(path, commit); }));
}

}  // namespace qm::repo::commands
