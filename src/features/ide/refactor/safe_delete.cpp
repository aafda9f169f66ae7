/*
 * Turns a path into a list of search terms, looks for them in the source files outside that path,
 * and lets a single hit block the delete. Preview and apply share one route: apply takes the path
 * from the received preview, runs the preview again and goes on only if the fresh result has no
 * blockers. Until that point nothing on disk is changed; the last step hands the path, resolved
 * once more, to the quarantine. The reference limit matters twice, as a cap on the hits returned
 * and as the test for a truncated scan.
 */
#include "features/ide/refactor/safe_delete.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/uuid.hpp"
#include "features/ide/file_ops.hpp"
#include "features/ide/language.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/refactor/move.hpp"
#include "features/ide/refactor_common.hpp"
#include "features/ide/symbols/extract.hpp"
#include "features/ide/symbols/identifiers.hpp"
#include "features/ide/symbols/lookups.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kScanSource = "QVX safe delete scan";

// Decides how a term is searched: a plain name is matched as a word, while a term with other
// bytes, such as a path, is matched as an exact piece of text.
bool identifier_only(std::string_view term) { return std::ranges::all_of(term, is_identifier_byte); }

// True for the path itself and for what lies below it. The test for '/' keeps "src/ab.cpp" from
// counting as inside "src/a".
bool inside(std::string_view path, std::string_view folder) {
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

std::vector<std::string> safe_delete_terms(const ResolvedRepoEntry& entry) {
    const std::string_view rel_path = entry.rel_path;
    // Duplicates are fine at this stage, since they are removed at the end. "src/util/path.cpp"
    // gives itself, "src/util/path", "path.cpp" and "path".
    std::vector<std::string> terms{std::string(rel_path), strip_source_extension(rel_path)};
    const std::size_t slash = rel_path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
    terms.emplace_back(name);
    // Needing the dot past position 0 keeps a name like ".gitignore" from giving an empty stem;
    // "a.tar.gz" gives "a.tar".
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0)
        terms.emplace_back(name.substr(0, dot));
    // A folder adds no declared names, just the terms made from its path.
    if (entry.kind == "file") {
        if (auto language = language_for_path(entry.abs_path)) {
            try {
                if (auto file = read_editable_text_file(entry))
                    for (IdeSymbol& s : extract_symbols(rel_path, *language, file->text, kSymbolsPerFile).symbols)
                        terms.push_back(std::move(s.name));
            } catch (const AppError&) {
                // An unreadable file only means no symbol names.
            }
        }
    }
    // Sizes are in bytes and both bounds are kept. For "io.h" the name stays with 4 bytes, while
    // the stem "io" is dropped.
    std::erase_if(terms, [](const std::string& t) { return t.size() < 3 || t.size() > 160; });
    // Sorting has to come first, because std::unique removes only equal neighbours.
    std::ranges::sort(terms);
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    return terms;
}

