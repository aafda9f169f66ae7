/*
 * Looks a command line up in the learning aids' hint table and dresses the hint as a tutor answer.
 * The second function builds on the first, so both give the same text and verdict for a command.
 */
#include "features/ai/assist/git_tutor.hpp"

#include <utility>

namespace qm::ai {

CommandExplanation ai_tutor_explain(std::string_view command) {
    advanced::GitCommandHint hint = advanced::risky_git_command_hints(std::string(command));
    return {std::move(hint.command), std::move(hint.plain_english), hint.safe_to_run};
}

TutorAnswer ai_tutor_with_citations(std::string_view command, std::int64_t now) {
    CommandExplanation e = ai_tutor_explain(command);
    TutorAnswer answer;
    // Must come before the next line, which moves the command text out of `e`.
    answer.citations = advanced::related_concept_patterns(e.command);
    answer.command = std::move(e.command);
    answer.plain_english = std::move(e.plain_english);
    answer.safe_to_run = e.safe_to_run;
    answer.destructive = !e.safe_to_run;
    answer.mode_hint = e.safe_to_run ? "Safe to run as listed."
                                     : "Destructive: tutor will require a confirm step before this runs.";
    answer.generated_at = now;
    return answer;
}

}  // namespace qm::ai
