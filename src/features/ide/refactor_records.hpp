#pragma once
// The records of a project-wide refactor: the preview a preview command returns and the front end
// hands back, unchanged, to `ide_refactor_apply`, the file, hunk and usage records inside it, and
// the applied-file rows of the apply result.
//
// Written with every key present in declaration order, an absent optional value as null. Read
// (only the preview and what it holds) from an object, where unknown keys are skipped, or from an
// array of exactly as many values as the record has fields, null standing for an absent one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::ide {

// One hunk of a previewed change. A one-line refactor hunk has the header
// "{rel_path}:{line}:{column}" and the diff "-{old line}\n+{new line}".
struct IdeRefactorPreviewHunk {
    std::optional<std::string> header;
    std::optional<std::string> diff;
    std::optional<std::uint32_t> old_start_line;
    std::optional<std::uint32_t> new_start_line;
    std::optional<std::uint32_t> additions;
    std::optional<std::uint32_t> deletions;

    bool operator==(const IdeRefactorPreviewHunk&) const = default;
};

constexpr auto record_fields(const IdeRefactorPreviewHunk*) {
    using namespace records;
    using R = IdeRefactorPreviewHunk;
    return record<R>("IdeRefactorPreviewHunk", opt("header", &R::header), opt("diff", &R::diff),
                     opt("old_start_line", &R::old_start_line), opt("new_start_line", &R::new_start_line),
                     opt("additions", &R::additions), opt("deletions", &R::deletions));
}

// One file a refactor touches. Apply rewrites only files of kind "edit"; "move" and "delete"
// stand for the moved or deleted path itself.
struct IdeRefactorFilePreview {
    std::string rel_path;  // for a move: the source
    std::optional<std::string> old_rel_path;
    std::optional<std::string> new_rel_path;
    std::optional<std::string> kind;
    std::optional<std::uint32_t> edit_count;  // apply recomputes the edits and needs the same number
    std::optional<std::uint32_t> reference_count;
    std::optional<bool> imports_updated;
    std::optional<std::string> diff;
    std::vector<IdeRefactorPreviewHunk> hunks;
    std::vector<std::string> blockers;
    std::vector<std::string> warnings;

    bool operator==(const IdeRefactorFilePreview&) const = default;
};

constexpr auto record_fields(const IdeRefactorFilePreview*) {
    using namespace records;
    using R = IdeRefactorFilePreview;
    return record<R>("IdeRefactorFilePreview", req("rel_path", &R::rel_path), opt("old_rel_path", &R::old_rel_path),
                     opt("new_rel_path", &R::new_rel_path), opt("kind", &R::kind), opt("edit_count", &R::edit_count),
                     opt("reference_count", &R::reference_count), opt("imports_updated", &R::imports_updated),
                     opt("diff", &R::diff), req("hunks", &R::hunks), req("blockers", &R::blockers),
                     req("warnings", &R::warnings));
}

// One usage a scan found: 1-based line and column, counted in characters.
struct IdeRefactorUsage {
    std::string rel_path;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::optional<std::uint32_t> end_line;
    std::optional<std::uint32_t> end_column;
    std::optional<std::string> symbol;
    std::optional<std::string> kind;  // "reference" or "import"
    std::optional<std::string> preview;
    std::optional<std::string> line_text;
    std::optional<std::string> source;  // which scan found it

    bool operator==(const IdeRefactorUsage&) const = default;
};

constexpr auto record_fields(const IdeRefactorUsage*) {
    using namespace records;
    using R = IdeRefactorUsage;
    return record<R>("IdeRefactorUsage", req("rel_path", &R::rel_path), req("line", &R::line),
                     req("column", &R::column), opt("end_line", &R::end_line), opt("end_column", &R::end_column),
                     opt("symbol", &R::symbol), opt("kind", &R::kind), opt("preview", &R::preview),
                     opt("line_text", &R::line_text), opt("source", &R::source));
}

