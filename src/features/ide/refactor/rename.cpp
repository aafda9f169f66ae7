/*
 * Finds whole-word occurrences of an identifier by scanning text and replaces them on disk.
 * build_rename_preview does the search; apply_rename runs it and writes in the same call, while
 * rename_symbol_preview wraps its matches in the general refactor records that
 * apply_rename_symbol_preview takes back later. Both applies go through plan_renames, which reads
 * the listed files again and fills a ChangeSet, and only then call ChangeSet::apply. Counting and
 * replacing both rest on word_match_offsets, which keeps the approved count comparable with the
 * replaced one.
 */
#include "features/ide/refactor/rename.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "features/ide/change_set.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/refactor_common.hpp"
#include "features/ide/symbols/identifiers.hpp"
#include "features/ide/symbols/lookups.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

// Limits the hunks alone: a file with 35 matches shows 20 hunks but still has an edit_count of 35
// and 35 references.
constexpr std::size_t kHunksPerFile = 20;

// Plain ASCII ranges, independent of the locale: a digit or a byte of a multi-byte character is
// refused as the first character.
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }

// A file the apply rewrites, and how many occurrences it holds.
struct FileToRename {
    std::string rel_path;
    // The count shown in the preview, which plan_renames holds against a fresh count of the file.
    std::uint32_t expected = 0;
};

// A file that was put into the ChangeSet. One is pushed for each rewrite and in the same order, so
// the applies can pair planned[i] with the i-th byte count from ChangeSet::apply.
struct PlannedRename {
    std::string rel_path;
    std::uint32_t replacements = 0;
};

// Every file re-read and re-counted, every new text built, before anything is written; a file
// whose count is not the one approved stops the apply with `changed` (its "{}" the path).
std::vector<PlannedRename> plan_renames(const fs::path& root, const std::vector<FileToRename>& files,
                                        std::string_view symbol, std::string_view new_name, std::string_view changed,
                                        ChangeSet& changes) {
    std::vector<PlannedRename> planned;
    for (const FileToRename& f : files) {
        // The path is resolved again because apply_rename_symbol_preview passes on paths from a
        // preview its caller handed in.
        ResolvedRepoEntry entry = ide_path_kind(root, f.rel_path);
        if (entry.kind != "file") throw AppError::invalid(fmt::format("path '{}' is not a file", entry.rel_path));
        auto file = read_editable_text_file(entry);
        if (!file) throw AppError::invalid(not_editable_message(entry.rel_path));
        auto [text, count] = replace_identifier_in_text(file->text, symbol, new_name);
        // The counts must be equal: a file approved with 3 matches stops the rename when it now
        // holds 2 or 4. Offsets are not compared, since the replacement has used those of the text
        // just read.
        if (count != f.expected) throw AppError::invalid(fmt::format(fmt::runtime(changed), entry.rel_path));
        // Keeps a file with nothing to replace out of both the ChangeSet and the plan, so their
        // indexes stay in step.
        if (count == 0) continue;
        // The new text is a string of its own, so the text read can be moved away here. The entry
        // is still needed whole for this call, which is why its rel_path is moved out only on the
        // next line.
        changes.rewrite(entry, std::move(file->text), std::move(text), file->had_bom, file->mode);
        planned.push_back({std::move(entry.rel_path), count});
    }
    return planned;
}

}  // namespace

std::string validate_new_name(std::string_view symbol, std::string_view new_name) {
    // A view into the caller's string; every test below runs on the trimmed name, and only the
    // return copies it.
    const std::string_view name = utf8::trim_white_space(new_name);
    if (name.empty() || name.size() > 120) throw AppError::invalid("new_name must be between 1 and 120 characters");
    // The rule works one way: "$total" to "sum" is refused, while "total" to "$sum" passes this
    // test.
    if (symbol.starts_with('$') && !name.starts_with('$'))
        throw AppError::invalid("new_name must keep the $ prefix for variable renames");
    if (!is_name_start(name.front())) throw AppError::invalid("new_name must start with a letter, _, or $");
    // The emptiness test above makes front() and substr(1) valid; for a name of one character the
    // loop has nothing to check.
    for (char c : name.substr(1))
        if (!is_identifier_byte(c)) throw AppError::invalid("new_name contains characters outside identifier syntax");
    return std::string(name);
}

