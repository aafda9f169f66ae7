/*
 * Plans and carries out the move of a file or folder, and rewrites the relative imports in other
 * files that point at a moved file. Imports are found by scanning lines for quoted specifiers, not
 * by parsing the language. The preview and the apply share rewrite_imports_for_move, which returns
 * byte ranges into one file's text; the preview turns them into hunks and usages, the apply hands
 * them to apply_text_edits. The apply builds a fresh preview, reads the importers again, collects
 * the move and the rewrites in one ChangeSet and writes last.
 */
#include "features/ide/refactor/move.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/uuid.hpp"
#include "features/ide/change_set.hpp"
#include "features/ide/language.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/refactor_common.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

// Every entry begins with its only dot, so none is the ending of another and the order of the list
// does not affect which one matches.
constexpr std::array<std::string_view, 17> kSourceExtensions = {
    ".tsx", ".ts", ".jsx", ".js", ".mjs", ".cjs", ".php", ".rs", ".py",
    ".json", ".jsonc", ".css", ".scss", ".sass", ".less", ".html", ".htm"};

// Empty pieces are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty piece.
// The result therefore has at least one element.
std::vector<std::string> split_segments(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string slashes(std::string_view text) {
    std::string out(text);
    std::ranges::replace(out, '\\', '/');
    return out;
}

// The folders of a "/"-separated file path, without its last segment.
std::vector<std::string> folders_of(std::string_view file_path) {
    std::vector<std::string> segments = split_segments(slashes(file_path));
    // split_segments returns at least one segment, so there is something to remove. A file at the
    // root, such as "a.ts", leaves an empty list.
    segments.pop_back();
    return segments;
}

std::string join(const std::vector<std::string>& segments, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < segments.size(); ++i) {
        if (i > from) out += '/';
        out += segments[i];
    }
    return out;
}

// The specifier resolved against the importing file's folder.
std::string resolve_specifier(const std::vector<std::string>& folders, std::string_view specifier) {
    // Starts from the importer's folders and walks the specifier: from src/app, "../lib/x" drops
    // "app" and adds "lib" and "x", giving "src/lib/x". The result has the same form as a
    // repository-relative path, so it can be compared with the source directly.
    std::vector<std::string> parts = folders;
    for (const std::string& segment : split_segments(slashes(specifier))) {
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(segment);
        }
    }
    return join(parts);
}

// Drops the leading folders that both sides share, climbs once for each importer folder left over,
// then descends to the target. From src/app to "src/lib/y" one folder is shared, one remains, and
// the result is "../lib/y".
std::string relative_specifier(const std::vector<std::string>& folders, std::string_view target) {
    const std::vector<std::string> segments = split_segments(target);
    std::size_t shared = 0;
    while (shared < folders.size() && shared < segments.size() && folders[shared] == segments[shared]) ++shared;
    std::vector<std::string> parts(folders.size() - shared, "..");
    parts.insert(parts.end(), segments.begin() + static_cast<std::ptrdiff_t>(shared), segments.end());
    std::string out = join(parts);
    // A bare "y" would name a package in JavaScript, so a target that needs no climb gets "./" in
    // front.
    return out.starts_with("..") ? out : "./" + out;
}

// Looks only at the last segment, so dots in "../" or in a folder name do not count. "./x.ts" has
// an extension; "./x" has none, and neither has "./.env", whose dot is the first character.
bool names_extension(std::string_view specifier) {
    const std::size_t slash = specifier.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? specifier : specifier.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    return dot != std::string_view::npos && dot > 0;
}

// A textual test on the whole line that keeps ordinary strings out: a line such as const p = "./x"
// has none of these words and stays untouched. It is a heuristic, so a marker counts wherever it
// stands in the line.
bool import_like(std::string_view line) {
    std::size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t' || line[lead] == '\r' || line[lead] == '\f' ||
                                  line[lead] == '\v'))
        ++lead;
    const std::string_view rest = line.substr(lead);
    if (rest.starts_with("import ") || rest.starts_with("export ")) return true;
    for (std::string_view marker : {" from ", "require(", "import(", "include ", "require "})
        if (line.find(marker) != std::string_view::npos) return true;
    return false;
}

// Byte offsets within one line, the end exclusive. In the line from "./a" the opening quote is
// byte 5, so start is 6 and end is 9.
struct Literal {
    std::size_t start;  // first byte after the opening quote
    std::size_t end;    // the closing quote
};

