#pragma once
// A repository's wiki: its pages in one record shape (GitLab and Gitea are asked; GitHub has no
// wiki API, so its home page stands for the wiki) and the address the wiki is cloned from.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

struct WikiPage {
    std::string title;
    std::string slug;
    std::string format;
    std::string web_url;

    bool operator==(const WikiPage&) const = default;
};

constexpr auto record_fields(const WikiPage*) {
    using namespace records;
    using R = WikiPage;
    return record<R>("WikiPage", req("title", &R::title), req("slug", &R::slug), req("format", &R::format),
                     req("web_url", &R::web_url));
}

WikiPage wiki_page_from_gitlab(const nlohmann::json& page, std::string_view host, std::string_view repo);
WikiPage wiki_page_from_gitea(const nlohmann::json& page);

// "https://{host}/{repo}.wiki.git" for every forge kind; nothing is asked.
std::string wiki_clone_url(const forge::ForgeAccount& account, std::string_view repo);

class ForgeRequestContext;

// The first page of the wiki's pages. GitHub gives its one "Home" entry without a request;
// Bitbucket and custom accounts, a refused request and an answer that is no JSON array give
// none. Only a request that cannot be sent fails (Other), or a repository name the checked
// encoder refuses (Invalid, nothing sent).
std::vector<WikiPage> list_wiki_pages(const ForgeRequestContext& ctx, std::string_view repo);

}  // namespace qm::forge
