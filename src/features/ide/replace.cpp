/*
 * Replaces a literal text across the workspace in two stages, a preview with a line excerpt before
 * and after each match, and an apply that starts by making that preview again. The preview reads
 * files below a root descriptor held open for the whole walk and gathers matches up to a limit.
 * Apply refuses a truncated preview, then reads every listed file again and builds its new text in
 * memory. Only when the whole plan is complete does it go to one change set, whose byte counts are
 * paired with the plan by index.
 */
#include "features/ide/replace.hpp"

#include <fcntl.h>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "features/ide/change_set.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

// What one file of the preview walk gave.
struct FilePreview {
    // Stays false when the file gave no editable text; the walk then counts it as skipped.
    bool scanned = false;
    // Kept as a value so that the walk's second callback can throw it when it handles this file.
    std::optional<AppError> failure;  // reading an existing regular file failed
    std::vector<IdeReplaceMatch> matches;
};

// The file is read below the held root, no link followed on its way: a folder the walk listed
// and that was swapped for a link since is not read through.
FilePreview preview_file(int root, std::string_view rel, std::string_view query, std::string_view replacement,
                         bool case_sensitive, std::size_t cap) {
    FilePreview out;
    std::optional<EditableTextFile> file;
    try {
        file = read_editable_text_file(root, rel);
    } catch (const AppError& e) {
        out.failure = e;
        return out;
    }
    if (!file) return out;
    out.scanned = true;
    // Each matching line is replaced once, for all its matches.
    std::uint32_t replaced_for = 0;
    std::string replaced;
    for (const LineMatch& m : find_line_matches(file->text, query, case_sensitive, cap)) {
        if (m.line_number != replaced_for) {
            replaced = replace_all_matches(m.line, query, replacement, case_sensitive).first;
            replaced_for = m.line_number;
        }
        LineExcerpt before = line_excerpt(m.line, m.offset);
        // The offset belongs to the old line and may lie past the end of the new one. Removing
        // "foo" from "foo foo" leaves one space, so the second match's offset 4 is cut to 1.
        LineExcerpt after = line_excerpt(replaced, std::min(m.offset, replaced.size()));
        // The path is left empty here and filled in by the walk, which knows the form relative to
        // the repository.
        out.matches.push_back({"", m.line_number, column_of(m.line, m.offset), static_cast<std::uint32_t>(m.offset),
                               std::move(before.text), std::move(after.text), before.truncated || after.truncated});
    }
    return out;
}

// Apply gets these checks too, through the preview it makes first.
void check_query(std::string_view query) {
    if (query.empty()) throw AppError::invalid("replace query is required");
    if (query.find('\0') != std::string_view::npos) throw AppError::invalid("replace query contains a null byte");
}

// A file's new text, built and checked before anything is written.
struct PlannedWrite {
    ResolvedRepoEntry entry;
    std::string old_text;
    std::string new_text;
    bool had_bom = false;
    mode_t mode = 0;
    std::uint32_t replacements = 0;
};

}  // namespace

// Copies the text between matches and puts the replacement in literally, without searching it
// again. For "a-b-c" with "-" replaced by "+", the offsets 1 and 3 give "a+b+c" and 2. The offsets
// must ascend without overlap, or `at - copied` would wrap around.
std::pair<std::string, std::uint32_t> replace_all_matches(std::string_view text, std::string_view query,
                                                          std::string_view replacement, bool case_sensitive) {
    std::string out;
    std::uint32_t count = 0;
    std::size_t copied = 0;
    for (std::size_t at : find_match_offsets(text, query, case_sensitive)) {
        out.append(text.substr(copied, at - copied));
        out.append(replacement);
        // Every match is taken to be as long as the query in bytes, also when case is ignored.
        copied = at + query.size();
        ++count;
    }
    // Adds the tail after the last match; without a match this is the whole text, with a count of
    // 0.
    out.append(text.substr(copied));
    return {std::move(out), count};
}

