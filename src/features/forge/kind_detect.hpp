#pragma once
// Guessing which kind of forge answers at a host, before the user registers it.
#include <string_view>

#include "core/config/app_config.hpp"

namespace qm::forge {

// GitHub by name (GitHub's public host or a subdomain of it, no request); otherwise by probing
// https://HOST (port kept) one request after the other, each with a 3-second limit: the GitLab
// version endpoint, the Gitea (also Forgejo) version endpoint, then the Bitbucket user endpoint;
// the first that answers 200 or 401 names the kind. Custom for an empty host and when no probe
// decides. Blocks for up to three request limits. Throws AppError Invalid "invalid host '{}'" (the
// text as given) unless the normalised host is is_probe_host: nothing is sent then.
state::ForgeKind detect_forge_kind(std::string_view host);

// A host name or IPv4 address (letters, digits, "-" and "."), optionally with ":" and a port of
// 1 to 65535: nothing a URL could read as a user, a path, a query or another host ("a@b",
// "a/b", "a?b", "a#b", blanks).
bool is_probe_host(std::string_view host);

}  // namespace qm::forge