std::pair<std::string, std::uint32_t> replace_identifier_in_text(std::string_view text, std::string_view symbol,
                                                                 std::string_view new_name) {
    // An identifier never holds a line end, so its whole-word occurrences in the whole text are
    // exactly those of its lines.
    std::string out;
    std::uint32_t count = 0;
    // End of the source text already carried over. Renaming "id" to "key" in "id = id": the match
    // at 0 appends "key" and sets this to 2, the match at 5 appends " = " and "key" and sets it to
    // 7, giving "key = key" and a count of 2. The offsets must ascend without overlapping, or at -
    // copied would wrap around.
    std::size_t copied = 0;
    for (std::size_t at : word_match_offsets(text, symbol)) {
        if (count == 0) out.reserve(text.size() + 64);
        out.append(text.substr(copied, at - copied));
        out.append(new_name);
        copied = at + symbol.size();
        ++count;
    }
    // Without a match nothing has been carried over yet, so this copies the whole text and the
    // count stays 0.
    out.append(text.substr(copied));
    return {std::move(out), count};
}

IdeRenamePreview build_rename_preview(const fs::path& root, std::string_view rel_path, std::uint32_t line,
                                      std::uint32_t column, std::string_view new_name,
                                      std::optional<std::uint32_t> max_results) {
    // The position is resolved before the name is checked, because the $ rule needs the identifier
    // found there.
    SymbolPosition pos = resolve_symbol_position(root, rel_path, line, column);
    IdeRenamePreview preview;
    preview.new_name = validate_new_name(pos.identifier, new_name);
    const std::uint32_t limit = effective_limit(max_results);
    // A reference that the scan below reads, so pos.identifier may be moved into the preview only
    // after the scan is done.
    const std::string& word = pos.identifier;

    // Each file's matches, one more than the limit at most (enough to tell a cut).
    const std::vector<IdeCandidateFile> files = family_files(root, pos.language);
    auto found = over_files<std::vector<IdeSearchMatch>>(files, [&](const IdeCandidateFile& f) {
        std::vector<IdeSearchMatch> out;
        auto text = candidate_text(f);
        // Every whole-word match is also a plain substring, so this cheap search spares files
        // without the word the line-by-line work. A file that yields no text counts as having no
        // matches.
        if (!text || text->find(word) == std::string::npos) return out;
        for_each_line(*text, [&](std::string_view row, std::uint32_t number) {
            // Tested once per line, so the line that crosses the limit is still taken whole. With
            // a limit of 2 and two matches on each line, the second line brings the list to 4 and
            // later lines are skipped; the merge below drops the surplus.
            if (out.size() > limit) return;
            for (std::size_t at : word_match_offsets(row, word)) {
                LineExcerpt excerpt = line_excerpt(row, at);
                out.push_back({f.rel_path, number, char_column(row, at), static_cast<std::uint32_t>(at),
                               std::move(excerpt.text), excerpt.truncated});
            }
        });
        return out;
    });

    // The limit spans all files, so it is enforced here where the results meet. With a limit of
    // 200 and files of 150 and 60 matches, the second gives 50 and its 51st sets truncated;
    // exactly 200 matches in total leave it false.
    for (std::vector<IdeSearchMatch>& matches : found) {
        if (matches.empty()) continue;
        // The path is copied before the loop moves the matches away.
        IdeRenameFileMatches file{matches.front().rel_path, {}, 0};
        for (IdeSearchMatch& m : matches) {
            if (preview.total_matches == limit) {
                preview.truncated = true;
                break;
            }
            file.matches.push_back(std::move(m));
            ++file.match_count;
            ++preview.total_matches;
        }
        // A file the limit cut is listed with the matches taken; a truncated preview is never
        // applied.
        if (file.match_count > 0) preview.files.push_back(std::move(file));
        if (preview.truncated) break;
    }
    preview.repo_path = path_to_lossy_string(root);
    preview.rel_path = std::move(pos.path.rel_path);
    preview.language = std::string(pos.language);
    preview.symbol = std::move(pos.identifier);
    return preview;
}

