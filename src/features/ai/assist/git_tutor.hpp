#pragma once
// The Git tutor: a command line read before it runs, in plain English, judged safe or not as
// written, with the Git concepts it touches cited. No model is asked; the tables are the
// learning aids' own, so both explain a command alike.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/advanced/learning/git_concepts.hpp"

namespace qm::ai {

using advanced::TutorCitation;

struct CommandExplanation {
    std::string command;  // trimmed
    std::string plain_english;
    bool safe_to_run = false;

    bool operator==(const CommandExplanation&) const = default;
};

constexpr auto record_fields(const CommandExplanation*) {
    using namespace records;
    using R = CommandExplanation;
    return record<R>("CommandExplanation", req("command", &R::command), req("plain_english", &R::plain_english),
                     req("safe_to_run", &R::safe_to_run));
}

struct TutorAnswer {
    std::string command;
    std::string plain_english;
    bool safe_to_run = false;
    bool destructive = false;
    std::string mode_hint;
    std::vector<TutorCitation> citations;
    std::int64_t generated_at = 0;

    bool operator==(const TutorAnswer&) const = default;
};

constexpr auto record_fields(const TutorAnswer*) {
    using namespace records;
    using R = TutorAnswer;
    return record<R>("TutorAnswer", req("command", &R::command), req("plain_english", &R::plain_english),
                     req("safe_to_run", &R::safe_to_run), req("destructive", &R::destructive),
                     req("mode_hint", &R::mode_hint), req("citations", &R::citations),
                     req("generated_at", &R::generated_at));
}

CommandExplanation ai_tutor_explain(std::string_view command);

// The explanation with its verdict in words and the concepts of the trimmed command, stamped
// with `now` (seconds since the Unix epoch).
TutorAnswer ai_tutor_with_citations(std::string_view command, std::int64_t now);

}  // namespace qm::ai
