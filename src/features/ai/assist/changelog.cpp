/*
 * Drafts a changelog entry from the commits between two revisions. The tags become a revision
 * range, git lists its commits one per line, and that text, cut to its budget, goes into the
 * prompt beside a style instruction. The same cut text is counted for the draft, so the count
 * covers the commits the model was shown. Provider and range are both checked before the
 * completion, so a bad tag costs no model call.
 */
#include "features/ai/assist/changelog.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/repo_source_files.hpp"
#include "git/runner.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kChangelogSystem =
    "You write changelogs from git history. Be specific, group by topic, drop noise.";

constexpr std::string_view kLogFormat = "--pretty=format:%h %s (%an)";

std::string first_line(std::string_view text) {
    text = utf8::trim_white_space(text);
    return std::string(utf8::trim_white_space(text.substr(0, text.find('\n'))));
}

}  // namespace

// "v1.0" and "v1.1" give "v1.0..v1.1", the commits reachable from the second but not the first; a
// blank start gives "v1.1" alone, which is all history up to it.
std::string changelog_range(const std::string& tag_from, const std::string& tag_to) {
    if (utf8::trim_white_space(tag_from).empty()) return tag_to;
    return fmt::format("{}..{}", tag_from, tag_to);
}

std::uint32_t changelog_commit_count(std::string_view log) {
    std::uint32_t count = 0;
    // Works because the log format puts each commit on one line, its subject being a single line;
    // a last line shortened by the budget still counts.
    for (std::string_view line : text_lines(log))
        if (!utf8::trim_white_space(line).empty()) ++count;
    return count;
}

std::string_view changelog_style_instruction(std::string_view style) {
    if (style == "conventional")
        return "Group commits by Conventional Commit type (feat, fix, chore, refactor, docs, perf, test).";
    if (style == "release-notes") return "Use customer-facing release notes voice: 1 paragraph + bullet highlights.";
    if (style == "keep-a-changelog") return "Use the Keep a Changelog format: ### Added / Changed / Fixed / Removed.";
    // An unknown or empty style is no error and falls back to this; the names above match exactly,
    // case included.
    return "Use Keep a Changelog format.";
}

// The range comes from the request, so "--end-of-options" precedes it: a tag that begins with "-"
// is then taken as a revision and not as an option of git.
std::string changelog_log(const std::string& repo, const std::string& range) {
    // "--" after the range: a name that is no revision must not be read as a path instead. The
    // lines are the commits' alone, in UTF-8, whatever the user's log shows besides (signature
    // checks) or re-encodes to.
    git::GitOutput out = git::run_git(
        repo, {"log", "--no-show-signature", "--no-merges", std::string(kLogFormat), "--end-of-options", range, "--"},
        {.config = {{"i18n.logOutputEncoding", "UTF-8"}}});
    // A range without commits is no failure: git exits with 0, the log is empty, and the draft
    // goes on with a count of 0.
    if (out.exit_code != 0)
        throw AppError::invalid(fmt::format("could not resolve changelog range {}: {}", range, first_line(out.stderr)));
    // Cut on a character boundary without the truncation mark, which would otherwise be counted as
    // a commit line.
    return std::string(utf8_prefix(out.stdout, kChangelogLogBudget));
}

ChangelogDraft draft_changelog(const std::shared_ptr<call::AppHandle>& app, const AiChangelogReq& req) {
    const ProviderKind kind = resolve_feature_provider(req.provider, FrameForm::other);
    const std::string model = model_as_sent(req.model, kind);
    const std::string log = changelog_log(req.repo, changelog_range(req.tag_from, req.tag_to));

    const FeaturePrompt prompt{
        .feature = "ai-changelog",
        .system = std::string(kChangelogSystem),
        .user = fmt::format("Write a CHANGELOG entry for {} -> {}.\n{}\n\nCommits:\n{}",
                            req.tag_from.empty() ? std::string("(initial)") : req.tag_from, req.tag_to,
                            changelog_style_instruction(req.style), log),
        .max_tokens = 900,
        .temperature = 0.2F,
        .repo = req.repo,
    };
    FeatureAnswer answer = complete_feature(app, kind, model, prompt);
    // Only the text is taken from the answer; style, tags and provider id are those of the
    // request.
    return ChangelogDraft{std::move(answer.text),      req.style,   req.tag_from, req.tag_to,
                          changelog_commit_count(log), req.provider};
}

}  // namespace qm::ai