IdeRenameApplyResult apply_rename(const fs::path& root, std::string_view rel_path, std::uint32_t line,
                                  std::uint32_t column, std::string_view new_name,
                                  std::optional<std::uint32_t> max_results,
                                  std::optional<std::uint32_t> expected_matches) {
    IdeRenameApplyResult result;
    result.preview = build_rename_preview(root, rel_path, line, column, new_name, max_results);
    const IdeRenamePreview& preview = result.preview;
    if (preview.truncated) throw AppError::invalid("rename preview is truncated, raise max_results before applying");
    // Without a count from the caller, the fresh preview is applied as found.
    if (expected_matches && *expected_matches != preview.total_matches)
        throw AppError::invalid(
            fmt::format("expected {} rename matches, found {}", *expected_matches, preview.total_matches));

    std::vector<FileToRename> files;
    for (const IdeRenameFileMatches& f : preview.files) files.push_back({f.rel_path, f.match_count});
    ChangeSet changes;
    const std::vector<PlannedRename> planned = plan_renames(root, files, preview.symbol, preview.new_name,
                                                            "path '{}' changed while rename was being applied", changes);
    const std::vector<std::uint64_t> written = changes.apply();
    for (std::size_t i = 0; i < planned.size(); ++i) {
        result.changed_files.push_back({planned[i].rel_path, planned[i].replacements, written[i]});
        result.total_replacements += planned[i].replacements;
        result.bytes_written += written[i];
    }
    return result;
}

IdeRefactorPreviewHunk rename_match_hunk(const IdeSearchMatch& match, std::string_view symbol, std::string_view new_name) {
    std::string renamed = match.line_text;
    // Whole words come first so that the right occurrence changes: for "id" to "key" in "idx = id"
    // the match is at 6 and gives "idx = key", where a plain search would hit 0 and give "keyx =
    // id".
    std::vector<std::size_t> whole = word_match_offsets(renamed, symbol);
    const std::size_t at = whole.empty() ? renamed.find(symbol) : whole.front();
    // An empty symbol is found at 0 by the plain search, and replacing it would insert the new
    // name at the start of the line.
    if (at != std::string::npos && !symbol.empty()) renamed.replace(at, symbol.size(), new_name);
    return {fmt::format("{}:{}:{}", match.rel_path, match.line_number, match.column),
            fmt::format("-{}\n+{}", match.line_text, renamed),
            match.line_number,
            match.line_number,
            1,
            1};
}

IdeRefactorUsage rename_match_usage(const IdeSearchMatch& match, std::string_view symbol) {
    // The end column is counted in characters like the start and lies just past the symbol: column
    // 5 with three characters ends at 8.
    const std::uint32_t chars = char_count(symbol);
    return {match.rel_path,     match.line_number,  match.column,          match.line_number,
            match.column + chars, std::string(symbol), "reference",       match.line_text,
            match.line_text,    "QVX symbol index"};
}

