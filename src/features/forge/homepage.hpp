#pragma once
// The homepage link a forge shows beside a repository: GitHub's "homepage", Gitea's and
// Forgejo's "website". GitLab has no such field.
#include <string>
#include <string_view>

namespace qm::forge {

class ForgeRequestContext;

// Sets the homepage (sent as given, an empty text too) and answers it. Throws Invalid "GitLab
// does not expose a homepage URL field", Invalid "homepage editing not supported on this
// provider" (Bitbucket, custom), Invalid for a repository name the checked encoder refuses
// (nothing sent in these cases), Other "github homepage set failed: {status}" or "gitea homepage
// set failed: {status}" when refused, Other when the request cannot be sent.
std::string set_repo_homepage(const ForgeRequestContext& ctx, std::string_view repo, std::string_view homepage);

}  // namespace qm::forge
