#pragma once
// The comments of a model's review answer, read leniently: the elements of its "comments" array
// become `AiReviewFinding` records in array order, and what cannot be one is passed over.
#include <vector>

#include <nlohmann/json.hpp>

#include "features/ai/review_records.hpp"

namespace qm::ai {

using ReviewComment = AiReviewFinding;

// Per element: not an object, or a "message" that is missing, not a string or empty: skipped.
// `severity` the "severity" string lower-cased, else "info"; `file` and `suggestion` their
// strings, else none; `line` a non-negative integer (its low 32 bits), else none. Never fails.
std::vector<ReviewComment> review_comments_from_json(const nlohmann::json& comments);

}  // namespace qm::ai