IdeRefactorPreview rename_symbol_preview(const fs::path& root, std::string_view rel_path, std::uint32_t line,
                                         std::uint32_t column, std::string_view new_name, bool with_unsaved_content,
                                         std::optional<std::uint32_t> max_results) {
    IdeRenamePreview rename = build_rename_preview(root, rel_path, line, column, new_name, max_results);
    IdeRefactorPreview preview;
    for (const IdeRenameFileMatches& f : rename.files) {
        IdeRefactorFilePreview file;
        file.rel_path = f.rel_path;
        file.kind = "edit";
        file.edit_count = f.match_count;
        file.reference_count = f.match_count;
        for (const IdeSearchMatch& m : f.matches) {
            if (file.hunks.size() < kHunksPerFile) file.hunks.push_back(rename_match_hunk(m, rename.symbol, rename.new_name));
            preview.references.push_back(rename_match_usage(m, rename.symbol));
        }
        preview.files.push_back(std::move(file));
    }
    const auto files = static_cast<std::uint32_t>(preview.files.size());
    preview.id = uuid::new_v4();
    preview.apply_token = refactor_apply_token(root, "rename_symbol", rename.symbol, rename.new_name);
    preview.repo_path = std::move(rename.repo_path);
    preview.kind = "rename_symbol";
    preview.title = fmt::format("Rename {} to {}", rename.symbol, rename.new_name);
    preview.summary = fmt::format("{} edit{} in {} file{}", rename.total_matches, plural(rename.total_matches), files,
                                  plural(files));
    preview.rel_path = rename.rel_path;
    preview.total_files = files;
    preview.total_edits = rename.total_matches;
    preview.total_references = static_cast<std::uint32_t>(preview.references.size());
    if (with_unsaved_content)
        preview.warnings.emplace_back("Preview uses saved files on disk. Save the active file before applying.");
    preview.truncated = rename.truncated;
    // Describes where the rename was asked for; apply_rename_symbol_preview works from the symbol,
    // the new name and the file list instead.
    preview.workspace_edit =
        nlohmann::json{{"source", "qvx-symbol-index"}, {"rel_path", rename.rel_path}, {"line", line}, {"column", column}};
    // Moved last, since the hunks, the token and the title above still read both names.
    preview.symbol = std::move(rename.symbol);
    preview.new_name = std::move(rename.new_name);
    return preview;
}

IdeRefactorApplyResult apply_rename_symbol_preview(const fs::path& root, const IdeRefactorPreview& preview) {
    if (!preview.symbol) throw AppError::invalid("rename preview is missing symbol");
    if (!preview.new_name) throw AppError::invalid("rename preview is missing new_name");
    const std::string& symbol = *preview.symbol;
    // The trimmed name is what gets written: " foo" must not put a space into the sources.
    const std::string new_name = validate_new_name(symbol, *preview.new_name);

    std::vector<FileToRename> files;
    // A missing edit_count is taken as 0, so such a file passes only while the symbol does not
    // occur in it, and is then left untouched; any occurrence ends in the "changed" error.
    for (const IdeRefactorFilePreview& f : preview.files)
        if (f.kind == "edit") files.push_back({f.rel_path, f.edit_count.value_or(0)});
    ChangeSet changes;
    const std::vector<PlannedRename> planned = plan_renames(
        root, files, symbol, new_name, "path '{}' changed while refactor preview was pending", changes);
    const std::vector<std::uint64_t> written = changes.apply();

    IdeRefactorApplyResult result;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        result.changed_files.push_back({planned[i].rel_path, {}, {}, planned[i].replacements, written[i], {}});
        result.total_edits += planned[i].replacements;
    }
    result.repo_path = path_to_lossy_string(root);
    result.kind = "rename_symbol";
    result.applied = true;
    result.total_files = static_cast<std::uint32_t>(result.changed_files.size());
    // References and warnings are carried over from the received preview, while the edits and
    // files are counted from what was written.
    result.total_references = preview.total_references;
    result.warnings = preview.warnings;
    result.message =
        fmt::format("Renamed {} to {} with {} edit{}", symbol, new_name, result.total_edits, plural(result.total_edits));
    result.preview = preview;
    return result;
}

}  // namespace qm::ide