// What a usage search answers (written only): the identifier's whole-word occurrences across the
// files of its language family, at most the caller's limit, with the note that says so when the
// search stopped there.
struct IdeRefactorFindUsagesResult {
    std::string repo_path;
    std::string rel_path;
    std::optional<std::string> language;
    std::optional<std::string> symbol;
    std::vector<IdeRefactorUsage> references;
    std::uint32_t total_references = 0;
    bool truncated = false;
    std::vector<std::string> notes;
};

constexpr auto record_fields(const IdeRefactorFindUsagesResult*) {
    using namespace records;
    using R = IdeRefactorFindUsagesResult;
    return record<R>("IdeRefactorFindUsagesResult", req("repo_path", &R::repo_path), req("rel_path", &R::rel_path),
                     opt("language", &R::language), opt("symbol", &R::symbol), req("references", &R::references),
                     req("total_references", &R::total_references), req("truncated", &R::truncated),
                     req("notes", &R::notes));
}

// A computed refactor. `kind` is "rename_symbol", "move_file", "safe_delete" or "multi_file"
// (an AI patch); apply refuses a preview with a blocker or one that is truncated.
struct IdeRefactorPreview {
    std::optional<std::string> id;
    std::optional<std::string> apply_token;  // binds the preview to its repository and subject
    std::string repo_path;
    std::string kind;
    std::optional<std::string> title;
    std::optional<std::string> summary;
    std::optional<std::string> rel_path;
    std::optional<std::string> target_rel_path;
    std::optional<std::string> symbol;
    std::optional<std::string> new_name;
    std::vector<IdeRefactorFilePreview> files;
    std::vector<IdeRefactorUsage> references;
    std::optional<std::uint32_t> total_files;
    std::optional<std::uint32_t> total_edits;       // apply counts an absent value as 0
    std::optional<std::uint32_t> total_references;  // absent: the number of `references`
    std::vector<std::string> blockers;
    std::vector<std::string> warnings;
    bool truncated = false;
    // Where the preview came from, kept as given; null reads as absent.
    std::optional<nlohmann::json> workspace_edit;

    bool operator==(const IdeRefactorPreview&) const = default;
};

constexpr auto record_fields(const IdeRefactorPreview*) {
    using namespace records;
    using R = IdeRefactorPreview;
    return record<R>("IdeRefactorPreview", opt("id", &R::id), opt("apply_token", &R::apply_token),
                     req("repo_path", &R::repo_path), req("kind", &R::kind), opt("title", &R::title),
                     opt("summary", &R::summary), opt("rel_path", &R::rel_path),
                     opt("target_rel_path", &R::target_rel_path), opt("symbol", &R::symbol),
                     opt("new_name", &R::new_name), req("files", &R::files), req("references", &R::references),
                     opt("total_files", &R::total_files), opt("total_edits", &R::total_edits),
                     opt("total_references", &R::total_references), req("blockers", &R::blockers),
                     req("warnings", &R::warnings), req("truncated", &R::truncated),
                     opt("workspace_edit", &R::workspace_edit));
}

// One entry of the apply result's `changed_files` (written only). For a move `rel_path` is the
// destination; a move or delete counts one edit.
struct IdeRefactorAppliedFile {
    std::string rel_path;
    std::optional<std::string> old_rel_path;
    std::optional<std::string> new_rel_path;
    std::optional<std::uint32_t> edits;
    std::optional<std::uint64_t> bytes_written;  // none when no content was written
    std::optional<bool> imports_updated;

    bool operator==(const IdeRefactorAppliedFile&) const = default;
};

constexpr auto record_fields(const IdeRefactorAppliedFile*) {
    using namespace records;
    using R = IdeRefactorAppliedFile;
    return record<R>("IdeRefactorAppliedFile", req("rel_path", &R::rel_path), opt("old_rel_path", &R::old_rel_path),
                     opt("new_rel_path", &R::new_rel_path), opt("edits", &R::edits),
                     opt("bytes_written", &R::bytes_written), opt("imports_updated", &R::imports_updated));
}

}  // namespace qm::ide
