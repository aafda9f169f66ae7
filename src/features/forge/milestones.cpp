/*
 * Fetches one page of milestones for a repository and turns each element into the same record
 * whichever forge answered. list_milestones picks a URL and a mapper by the account's provider,
 * fetches the elements and runs the mapper on each. The three mappers differ only in the key table
 * they hand to milestone_from, which does the reading. Nothing is kept between calls.
 */
#include "features/forge/milestones.hpp"

#include "features/forge/forge_names.hpp"
#include "features/forge/forge_list_answer.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;

// The member names that differ between forges, plus whether the issue counts are read at all.
struct Keys {
    const char* number;
    const char* due;
    const char* web;
    bool counts;
};

UnifiedMilestone milestone_from(const json& e, const forge::ForgeAccount& account, std::string_view repo,
                                const Keys& k) {
    UnifiedMilestone m;
    m.provider = account.provider;
    m.account_id = account.id;
    m.host = account.host;
    m.repo = std::string(repo);
    m.number = json_int(e, k.number).value_or(0);
    m.title = json_text(e, "title").value_or("");
    m.state = json_text(e, "state").value_or("");
    m.due_on = json_text(e, k.due);
    // GitLab's table switches this off, so a 0 there means the count was not read, not that the
    // milestone has no issues.
    if (k.counts) {
        m.open_issues = json_int(e, "open_issues").value_or(0);
        m.closed_issues = json_int(e, "closed_issues").value_or(0);
    }
    m.web_url = json_text(e, k.web).value_or("");
    return m;
}

}  // namespace

UnifiedMilestone milestone_from_github(const json& e, const forge::ForgeAccount& account, std::string_view repo) {
    return milestone_from(e, account, repo, {"number", "due_on", "html_url", true});
}

UnifiedMilestone milestone_from_gitlab(const json& e, const forge::ForgeAccount& account, std::string_view repo) {
    return milestone_from(e, account, repo, {"iid", "due_date", "web_url", false});
}

// The number comes from "id" here, while GitHub's comes from "number" and GitLab's from "iid".
UnifiedMilestone milestone_from_gitea(const json& e, const forge::ForgeAccount& account, std::string_view repo) {
    return milestone_from(e, account, repo, {"id", "due_on", "html_url", true});
}

std::string gitlab_milestone_state(std::string_view wanted) { return wanted == "closed" ? "closed" : "active"; }

std::vector<UnifiedMilestone> list_milestones(const ForgeRequestContext& ctx, std::string_view repo,
                                              const std::optional<std::string>& state) {
    // Only an absent state becomes "open"; a present but empty one stays empty.
    const std::string wanted = state.value_or("open");
    // The state goes into the query: checked like a name, though an empty one is sent as it is.
    const std::string sent = wanted.empty() ? std::string() : forge_path_single_segment(wanted);
    using Mapper = UnifiedMilestone (*)(const json&, const forge::ForgeAccount&, std::string_view);
    std::string url;
    Mapper map = nullptr;
    // The state is checked before this point, so one the encoder refuses fails for every provider,
    // even those that do not send it.
    switch (ctx.provider()) {
        case ForgeKind::github:
            url = ctx.repo_url(repo) + "/milestones?state=" + sent + "&per_page=100";
            map = milestone_from_github;
            break;
        case ForgeKind::gitlab:
            // Takes the mapped word instead of the caller's text, so "open" goes out as "active".
            url = ctx.repo_url(repo) + "/milestones?state=" + gitlab_milestone_state(wanted) + "&per_page=100";
            map = milestone_from_gitlab;
            break;
        case ForgeKind::gitea:
            url = ctx.repo_url(repo) + "/milestones?state=" + sent;
            map = milestone_from_gitea;
            break;
        // Returns before any request, which also guarantees that map is set when the loop below
        // calls it.
        default: return {};
    }
    std::vector<UnifiedMilestone> out;
    for (const json& e : fetch_listed(ctx, url))
        out.push_back(map(e, ctx.account(), repo));
    return out;
}

}  // namespace qm::forge
