/*
 * Builds an automatic commit's message in two stages. The text is chosen first: the policy's fixed
 * one, a subject made from the staged paths, or an AI suggestion with an optional body. The ticket
 * found in the current branch name is then put before the subject, and the body and tracker link
 * are appended to the full text. Failures to reach the AI or read the branch, when raised as
 * AppError, reduce the message and do not stop the commit.
 */
#include "features/autocommit/message.hpp"

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/commit_message.hpp"
#include "features/autocommit/state.hpp"

namespace qm::autocommit {
namespace {

// Letter case is ignored, and an unknown or empty name falls back to conventional_commits.
ai::CommitStyle style_of(const std::string& name) {
    const std::string lower = utf8::to_lower(name);
    if (lower == "gitmoji") return ai::CommitStyle::gitmoji;
    if (lower == "plain") return ai::CommitStyle::plain;
    if (lower == "custom") return ai::CommitStyle::custom;
    return ai::CommitStyle::conventional_commits;
}

}  // namespace

std::string auto_commit_subject(const std::vector<std::string>& paths) {
    if (paths.empty()) return "auto: WIP";
    std::string out = "auto: update ";
    const std::size_t shown = std::min<std::size_t>(paths.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) out += ", ";
        out += paths[i];
    }
    // For five paths a to e, three are listed and 5 - 3 = 2 are counted: "auto: update a, b, c (+2
    // more)".
    if (paths.size() > 3) out += " (+" + std::to_string(paths.size() - 3) + " more)";
    return out;
}

std::optional<std::string> ticket_from_branch(std::string_view branch, std::string_view pattern) {
    auto re = regex::Regex::compile(pattern, {.invalid_utf_never_matches = true, .from_user = true});
    if (!re) return std::nullopt;
    std::optional<std::string> found;
    re->for_each_match(branch, [&](const regex::Match& m) {
        // The callback runs for later matches too, so the test keeps the first one.
        if (!found) found = std::string(branch.substr(m.begin, m.end - m.begin));
    });
    return found;
}

AutoCommitMessage build_autocommit_message(const AutoCommitPolicy& policy, const std::string& repo,
                                           const std::vector<std::string>& staged,
                                           const std::shared_ptr<call::AppHandle>& app, bool ai_allowed) {
    std::string message;
    std::string body;
    // Any provider other than "ai" lands here, "none" included; autocommit_run_once turns "none"
    // away before it calls this.
    if (policy.commit_message_provider != "ai") {
        message = policy.commit_message_static;
    } else if (!ai_allowed || !policy.ai_provider || policy.ai_provider->empty()) {
        message = auto_commit_subject(staged);
    } else {
        try {
            ai::AiCommitGenerateReq req;
            req.repo = repo;
            req.provider = *policy.ai_provider;
            req.model = policy.ai_model;
            req.style = style_of(policy.commit_style);
            req.include_co_authors = false;
            ai::CommitSuggestion suggestion = ai::generate_commit_message(app, req);
            message = suggestion.subject;
            body = suggestion.body;
        } catch (const AppError& e) {
            log::logger("quillmoor_lib::autocommit").warn("ai message gen failed, falling back to static: {}", e.text());
            message = auto_commit_subject(staged);
            body.clear();
        }
    }

    // Stays empty when the branch cannot be read, and the ticket search then runs on empty text.
    std::string branch;
    try {
        branch = current_branch_name(repo);
    } catch (const AppError&) {
    }
    AutoCommitMessage out;
    out.ticket = ticket_from_branch(branch, policy.ticket_pattern);
    // A message that already opens with a bracket is left alone: with ticket QM-7, "Fix" becomes
    // "[QM-7] Fix", but "[QM-7] Fix" gets no second prefix.
    out.subject = out.ticket && !message.starts_with('[') ? "[" + *out.ticket + "] " + message : message;
    out.full = out.subject;
    if (!utf8::trim_white_space(body).empty()) out.full += "\n\n" + body;
    // Depends on the ticket and not on the prefix, so a subject that kept its own bracket still
    // gets the trailer. A tracker text of "items/{ticket}" with QM-7 gives "Ticket: items/QM-7".
    if (out.ticket && policy.ticket_tracker_url && !policy.ticket_tracker_url->empty()) {
        std::string link = *policy.ticket_tracker_url;
        utf8::replace_all(link, "{ticket}", *out.ticket);
        out.full += "\n\nTicket: " + link;
    }
    return out;
}

}  // namespace qm::autocommit
