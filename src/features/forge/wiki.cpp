/*
 * Builds wiki page records and the wiki's clone address for a forge account. Listing chooses an
 * endpoint by provider, fetches it and maps each item with that provider's function; GitHub is
 * answered from a fixed entry instead.
 */
#include "features/forge/wiki.hpp"

#include <fmt/format.h>

#include "features/forge/forge_list_answer.hpp"

namespace qm::forge {

using nlohmann::json;

WikiPage wiki_page_from_gitlab(const json& page, std::string_view host, std::string_view repo) {
    WikiPage p;
    p.title = json_text(page, "title").value_or("");
    p.slug = json_text(page, "slug").value_or("");
    p.format = json_text(page, "format").value_or("markdown");
    p.web_url = fmt::format("https://{}/{}/-/wikis/{}", host, repo, p.slug);
    return p;
}

// Filled by position, in WikiPage's field order. All four fields are strings, so reordering the
// struct would still compile and put values in the wrong fields.
WikiPage wiki_page_from_gitea(const json& page) {
    return {json_text(page, "title").value_or(""), json_text(page, "sub_url").value_or(""), "markdown",
            json_text(page, "html_url").value_or("")};
}

std::string wiki_clone_url(const forge::ForgeAccount& account, std::string_view repo) {
    return fmt::format("https://{}/{}.wiki.git", account.host, repo);
}

std::vector<WikiPage> list_wiki_pages(const ForgeRequestContext& ctx, std::string_view repo) {
    const ForgeAccount& account = ctx.account();
    std::string url;
    // Only the GitLab and Gitea cases go on to the fetch, which is why the loop below can treat
    // "not GitLab" as Gitea.
    switch (account.provider) {
        case ForgeKind::github:
            return {{"Home", "Home", "markdown", fmt::format("https://{}/{}/wiki", account.host, repo)}};
        case ForgeKind::gitlab: url = ctx.repo_url(repo) + "/wikis"; break;
        case ForgeKind::gitea: url = ctx.repo_url(repo) + "/wiki/pages"; break;
        default: return {};
    }
    std::vector<WikiPage> out;
    for (const json& page : fetch_listed(ctx, url))
        out.push_back(account.provider == ForgeKind::gitlab ? wiki_page_from_gitlab(page, account.host, repo)
                                                            : wiki_page_from_gitea(page));
    return out;
}

}  // namespace qm::forge
