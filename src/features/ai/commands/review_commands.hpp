#pragma once
// Code review, merge-conflict help, release notes and changelogs drafted by the model, and
// reviewers for a pull request from the repository's history.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `input`: ReviewDiffInput. AiReviewDiffResult.
ipc::Answer ai_review_diff(ipc::Call& call);
// `input`: ReviewFileInput. AiReviewFileResult.
ipc::Answer ai_review_file(ipc::Call& call);
// `input`: ConflictExplainerInput. ConflictExplainerOutput.
ipc::Answer ai_conflict_explain(ipc::Call& call);
// `input`: ConflictResolverInput. ConflictResolverOutput.
ipc::Answer ai_conflict_resolve(ipc::Call& call);
// `input`: ReleaseNotesInput. PrReleaseNotes.
ipc::Answer ai_pr_release_notes(ipc::Call& call);
// `req`: AiChangelogReq. ChangelogDraft.
ipc::Answer ai_changelog(ipc::Call& call);
// `repo`, `baseRef`, `sourceRef`, `me` (the last three optional). ReviewerSuggestions.
ipc::Answer ai_pr_reviewer_suggestions(ipc::Call& call);

}  // namespace qm::commands_ai