IdeRefactorPreview safe_delete_preview(const fs::path& root, std::string_view rel_path,
                                       std::optional<std::uint32_t> max_results) {
    const ResolvedRepoEntry entry = ide_path_kind(root, rel_path);
    const std::vector<std::string> terms = safe_delete_terms(entry);
    const std::uint32_t limit = effective_limit(max_results);

    std::vector<IdeCandidateFile> files = refactor_candidate_files(root);
    // A file's mentions of itself, or those among files of the same deleted folder, must not block
    // the delete.
    std::erase_if(files, [&](const IdeCandidateFile& f) { return inside(f.rel_path, entry.rel_path); });
    // Each file collects up to `limit` hits on its own and touches no shared result; the total is
    // cut when the lists are merged below.
    auto found = over_files<std::vector<IdeRefactorUsage>>(files, [&](const IdeCandidateFile& f) {
        std::vector<IdeRefactorUsage> out;
        auto text = candidate_text(f);
        if (!text) return out;
        for_each_line(*text, [&](std::string_view row, std::uint32_t number) {
            // This return leaves the callback for one row, so later rows are still visited but add
            // nothing.
            if (out.size() >= limit) return;
            // Each term counts separately, so one mention can give several references: a row with
            // "src/util/path.cpp" matches the full path, the path without extension, the name and
            // the stem.
            for (const std::string& term : terms) {
                const std::vector<std::size_t> offsets =
                    identifier_only(term) ? word_match_offsets(row, term) : find_exact_offsets(row, term);
                for (std::size_t at : offsets) {
                    if (out.size() >= limit) return;
                    const std::uint32_t col = column_of(row, at);
                    std::string window = line_excerpt(row, at).text;
                    // The end column is one past the last character: a term of 4 characters at
                    // column 10 ends at 14. `preview` and `line_text` both get the same excerpt
                    // around the hit.
                    out.push_back({f.rel_path, number, col, number, col + char_count(term), term, "reference", window,
                                   window, std::string(kScanSource)});
                }
            }
        });
        return out;
    });

    IdeRefactorPreview preview;
    for (std::vector<IdeRefactorUsage>& file : found)
        for (IdeRefactorUsage& usage : file) {
            if (preview.references.size() >= limit) break;
            preview.references.push_back(std::move(usage));
        }
    const auto count = static_cast<std::uint32_t>(preview.references.size());
    if (count > 0) preview.blockers.push_back(fmt::format("{} reference{} found", count, plural(count)));
    // Reaching the limit already counts as truncated, even if no further hit exists: 5 hits with a
    // limit of 5 are reported so. As the limit is at least 1, a scan without hits is not.
    preview.truncated = count >= limit;
    if (preview.truncated) preview.blockers.emplace_back("reference scan was truncated");

    IdeRefactorFilePreview file;
    file.rel_path = entry.rel_path;
    file.old_rel_path = entry.rel_path;
    file.kind = "delete";
    file.diff = fmt::format("delete {}", entry.rel_path);
    file.edit_count = 1;
    file.reference_count = count;
    // Copied after both possible blockers were added, so the file entry and the preview carry the
    // same list.
    file.blockers = preview.blockers;
    preview.files.push_back(std::move(file));

    // The id is new on every call, whereas the token below stays the same for the same root, path
    // and kind.
    preview.id = uuid::new_v4();
    preview.apply_token = refactor_apply_token(root, "safe_delete", entry.rel_path, entry.kind);
    preview.repo_path = path_to_lossy_string(root);
    preview.kind = "safe_delete";
    preview.title = fmt::format("Safe delete {}", entry.rel_path);
    preview.summary = count > 0 ? fmt::format("{} reference{} must be cleared before delete", count, plural(count))
                                : std::string("No external references found");
    preview.rel_path = entry.rel_path;
    preview.total_files = 1;
    preview.total_edits = 1;
    preview.total_references = count;
    preview.workspace_edit = nlohmann::json{{"source", "qvx-safe-delete"}};
    return preview;
}

IdeRefactorApplyResult apply_safe_delete_preview(const fs::path& root, const IdeRefactorPreview& received,
                                                 std::optional<std::uint32_t> expected_references) {
    if (!received.rel_path) throw AppError::invalid("safe delete preview is missing rel_path");
    IdeRefactorApplyResult result;
    // The expected count also serves as the scan limit. With 0 the limit becomes 1, and a single
    // hit is enough to fail the comparison below. Since any reference is a blocker too, only an
    // expected count of 0, or none at all, can lead to a delete.
    result.preview = safe_delete_preview(root, *received.rel_path, expected_references);
    // Refers into `result`, so `result.preview` must stay in place while `fresh` is used.
    const IdeRefactorPreview& fresh = result.preview;
    const std::uint32_t edits = fresh.total_edits.value_or(0);
    if (edits != 1) throw AppError::invalid(fmt::format("expected {} refactor edits, found {}", 1, edits));
    const std::uint32_t refs = fresh.total_references.value_or(static_cast<std::uint32_t>(fresh.references.size()));
    if (expected_references && *expected_references != refs)
        throw AppError::invalid(fmt::format("expected {} refactor references, found {}", *expected_references, refs));
    if (!fresh.blockers.empty())
        throw AppError::invalid(fmt::format("safe delete blocked: {}", join_blockers(fresh.blockers)));

    const ResolvedRepoEntry entry = ide_path_kind(root, *fresh.rel_path);
    auto quarantined = quarantine_entry(root, entry);
    if (!quarantined) throw AppError::io_errno(quarantined.error());

    result.repo_path = path_to_lossy_string(root);
    result.kind = "safe_delete";
    result.applied = true;
    // The new path is the place in quarantine. No byte count is given because the content is
    // moved, not written.
    result.changed_files.push_back({entry.rel_path, entry.rel_path, quarantined->rel_path, 1, std::nullopt, std::nullopt});
    result.total_files = 1;
    result.total_edits = 1;
    result.total_references = 0;
    result.warnings = fresh.warnings;
    result.message = fmt::format("Deleted {} {}", entry.kind, entry.rel_path);
    return result;
}

}  // namespace qm::ide
