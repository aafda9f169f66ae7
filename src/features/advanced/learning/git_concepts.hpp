#pragma once
// Git explained without AI: the concept explainers, a command line's plain-English reading and
// safety verdict, and the tutor's answer that cites the concepts a command touches.
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::advanced {

struct GitConceptExplainer {
    std::string key;
    std::string title;
    std::string summary;
    std::string explanation;
};

struct GitCommandHint {
    std::string command;  // trimmed
    std::string plain_english;
    bool safe_to_run = false;
};

// One concept a command line touches, as the tutor and the learning aids both cite it.
struct TutorCitation {
    std::string id;
    std::string topic;
    std::string headline;
    std::string plain_english;

    bool operator==(const TutorCitation&) const = default;
};

constexpr auto record_fields(const TutorCitation*) {
    using namespace records;
    using R = TutorCitation;
    return record<R>("TutorCitation", req("id", &R::id), req("topic", &R::topic), req("headline", &R::headline),
                     req("plain_english", &R::plain_english));
}

struct TutorExplanation {
    std::string command;
    std::string plain_english;
    bool safe_to_run = false;
    bool destructive = false;
    std::vector<TutorCitation> citations;
    std::string mode_hint;
};

constexpr auto record_fields(const TutorExplanation*) {
    using namespace records;
    using R = TutorExplanation;
    return record<R>("TutorExplanation", req("command", &R::command), req("plain_english", &R::plain_english),
                     req("safe_to_run", &R::safe_to_run), req("destructive", &R::destructive),
                     req("citations", &R::citations), req("mode_hint", &R::mode_hint));
}

std::vector<GitConceptExplainer> git_concept_explainers();
GitCommandHint risky_git_command_hints(const std::string& command);
// The concepts the command line touches, in pattern order, each once.
std::vector<TutorCitation> related_concept_patterns(const std::string& command);
TutorExplanation tutor_command_explain(const std::string& command);

}  // namespace qm::advanced
