/*
 * Turns the parsed JSON of a model's review answer into finding records. Each field's type is
 * checked before it is read, so a wrong type costs that field, or at most its own element, and the
 * other elements still come through.
 */
#include "features/ai/assist/review_comments.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "core/platform/text_case.hpp"

namespace qm::ai {
namespace {

// The type check has to come before `get`, which throws on a mismatch; a missing key, a null and a
// number all give nullopt.
std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::vector<ReviewComment> review_comments_from_json(const nlohmann::json& comments) {
    std::vector<ReviewComment> out;
    if (!comments.is_array()) return out;
    for (const auto& element : comments) {
        if (!element.is_object()) continue;
        auto message = string_member(element, "message");
        if (!message || message->empty()) continue;
        ReviewComment comment;
        // The default stands in only for a missing or non-string severity; an empty string stays
        // empty.
        comment.severity = utf8::to_lower(string_member(element, "severity").value_or("info"));
        comment.file = string_member(element, "file");
        // Only a JSON integer that is not negative; a larger one keeps its low 32 bits.
        if (auto line = element.find("line"); line != element.end() && line->is_number_unsigned())
            comment.line = static_cast<std::uint32_t>(line->get<std::uint64_t>());
        comment.message = std::move(*message);
        comment.suggestion = string_member(element, "suggestion");
        out.push_back(std::move(comment));
    }
    return out;
}

}  // namespace qm::ai
