/*
 * Turns the staged diff into a full commit message of subject, body and footers. Generation
 * gathers the diff, any issue text and, on request, recent authors into one prompt, runs one
 * completion and then takes the answer apart in a fixed order. A request that starts from an issue
 * is first converted into the plain request, so that both kinds can go through the same
 * generation.
 */
#include "features/ai/assist/commit_message.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_context.hpp"
#include "features/ai/assist/commit_text.hpp"

namespace qm::ai {

namespace {

// The answer is later taken apart by this layout: subject first, then the body, trailers at the
// very end. A change here needs a matching one in commit_suggestion_from_answer.
constexpr std::string_view kAnswerFormat =
    "\n\nReturn EXACTLY this format, no preamble, no markdown fences:\n\n<subject line>\n<blank line>\n<optional "
    "body paragraphs>\n<optional blank line>\n<optional Co-Authored-By or other footer lines>\n\nThe subject line "
    "must be a single line. Footers (if any) go at the very end.";

constexpr float kTemperature = 0.2F;
// Subject, body and footers share this cap. Footers come last, so they are the first thing lost
// when an answer is cut off.
constexpr std::uint32_t kMaxTokens = 450;

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

}  // namespace

std::string commit_message_user_prompt(CommitStyle style, const std::optional<std::string>& custom_rule,
                                       const std::optional<std::string>& issue_context,
                                       const std::vector<std::string>& recent_authors, std::string_view staged_diff) {
    std::string prompt = commit_style_instruction(style, custom_rule);
    prompt += kAnswerFormat;
    // Absent and blank contexts both leave the block out, so the model is not shown a heading with
    // nothing under it.
    if (issue_context) {
        const std::string_view issue = trim_text(*issue_context);
        if (!issue.empty()) prompt += fmt::format("\n\nRelated issue context (use it for the body):\n{}", issue);
    }
    if (!recent_authors.empty()) {
        // These are the branch's latest authors, not people known to have worked on these files:
        // the model must not take them for co-authors of this change.
        prompt += fmt::format(
            "\n\nRecent authors of this branch (they did not necessarily work on this change; add a "
            "Co-Authored-By footer only for someone the diff or issue shows took part, otherwise omit): {}",
            join(recent_authors, ", "));
    }
    prompt += "\n\nStaged diff:\n";
    prompt += staged_diff;
    return prompt;
}

CommitSuggestion commit_suggestion_from_answer(std::string_view answer) {
    // The order matters: with the fence still on, its opening line could be taken for the subject,
    // and trailers are searched for only once the subject is off. "Add cache", a blank line,
    // "Keeps results.", a blank line and a Co-Authored-By line become the subject, the body "Keeps
    // results." and one footer.
    const std::string cleaned = strip_code_fence(answer);
    ParsedCommitMessage parsed = parse_commit_message(cleaned);
    CommitSuggestion suggestion;
    suggestion.subject = clamp_subject_line(parsed.subject);
    BodyAndTrailers split = split_trailers(parsed.body);
    suggestion.body = std::move(split.body);
    suggestion.footers = std::move(split.footers);
    return suggestion;
}

std::string issue_context_text(std::string_view id, std::string_view title, std::string_view description) {
    const std::string_view t = trim_text(title);
    const std::string_view d = trim_text(description);
    // One of the two is enough. Id "7" with title "Crash" and a blank description gives "Issue 7:
    // Crash" and two line breaks, which the prompt builder trims off again.
    if (t.empty() && d.empty()) throw AppError::invalid("issue title and description are both empty");
    return fmt::format("Issue {}: {}\n\n{}", trim_text(id), t, d);
}

AiCommitGenerateReq commit_request_from_issue(const AiCommitFromIssueReq& req) {
    AiCommitGenerateReq out;
    out.issue_context = issue_context_text(req.issue_id, req.issue_title, req.issue_description);
    out.repo = req.repo;
    out.provider = req.provider;
    out.model = req.model;
    out.style = req.style;
    out.custom_rule = req.custom_rule;
    // Turns off the history read in generate_commit_message, so the prompt has no paragraph about
    // recent authors.
    out.include_co_authors = false;
    return out;
}

CommitSuggestion generate_commit_message(const std::shared_ptr<call::AppHandle>& app, const AiCommitGenerateReq& req) {
    const ProviderKind kind = resolve_feature_provider(req.provider, FrameForm::commit);
    const std::string model = model_or_default(req.model, kind);

    const StagedContext staged = staged_diff_for_commit(req.repo);
    // Checked before the authors are looked up, so a request with nothing staged costs neither a
    // history read nor a completion.
    if (staged.diff.empty()) throw AppError::invalid("no staged changes to summarize");

    std::vector<std::string> authors;
    // An unreadable history yields an empty list, so asking for co-authors cannot make the request
    // fail; the prompt just lacks that paragraph.
    if (req.include_co_authors) authors = recent_contributors_block(req.repo, kContributorCommits);

    FeaturePrompt prompt;
    prompt.feature = std::string(kCommitMessageFeature);
    prompt.system = std::string(kCommitMessageSystemPrompt);
    prompt.user = commit_message_user_prompt(req.style, req.custom_rule, req.issue_context, authors, staged.diff);
    prompt.max_tokens = kMaxTokens;
    prompt.temperature = kTemperature;
    prompt.repo = req.repo;

    FeatureAnswer answer = complete_feature(app, kind, model, prompt);
    CommitSuggestion suggestion = commit_suggestion_from_answer(answer.text);
    // The parsed text says nothing of provider, model or audit id, which is why the answer itself
    // is passed along here.
    set_answer_tail(suggestion, answer);
    return suggestion;
}

}  // namespace qm::ai
