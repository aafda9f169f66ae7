#pragma once
// The organisations (GitLab: groups) a forge account belongs to, and the repositories of one of
// them: one GET of one page per call, mapped into flat rows for the account views.
//
// The listings are forgiving: only a request that cannot be sent fails. A status outside 2xx or
// a body that is not a JSON array gives an empty list. A token is sent only to the host the
// account was saved for; a GitHub account on any host but GitHub's public one lists nothing,
// since its token was not issued for GitHub's API host.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

struct ForgeOrg {
    state::ForgeKind provider = state::ForgeKind::gitlab;
    std::string host;
    std::string account_id;
    std::string login;  // what the repository listing takes as its organisation
    std::string display_name;
    std::string kind;  // "org", or "group" on GitLab
    std::optional<std::int64_t> repo_count;
    std::optional<std::string> avatar_url;
    std::optional<std::string> web_url;

    bool operator==(const ForgeOrg&) const = default;
};

constexpr auto record_fields(const ForgeOrg*) {
    using namespace records;
    using R = ForgeOrg;
    return record<R>("ForgeOrg", req("provider", &R::provider), req("host", &R::host),
                     req("account_id", &R::account_id), req("login", &R::login),
                     req("display_name", &R::display_name), req("kind", &R::kind),
                     opt("repo_count", &R::repo_count), opt("avatar_url", &R::avatar_url),
                     opt("web_url", &R::web_url));
}

struct ForgeOrgRepo {
    std::string full_name;
    std::optional<std::string> description;
    bool is_private = false;
    bool fork = false;
    bool archived = false;
    std::optional<std::string> default_branch;
    std::int64_t stars = 0;
    std::int64_t forks = 0;
    std::string web_url;
    std::string clone_url;
    std::optional<std::string> ssh_url;
    std::string updated_at;  // as the forge wrote it; never parsed

    bool operator==(const ForgeOrgRepo&) const = default;
};

constexpr auto record_fields(const ForgeOrgRepo*) {
    using namespace records;
    using R = ForgeOrgRepo;
    return record<R>("ForgeOrgRepo", req("full_name", &R::full_name), opt("description", &R::description),
                     req("private", &R::is_private), req("fork", &R::fork), req("archived", &R::archived),
                     opt("default_branch", &R::default_branch), req("stars", &R::stars), req("forks", &R::forks),
                     req("web_url", &R::web_url), req("clone_url", &R::clone_url), opt("ssh_url", &R::ssh_url),
                     req("updated_at", &R::updated_at));
}

// Both block (run them on the blocking pool). Of the account only provider, host and id are
// used. Throw AppError Other with the HTTP client's text when no answer came, Invalid when the
// stored host is not a plain "name[:port]" or the organisation is not a plain name (see
// forge_path_single_segment); nothing is sent then.
std::vector<ForgeOrg> list_orgs(const forge::ForgeAccount& account, std::string_view token);
std::vector<ForgeOrgRepo> list_org_repos(const forge::ForgeAccount& account, std::string_view token,
                                         std::string_view org);

// The JSON arrays the account views receive: one compact object per row, "[]" for none.
std::string write_orgs(const std::vector<ForgeOrg>& orgs);
std::string write_org_repos(const std::vector<ForgeOrgRepo>& repos);

}  // namespace qm::forge
