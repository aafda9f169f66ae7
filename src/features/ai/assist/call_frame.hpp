#pragma once
// The frame every AI feature runs its one completion in: the request's provider id resolved to a
// provider, the model chosen, one CompletionRequest built from the feature's two prompts, one
// attempt through the completion path (complete.hpp), and the answering provider, model and audit
// id handed back for the feature's answer record. An engine failure becomes AppError Other with
// the engine's display text unchanged; the command boundary sanitises it for the window.
//
// Two forms differ in two details. The commit-message family (FrameForm::commit) names the
// provider id in its unknown-provider error and takes the default model for a blank model; every
// other feature (FrameForm::other) says only "unknown provider" and sends a requested model as it
// came, even an empty one.
//
// Also here: the byte budgets prompts are cut to and the mark a cut leaves.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/audit_records.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

enum class FrameForm { commit, other };

// The provider of an id, matched exactly (no trimming, case counts). Throws AppError Invalid:
// "unknown provider `{id}`" (commit form, the id as sent) or "unknown provider" (other form).
ProviderKind resolve_feature_provider(std::string_view provider_id, FrameForm form);

// Commit form: the requested model unchanged (not trimmed) when it holds a non-white-space
// character; otherwise the provider's built-in default model.
std::string model_or_default(const std::optional<std::string>& requested, ProviderKind kind);

// Other form: the requested model as sent (an empty text stays empty); the provider's built-in
// default model only when none was sent.
std::string model_as_sent(const std::optional<std::string>& requested, ProviderKind kind);

// The model of the form.
std::string frame_model(FrameForm form, const std::optional<std::string>& requested, ProviderKind kind);

// What a feature sends: its name, its two prompts and its request values.
struct FeaturePrompt {
    std::string feature;  // e.g. "ai-commit-msg"
    std::string system;
    std::string user;
    std::uint32_t max_tokens = 0;
    float temperature = 0.0F;
    std::optional<std::vector<std::string>> stop;
    std::optional<std::string> repo;         // the repository path as the request gave it
    std::optional<std::string> template_id;  // none unless the feature names one
};

// The request the frame sends: the model, the system message then the user message, and the
// prompt's values.
CompletionRequest feature_completion_request(const std::string& model, const FeaturePrompt& prompt);

// What the features read of a successful completion.
struct FeatureAnswer {
    std::string provider;  // the id of the provider that answered
    std::string model;     // the model that answered
    std::string text;      // the generated text, as the provider gave it
    std::string audit_id;  // names the call's audit entry
};

// Ends an answer record with the engine's values: its `provider`, `model` and `audit_id` taken
// from the answer (which is left empty of them).
template <class Record>
void set_answer_tail(Record& record, FeatureAnswer& answer) {
    record.provider = std::move(answer.provider);
    record.model = std::move(answer.model);
    record.audit_id = std::move(answer.audit_id);
}

// One completion attempt (budget, redaction, key, provider call and audit all inside the
// completion path; no retry, no other provider). Blocking: run it on the blocking pool or a task
// of its own. Throws AppError Other with the engine's display text on failure.
FeatureAnswer complete_feature(const std::shared_ptr<call::AppHandle>& app, ProviderKind kind,
                               const std::string& model, const FeaturePrompt& prompt);

// The prompt budgets, in bytes of UTF-8 text.
inline constexpr std::size_t kPromptDiffBudget = 60000;     // diffs, files and snippets
inline constexpr std::size_t kReviewedFileBudget = 80000;   // a file under review
inline constexpr std::size_t kStyleGuideBudget = 20000;
inline constexpr std::size_t kChangelogLogBudget = 40000;
inline constexpr std::size_t kConflictSideBudget = 13333;  // each side of a conflict

// Appended where a text was cut before it went into a prompt.
inline constexpr std::string_view kTruncationMark = "\n[truncated]\n";

// The longest prefix of `text` of at most `max_bytes` bytes that does not end inside a UTF-8
// character. Bytes that are not UTF-8 count one each.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// `text` whole when it has at most `max_bytes` bytes; otherwise utf8_prefix(text, max_bytes)
// followed by kTruncationMark.
std::string truncate_for_prompt(std::string_view text, std::size_t max_bytes);

}  // namespace qm::ai