std::vector<Literal> string_literals(std::string_view line) {
    std::vector<Literal> out;
    std::size_t i = 0;
    while (i < line.size()) {
        const char q = line[i];
        // A quote on the last byte of the line has no room for a closing one and is passed over
        // like any other character.
        if ((q != '"' && q != '\'' && q != '`') || i + 1 >= line.size()) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool closed = false;
        while (j < line.size()) {
            if (line[j] == '\\') {
                // A backslash and the byte after it are skipped together, so an escaped quote does
                // not close the literal. The step may go past the end of the line, which ends the
                // loop with the literal unclosed.
                j += 2;
                continue;
            }
            if (line[j] == q) {
                closed = true;
                break;
            }
            ++j;
        }
        // After a quote without a partner, as from an apostrophe in a comment, the rest of the
        // line is given up. Literals found before it are kept.
        if (!closed) break;
        out.push_back({i + 1, j});
        i = j + 1;
    }
    return out;
}

// The byte after the folder's name must be "/", so "src/app2" is not inside "src/app". Equal paths
// count as inside, which also blocks moving a folder onto itself.
bool inside_folder(std::string_view path, std::string_view folder) {
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

// Removes at most one extension: "a/b.d.ts" becomes "a/b.d". A path that consists of nothing but
// the extension, or ends in one not listed, comes back whole.
std::string strip_source_extension(std::string_view path) {
    for (std::string_view ext : kSourceExtensions)
        if (path.size() > ext.size() && path.ends_with(ext)) return std::string(path.substr(0, path.size() - ext.size()));
    return std::string(path);
}

// Returns the edits in ascending order of their place in the text, with offsets that hold only for
// exactly this text. Callers that read the file again must compute them again. An empty result
// means the file does not import the source.
std::vector<ImportRewriteEdit> rewrite_imports_for_move(std::string_view file_path, std::string_view text,
                                                        std::string_view source, std::string_view source_stem,
                                                        std::string_view destination) {
    std::vector<ImportRewriteEdit> out;
    const std::vector<std::string> folders = folders_of(file_path);
    std::size_t line_start = 0;
    std::uint32_t number = 0;
    while (line_start < text.size()) {
        std::size_t nl = text.find('\n', line_start);
        const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
        std::string_view line = text.substr(line_start, (nl == std::string_view::npos ? text.size() : nl) - line_start);
        // The carriage return of a CRLF ending is kept out of the line shown in previews. Offsets
        // are unaffected, because they are counted from the start of the line.
        if (line.ends_with('\r') && nl != std::string_view::npos) line.remove_suffix(1);
        ++number;
        // A cheap filter before the quote scan. It also lets "../" through, since that contains
        // "./".
        if (line.find("./") != std::string_view::npos) {
            for (const Literal& lit : string_literals(line)) {
                const std::string_view specifier = line.substr(lit.start, lit.end - lit.start);
                if (specifier.size() < 2 || !(specifier.starts_with("./") || specifier.starts_with("../"))) continue;
                if (!import_like(line)) continue;
                const std::string resolved = resolve_specifier(folders, specifier);
                // For source "src/a.ts" with stem "src/a", an importer in src matches with
                // "./a.ts" as the full path, with "./a" as the stem, and with "./a.js" once its
                // extension is removed.
                if (resolved != source && resolved != source_stem && strip_source_extension(resolved) != source_stem)
                    continue;
                // The importer's style is kept: when "src/a.ts" moves to "src/lib/b.ts", "./a"
                // becomes "./lib/b" and "./a.ts" becomes "./lib/b.ts".
                const std::string target =
                    names_extension(specifier) ? std::string(destination) : strip_source_extension(destination);
                ImportRewriteEdit edit;
                edit.new_specifier = relative_specifier(folders, target);
                edit.old_line = std::string(line);
                // This line is for display and changes this one literal only. Two matching
                // literals on a line give two edits, each shown against the original line, while
                // the file itself is changed through start and end.
                edit.new_line = fmt::format("{}{}{}", line.substr(0, lit.start), edit.new_specifier, line.substr(lit.end));
                // From here on the offsets count from the start of the file, as apply_text_edits
                // expects.
                edit.start = line_start + lit.start;
                edit.end = line_start + lit.end;
                edit.line = number;
                edit.column = column_of(line, lit.start);
                out.push_back(std::move(edit));
            }
        }
        line_start = next;
    }
    return out;
}

IdeRefactorPreviewHunk import_rewrite_hunk(const ImportRewriteEdit& edit, std::string_view file_path) {
    return {fmt::format("{}:{}:{}", file_path, edit.line, edit.column), fmt::format("-{}\n+{}", edit.old_line, edit.new_line),
            edit.line, edit.line, 1, 1};
}

IdeRefactorUsage import_rewrite_usage(const ImportRewriteEdit& edit, std::string_view file_path,
                                      std::string_view source_path) {
    return {std::string(file_path),  edit.line,        edit.column,  edit.line,
            edit.column + char_count(edit.new_specifier), std::string(source_path), "import", edit.old_line,
            edit.old_line,           "QVX import rewriter"};
}

// A source that is missing, a link or reserved throws, since there is nothing to preview. Trouble
// with the destination is mostly collected as blockers, so that the preview can still be shown.
// Nothing is written here.
IdeRefactorPreview move_file_refactor_preview(const fs::path& root, std::string_view from, std::string_view to,
                                              bool update_imports, std::optional<std::uint32_t> max_results) {
    ResolvedRepoEntry source = ide_path_kind(root, from);
    IdeRefactorPreview preview;
    // A destination in a folder the IDE keeps for itself is shown as a blocker, not as a failure:
    // the user sees why the move cannot be made.
    ResolvedRepoPath dest;
    // The test is also true for a malformed destination, but then normalize_rel_path throws its
    // own error on the next line, so only a truly reserved path becomes a blocker.
    if (ide_path_is_reserved(root, to)) {
        dest.rel_path = normalize_rel_path(to);
        dest.abs_path = root / dest.rel_path;
        preview.blockers.push_back(fmt::format("path '{}' targets a reserved IDE directory", dest.rel_path));
    } else {
        dest = reject_symlink_path(root, to);
        struct stat st {};
        if (::stat(dest.abs_path.c_str(), &st) == 0)
            preview.blockers.push_back(fmt::format("path '{}' already exists", dest.rel_path));
        struct stat parent {};
        // The move does not create folders: a missing parent, or one that is not a directory,
        // blocks it.
        if (::stat(dest.abs_path.parent_path().c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode))
            preview.blockers.push_back(fmt::format("parent directory missing for '{}'", dest.rel_path));
    }
    // Moving "src" to "src/old" would put the folder below itself. A file needs no such test.
    if (source.kind == "directory" && inside_folder(dest.rel_path, source.rel_path))
        preview.blockers.emplace_back("cannot move a directory into itself");

    IdeRefactorFilePreview move;
    move.rel_path = source.rel_path;
    move.old_rel_path = source.rel_path;
    move.new_rel_path = dest.rel_path;
    move.kind = "move";
    move.diff = fmt::format("rename {} -> {}", source.rel_path, dest.rel_path);
    move.edit_count = 1;
    move.imports_updated = false;
    // The move entry gets a copy, so a blocker about the paths has to be added before this point
    // to appear in both lists.
    move.blockers = preview.blockers;
    preview.files.push_back(std::move(move));

    std::uint32_t taken = 0;
    // Imports are searched only when a single file moves; for a directory the preview holds the
    // move alone.
    if (update_imports && source.kind == "file") {
        const std::uint32_t limit = effective_limit(max_results);
        const std::string stem = strip_source_extension(source.rel_path);
        for (const IdeCandidateFile& f : refactor_candidate_files(root)) {
            if (f.rel_path == source.rel_path) continue;
            std::optional<EditableTextFile> file;
            try {
                file = read_editable_text_file(root, f.rel_path);
            } catch (const AppError&) {
                // One candidate that cannot be read does not fail the whole preview; it is passed
                // over like one that is not editable.
                continue;
            }
            if (!file) continue;
            std::vector<ImportRewriteEdit> edits =
                rewrite_imports_for_move(f.rel_path, file->text, source.rel_path, stem, dest.rel_path);
            if (edits.empty()) continue;
            // The subtraction cannot wrap, because the loop ends as soon as taken reaches the
            // limit. With a limit of 5 and files of 3 and 4 edits, the second has a budget of 2,
            // is cut to 2, and the search stops.
            const std::uint32_t budget = limit - taken;
            if (edits.size() > budget) edits.resize(budget);
            IdeRefactorFilePreview entry;
            entry.rel_path = f.rel_path;
            entry.kind = "edit";
            entry.edit_count = static_cast<std::uint32_t>(edits.size());
            entry.reference_count = entry.edit_count;
            entry.imports_updated = true;
            for (const ImportRewriteEdit& e : edits) {
                entry.hunks.push_back(import_rewrite_hunk(e, f.rel_path));
                preview.references.push_back(import_rewrite_usage(e, f.rel_path, source.rel_path));
            }
            preview.files.push_back(std::move(entry));
            taken += static_cast<std::uint32_t>(edits.size());
            // Meeting the limit exactly also counts as truncated, since the candidates after this
            // one stay unread and may hold more imports. Both apply steps refuse a truncated
            // preview.
            if (edits.size() == budget) {
                preview.truncated = true;
                break;
            }
        }
    }

    const auto files = static_cast<std::uint32_t>(preview.files.size());
    preview.id = uuid::new_v4();
    preview.apply_token = refactor_apply_token(root, "move_file", source.rel_path, dest.rel_path);
    preview.repo_path = path_to_lossy_string(root);
    preview.kind = "move_file";
    preview.title = fmt::format("Move {} to {}", source.rel_path, dest.rel_path);
    preview.summary = fmt::format("1 move and {} import update{} across {} file{}", taken, plural(taken), files, plural(files));
    preview.rel_path = source.rel_path;
    preview.target_rel_path = dest.rel_path;
    preview.total_files = files;
    // The move itself is one edit: with 4 import updates there are 5 edits but 4 references.
    // Expected counts must be given on the same basis.
    preview.total_edits = taken + 1;
    preview.total_references = taken;
    // apply_move_file_preview reads update_imports back from here, so the key and its boolean type
    // must stay the same on both sides.
    preview.workspace_edit = nlohmann::json{{"source", "qvx-import-rewriter"}, {"update_imports", update_imports}};
    return preview;
}

std::string apply_text_edits(std::string_view text, std::vector<ImportRewriteEdit> edits) {
    // Edits are applied from the end of the text to its start, so a replacement of another length
    // does not shift the ranges still to come. Of the ranges 10 to 14 and 30 to 35, the second is
    // replaced first.
    std::ranges::stable_sort(edits, [](const ImportRewriteEdit& a, const ImportRewriteEdit& b) { return a.start > b.start; });
    std::string out(text);
    std::size_t limit = text.size();
    auto cuts_character = [&](std::size_t at) {
        // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut before it would split
        // that character. The end of the text is a valid place to cut.
        return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    for (const ImportRewriteEdit& e : edits) {
        // limit is the start of the edit applied before, so a range reaching past it overlaps.
        // With 15 to 18 done, 10 to 20 ends beyond 15 and throws, while 10 to 15 only touches it
        // and is accepted. The output is a copy, so a refusal leaves the caller's text as it was.
        if (e.end > limit || e.start > e.end || e.end > text.size() || cuts_character(e.start) || cuts_character(e.end))
            throw AppError::invalid("refactor text edits overlap or exceed the file");
        out.replace(e.start, e.end - e.start, e.new_specifier);
        limit = e.start;
    }
    return out;
}

// Takes only the two paths and the import choice from the received preview; files, counts and
// blockers come from a fresh one. The counts are compared before anything is queued.
IdeRefactorApplyResult apply_move_file_preview(const fs::path& root, const IdeRefactorPreview& received,
                                               std::optional<std::uint32_t> expected_edits,
                                               std::optional<std::uint32_t> expected_references) {
    if (!received.rel_path) throw AppError::invalid("move preview is missing rel_path");
    if (!received.target_rel_path) throw AppError::invalid("move preview is missing target_rel_path");
    // The user's choice about imports is honoured; the fresh preview uses the default limit and
    // must not be cut, so an importer added since the preview is never left pointing nowhere.
    bool update_imports = true;
    if (received.workspace_edit && received.workspace_edit->is_object()) {
        auto it = received.workspace_edit->find("update_imports");
        // A missing key or a value that is not a boolean leaves the default, which updates the
        // imports.
        if (it != received.workspace_edit->end() && it->is_boolean()) update_imports = it->get<bool>();
    }
    IdeRefactorApplyResult result;
    result.preview = move_file_refactor_preview(root, *received.rel_path, *received.target_rel_path, update_imports,
                                                std::nullopt);
    const IdeRefactorPreview& fresh = result.preview;
    const std::uint32_t edits_found = fresh.total_edits.value_or(0);
    // These counts describe the tree as it is now. If 5 edits were approved and another file has
    // since begun to import the source, 6 are found and the move is refused.
    if (expected_edits && *expected_edits != edits_found)
        throw AppError::invalid(fmt::format("expected {} refactor edits, found {}", *expected_edits, edits_found));
    const std::uint32_t refs_found = fresh.total_references.value_or(static_cast<std::uint32_t>(fresh.references.size()));
    if (expected_references && *expected_references != refs_found)
        throw AppError::invalid(fmt::format("expected {} refactor references, found {}", *expected_references, refs_found));
    if (!fresh.blockers.empty())
        throw AppError::invalid(fmt::format("refactor has blockers: {}", join_blockers(fresh.blockers)));
    if (fresh.truncated) throw AppError::invalid("refactor preview is truncated, raise max_results before applying");

    // The preview carries paths as text only, so both ends are resolved again to get the landings
    // that the change set works through.
    ResolvedRepoEntry source = ide_path_kind(root, *fresh.rel_path);
    ResolvedRepoPath dest = reject_symlink_path(root, *fresh.target_rel_path);
    const std::string stem = strip_source_extension(source.rel_path);

    // Every importer is re-read and rewritten in memory before the move; the moved file is never
    // one of them, so their paths stay valid after it.
    ChangeSet changes;
    // The move is queued first and its entry is the first in changed_files. The byte counts below
    // are matched by position, so both lists must grow in the same order.
    changes.move(source, dest);
    result.changed_files.push_back({dest.rel_path, source.rel_path, dest.rel_path, 1, std::nullopt, false});
    std::uint32_t total = 0;
    for (const IdeRefactorFilePreview& f : fresh.files) {
        if (f.kind != "edit") continue;
        ResolvedRepoEntry entry = ide_path_kind(root, f.rel_path);
        if (entry.kind != "file") continue;
        auto file = read_editable_text_file(entry);
        if (!file) throw AppError::invalid(not_editable_message(entry.rel_path));
        std::vector<ImportRewriteEdit> edits =
            rewrite_imports_for_move(entry.rel_path, file->text, source.rel_path, stem, dest.rel_path);
        // The fresh preview was built moments ago, yet this file has been read again since. A
        // different number of matching imports shows that it changed in between, and the apply
        // stops before anything is written.
        if (edits.size() != f.edit_count.value_or(0))
            throw AppError::invalid(
                fmt::format("path '{}' imports changed while refactor preview was pending", entry.rel_path));
        std::string new_text = apply_text_edits(file->text, edits);
        const auto count = static_cast<std::uint32_t>(edits.size());
        // The new text is already built, so the old one can be moved into the change set. The
        // byte-order mark and the permission bits go along because the text alone does not hold
        // them.
        changes.rewrite(entry, std::move(file->text), std::move(new_text), file->had_bom, file->mode);
        result.changed_files.push_back({entry.rel_path, std::nullopt, std::nullopt, count, std::nullopt, true});
        total += count;
    }
    // Everything that can refuse the move on its content has run by now; an exception thrown above
    // leaves the tree as it was.
    const std::vector<std::uint64_t> written = changes.apply();
    // Starts at 1 because entry 0 is the move, whose byte count stays absent. Each later index
    // belongs to the importer queued in that position.
    for (std::size_t i = 1; i < written.size(); ++i) result.changed_files[i].bytes_written = written[i];

    result.repo_path = path_to_lossy_string(root);
    result.kind = "move_file";
    result.applied = true;
    result.total_files = static_cast<std::uint32_t>(result.changed_files.size());
    // Counts the move as one edit, on the same basis as the preview's total.
    result.total_edits = total + 1;
    result.total_references = total;
    result.warnings = fresh.warnings;
    result.message = fmt::format("Moved {} to {} and updated {} import{}", source.rel_path, dest.rel_path, total, plural(total));
    return result;
}

}  // namespace qm::ide
