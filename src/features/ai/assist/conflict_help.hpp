#pragma once
// Help with one file in a merge conflict: the model explains in plain words what each side
// changed and why they collide, or proposes a merged body of the whole file with its rationale,
// its confidence and a line preview against our side. Nothing is written: applying a merged body
// is left to the commands that resolve conflicts in place.
//
// The base, ours and theirs texts come from the index stages (git/conflicts.hpp); each is cut to
// 13,333 bytes for the prompt. Binary conflicts are refused before any model call, and so is a
// working file that is not a regular file (a FIFO would block the read of the versions).
#include <memory>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/assist_request_records.hpp"

namespace qm::ai {

// The answer of `ai_conflict_explain`.
struct ConflictExplainerOutput {
    std::string file;
    std::string ours_summary;    // empty when the model gave none
    std::string theirs_summary;  // empty when the model gave none
    std::string collision;       // the whole answer when the model gave no such paragraph
    std::string provider;
    std::string model;

    bool operator==(const ConflictExplainerOutput&) const = default;
};

constexpr auto record_fields(const ConflictExplainerOutput*) {
    using namespace records;
    using R = ConflictExplainerOutput;
    return record<R>("ConflictExplainerOutput", req("file", &R::file), req("ours_summary", &R::ours_summary),
                     req("theirs_summary", &R::theirs_summary), req("collision", &R::collision),
                     req("provider", &R::provider), req("model", &R::model));
}

// The answer of `ai_conflict_resolve`.
struct ConflictResolverOutput {
    std::string file;
    std::string merged_text;   // as the model gave it, never empty
    std::string diff_preview;  // conflict_diff_preview of ours against merged_text
    std::string rationale;     // empty when the model gave none
    std::string confidence;    // lower-cased; "medium" when the model gave none
    std::string provider;
    std::string model;

    bool operator==(const ConflictResolverOutput&) const = default;
};

constexpr auto record_fields(const ConflictResolverOutput*) {
    using namespace records;
    using R = ConflictResolverOutput;
    return record<R>("ConflictResolverOutput", req("file", &R::file), req("merged_text", &R::merged_text),
                     req("diff_preview", &R::diff_preview), req("rationale", &R::rationale),
                     req("confidence", &R::confidence), req("provider", &R::provider), req("model", &R::model));
}

// "json", "yaml" (".yaml", ".yml"), "toml", "ipynb" by the lower-cased path's ending; "text"
// otherwise.
std::string_view conflict_format_of(std::string_view path);

// Position by position (no alignment): "  line" where both sides agree, else "- ours" and
// "+ merged" (each left out when that line is empty). Lines split at "\n" with one "\r" before it
// dropped and no empty last line. After 200 positions the line "[... more lines elided ...]" ends
// the preview.
std::string conflict_diff_preview(std::string_view ours, std::string_view merged);

// One side as the prompt carries it: whole up to 13,333 bytes, else its first 13,333 bytes (on a
// character boundary) and the truncation mark.
std::string conflict_side_for_prompt(std::string_view side);

// Throws AppError: Invalid "unknown provider"; the versions' read error (Invalid for an unfit
// path, RepoNotFound, Git); Invalid "binary file; nothing to explain in English"; Invalid
// "the conflicted file is not a regular file: {file}"; Other with the engine's text. Blocking.
ConflictExplainerOutput explain_conflict(const std::shared_ptr<call::AppHandle>& app,
                                         const ConflictExplainerInput& input);

// As explain_conflict, with Invalid "binary file; AI resolver only handles text formats", and
// Other "AI returned no merged body; aborting (the in-place resolver still works)" when the
// answer holds no merged body.
ConflictResolverOutput resolve_conflict(const std::shared_ptr<call::AppHandle>& app, const ConflictResolverInput& input);

}  // namespace qm::ai
