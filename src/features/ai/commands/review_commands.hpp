#pragma once
// Code review, merge-conflict help, release notes and changelogs drafted by the model, and
// reviewers for a pull request from the repository's history.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `input`: ReviewDiffInput. AiReviewDiffResult.
call::Answer ai_review_diff(call::Call& call);
// `input`: ReviewFileInput. AiReviewFileResult.
call::Answer ai_review_file(call::Call& call);
// `input`: ConflictExplainerInput. ConflictExplainerOutput.
call::Answer ai_conflict_explain(call::Call& call);
// `input`: ConflictResolverInput. ConflictResolverOutput.
call::Answer ai_conflict_resolve(call::Call& call);
// `input`: ReleaseNotesInput. PrReleaseNotes.
call::Answer ai_pr_release_notes(call::Call& call);
// `req`: AiChangelogReq. ChangelogDraft.
call::Answer ai_changelog(call::Call& call);
// `repo`, `baseRef`, `sourceRef`, `me` (the last three optional). ReviewerSuggestions.
call::Answer ai_pr_reviewer_suggestions(call::Call& call);

}  // namespace qm::ai::commands
