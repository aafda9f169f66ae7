#pragma once
// The message of an automatic commit: the policy's fixed text, or one an AI provider writes from
// the staged diff (falling back to a subject made from the staged paths), with the ticket found
// in the branch name in front of the subject and, when the policy names a tracker, a "Ticket:"
// trailer with its link.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/autocommit/policy.hpp"

namespace qm::autocommit {

struct AutoCommitMessage {
    std::string full;     // what `git commit -m` gets
    std::string subject;  // the subject line, ticket prefix included
    std::optional<std::string> ticket;
};

// "auto: WIP" for no paths; "auto: update a, b, c" for up to three; beyond that the first three
// and " (+N more)".
std::string auto_commit_subject(const std::vector<std::string>& paths);

// The leftmost match of `pattern` in the branch name; none when nothing matches or the pattern
// does not compile.
std::optional<std::string> ticket_from_branch(std::string_view branch, std::string_view pattern);

// Never fails: an AI failure is logged ("ai message gen failed, falling back to static: {}") and
// gives auto_commit_subject of the staged paths. With `ai_allowed` false no AI request is made
// (the provider settings were not approved on this computer), as if no provider were named.
// Blocking (Git children, the completion).
AutoCommitMessage build_autocommit_message(const AutoCommitPolicy& policy, const std::string& repo,
                                           const std::vector<std::string>& staged,
                                           const std::shared_ptr<call::AppHandle>& app, bool ai_allowed = true);

}  // namespace qm::autocommit
