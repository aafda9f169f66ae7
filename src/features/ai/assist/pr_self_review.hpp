#pragma once
// A fast review pass over the change a pull request would carry, before anyone else sees it: a
// local sweep of textual hints (removed null checks and tests, debug prints, TODO/FIXME, key-like
// text) tells the model where to look, the model answers findings and passed checks as JSON, and
// that answer is read leniently. The hints only inform the prompt; they are not answered.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/call/call.hpp"
#include "features/ai/assist/pr_records.hpp"
#include "features/ai/assist_request_records.hpp"

namespace qm::ai {

inline constexpr std::string_view kSelfReviewSystem =
    "You are a senior reviewer doing a fast self-review pass. Flag removed null checks, removed tests, hard-coded "
    "secrets, debug prints left behind, TODO/FIXME added, broad except, swallowed errors. JSON only.";
// The user prompt: this prefix, the hints text, kSelfReviewDiffLead and the whole diff.
inline constexpr std::string_view kSelfReviewUserPrefix =
    "Walk this diff for suspicious patterns a self-review would catch. Output JSON ONLY:\n"
    "{\"findings\":[{\"severity\":\"high|medium|low\",\"file\":\"path or null\",\"note\":\"...\"}],"
    "\"passed\":[<short strings>]}\n\nLocal sweep already flagged: ";
inline constexpr std::string_view kSelfReviewDiffLead = "\n\nDiff:\n";

// The hints the sweep can give, in the order it gives them.
inline constexpr std::string_view kHintRemovedNullCheck = "removed null/None check";
inline constexpr std::string_view kHintRemovedTest = "removed test";
inline constexpr std::string_view kHintDebugPrint = "debug print added";
inline constexpr std::string_view kHintTodo = "TODO/FIXME added";
inline constexpr std::string_view kHintSecret = "possible-secret-or-key";

// The hints a diff trips, each once, in the order above. Lines starting with "-" (removed lines
// and "---" headers alike) are searched for null checks and tests, lines starting with "+" for
// key-like text; the whole diff, lower-cased, for "+console.log", "+println!", "+dbg!", "+todo"
// and "+fixme".
std::vector<std::string> self_review_sweep(std::string_view diff);

// The part of a model's answer to be read as a JSON object: the inside of a leading ```json or
// ``` fence (another label such as "JSON" stays inside), else from the first "{" through the
// last "}". Empty when the last "}" stands before the first "{".
std::string extract_json_object(std::string_view answer);

// One finding per element, none dropped: severity lower-cased ("medium" when not a string), file
// when a string (else none), note when a string (else "").
std::vector<ReviewFinding> read_self_review_findings(const nlohmann::json& elements);

// The findings and passed checks of a model's answer; a text without a readable JSON object, or
// an object without those arrays, gives empty lists.
PrSelfReview read_self_review_answer(std::string_view answer);

// The command's body: provider ("unknown provider") before the repository, AppError Invalid "no
// diff to self-review" for a blank diff (the engine is not called), the engine's failure as
// AppError Other. Blocking: run it on the blocking pool.
PrSelfReview pr_self_review(const std::shared_ptr<call::AppHandle>& app, const PrInput& input);

}  // namespace qm::ai
