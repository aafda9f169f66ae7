/*
 * Builds a week's commit digest over the configured repositories and optionally has a model
 * rewrite it. weekly_summary gathers the logs, weekly_local_summary filters and formats them, and
 * that Markdown is both the fallback answer and the model's input. The commit count and repository
 * names come from the local pass either way.
 */
#include "features/ai/assist/weekly_summary.hpp"

#include <set>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/discovery/configured_repos.hpp"
#include "features/ai/assist/search.hpp"
#include "git/log.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kWeeklySystem =
    "You turn raw commit history into a short, manager-friendly weekly update. Group by theme. No filler.";

// Puts line breaks between items only, so an empty list gives an empty string.
std::string bullet_list(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += '\n';
        out += "- ";
        out += item;
    }
    return out;
}

}  // namespace

WeeklySummary weekly_local_summary(const std::vector<WeeklyRepoLog>& logs, std::int64_t cutoff) {
    std::vector<std::string> lines;
    std::set<std::string> touched;  // std::string compares byte by byte
    std::uint32_t count = 0;
    for (const auto& log : logs) {
        for (const auto& commit : log.commits) {
            // Skips rather than stops, so the result does not depend on timestamps falling
            // steadily within a log. A commit exactly at cutoff counts.
            if (commit.timestamp < cutoff) continue;
            lines.push_back(fmt::format("[{}] {}", log.name, commit.summary));
            touched.insert(log.name);
            ++count;
        }
    }
    // Cut after counting: 55 matching commits give a count of 55 and 40 lines, and repositories
    // whose lines fall away stay in the touched list.
    if (lines.size() > kWeeklyMaxLines) lines.resize(kWeeklyMaxLines);
    WeeklySummary out;
    out.repos_touched.assign(touched.begin(), touched.end());
    out.commit_count = count;
    out.markdown = fmt::format("## Week in review\n\n## Repos touched\n{}\n\n## Notable commits\n{}",
                               bullet_list(out.repos_touched), bullet_list(lines));
    return out;
}

WeeklySummary weekly_summary(const std::shared_ptr<call::AppHandle>& app, const AiWeeklyReq& req, std::int64_t now) {
    std::vector<WeeklyRepoLog> logs;
    for (auto& repo : discovery::discover_configured_repos()) {
        // Moves the name out, so only repo.path may be read from here on.
        WeeklyRepoLog log{std::move(repo.name), {}};
        try {
            log.commits = git::repo_commit_log(repo.path, kWeeklyLogLimit);
        } catch (const AppError&) {
            continue;  // a repository that cannot be read has nothing to report this week
        }
        logs.push_back(std::move(log));
    }
    WeeklySummary summary = weekly_local_summary(logs, now - kWeeklyWindowSecs);
    if (!req.provider || req.provider->empty()) return summary;

    // Stands outside the try, so an unknown provider reaches the caller as an error instead of
    // becoming a note.
    const ProviderKind kind = resolve_feature_provider(*req.provider, FrameForm::other);
    FeaturePrompt prompt;
    prompt.feature = "ai-weekly";
    prompt.template_id = "ai-weekly";
    prompt.system = kWeeklySystem;
    prompt.user = summary.markdown;
    prompt.max_tokens = 700;
    prompt.temperature = 0.2F;
    try {
        FeatureAnswer answer = complete_feature(app, kind, frame_model(FrameForm::other, req.model, kind), prompt);
        // Assigned only once the completion has returned; a throw before this leaves the local
        // Markdown in place.
        summary.markdown = std::move(answer.text);
        summary.used_provider = req.provider;
    } catch (const AppError& e) {
        // The local summary still answers, but the user is told the model's text is missing.
        summary.note = "AI summary failed: " + ai_search_nl_step(AiError::other(e.text()));
    }
    return summary;
}

}  // namespace qm::ai