IdeReplacePreview search_replace_preview(const fs::path& root, std::string_view query, std::string_view replacement,
                                         bool case_sensitive, std::optional<std::uint32_t> max_results) {
    check_query(query);
    IdeReplacePreview preview;
    preview.repo_path = path_to_lossy_string(root);
    preview.query = std::string(query);
    preview.replacement = std::string(replacement);
    preview.case_sensitive = case_sensitive;
    const std::uint32_t limit = effective_limit(max_results);

    // Held until the walk ends, so all reads start from the same folder even if the root path is
    // renamed meanwhile.
    const files::UniqueFd held(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid()) throw AppError::io_errno(errno);
    const std::string base = root.string();
    scan_workspace_files<FilePreview>(
        root,
        // One match past the limit is enough to tell that the preview is incomplete.
        [&](const std::string& path) {
            // Cuts off the root and the slash after it: with root "/r", "/r/a.txt" becomes
            // "a.txt". The std::min keeps substr from throwing when the path is not longer than
            // the root.
            const std::string_view rel = std::string_view(path).substr(std::min(path.size(), base.size() + 1));
            return preview_file(held.get(), rel, query, replacement, case_sensitive, limit + 1);
        },
        [&](const std::string& path, ScanEntry entry, FilePreview* file) {
            if (entry != ScanEntry::Regular) {
                ++preview.files_skipped;
                return true;
            }
            // Must come before the test of `scanned`, which is false after a failed read as well;
            // otherwise the error would pass as a skipped file.
            if (file->failure) throw *file->failure;
            if (!file->scanned) {
                ++preview.files_skipped;
                return true;
            }
            ++preview.files_scanned;
            IdeReplaceFilePreview entry_preview{to_repo_rel_path(root, path), {}, 0};
            bool go_on = true;
            for (IdeReplaceMatch& m : file->matches) {
                // Tested before a match is added, so exactly `limit` matches are not truncated.
                // With a limit of 2, a third match is dropped and sets the flag.
                if (preview.total_matches == limit) {
                    preview.truncated = true;
                    go_on = false;
                    break;
                }
                m.rel_path = entry_preview.rel_path;
                entry_preview.matches.push_back(std::move(m));
                ++entry_preview.match_count;
                ++preview.total_matches;
            }
            // Files without a match are scanned but not listed. A file cut off by the limit is
            // listed with the matches kept so far.
            if (entry_preview.match_count > 0) preview.files.push_back(std::move(entry_preview));
            return go_on;
        });
    return preview;
}

IdeReplaceApplyResult apply_search_replace(const fs::path& root, std::string_view query, std::string_view replacement,
                                           bool case_sensitive, std::optional<std::uint32_t> max_results,
                                           std::optional<std::uint32_t> expected_matches) {
    IdeReplaceApplyResult result;
    result.preview = search_replace_preview(root, query, replacement, case_sensitive, max_results);
    const IdeReplacePreview& preview = result.preview;
    if (preview.truncated) throw AppError::invalid("replace preview is truncated, raise max_results before applying");
    if (expected_matches && *expected_matches != preview.total_matches)
        throw AppError::invalid(fmt::format("expected {} matches, found {}", *expected_matches, preview.total_matches));

    // Every file re-read and re-counted first: a file that changed stops the apply before any
    // file is written.
    std::vector<PlannedWrite> plan;
    for (const IdeReplaceFilePreview& file : preview.files) {
        ResolvedRepoEntry entry = ide_path_kind(root, file.rel_path);
        if (entry.kind != "file") throw AppError::invalid(fmt::format("path '{}' is not a file", entry.rel_path));
        auto text = read_editable_text_file(entry);
        if (!text) throw AppError::invalid(not_editable_message(entry.rel_path));
        auto [new_text, count] = replace_all_matches(text->text, query, replacement, case_sensitive);
        // The preview's count is complete here, since a truncated one was refused above, so a
        // different number means the file's matches have changed.
        if (count != file.match_count)
            throw AppError::invalid(fmt::format("path '{}' changed while replace was being applied", entry.rel_path));
        plan.push_back({std::move(entry), std::move(text->text), std::move(new_text), text->had_bom, text->mode, count});
    }

    ChangeSet changes;
    // Rewrites are queued in plan order, which the loop below relies on when it pairs `written[i]`
    // with `plan[i]`. The texts are moved out, so afterwards only the entry and the count of each
    // plan item are used.
    for (PlannedWrite& w : plan)
        changes.rewrite(w.entry, std::move(w.old_text), std::move(w.new_text), w.had_bom, w.mode);
    const std::vector<std::uint64_t> written = changes.apply();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        result.changed_files.push_back({plan[i].entry.rel_path, plan[i].replacements, written[i]});
        result.total_replacements += plan[i].replacements;
        result.bytes_written += written[i];
    }
    return result;
}

}  // namespace qm::ide
