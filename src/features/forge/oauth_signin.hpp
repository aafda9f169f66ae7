#pragma once
// Browser sign-in to a forge account: the OAuth authorization-code grant with PKCE (S256) and a
// one-shot redirect listener on 127.0.0.1. `oauth_begin` binds the listener and hands back the
// authorize URL and the verifier; `oauth_complete` waits for the browser's redirect, checks the
// state, exchanges the code and saves the account with its token. Between the two only the port
// and the expected state are kept, in one process-wide table of pending sign-ins. The code, the
// verifier and the token are never logged.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"
#include "features/forge/account_records.hpp"
#include "features/forge/account_request_records.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

// How long an unvisited listener keeps its port.
inline constexpr std::chrono::seconds kOAuthListenFor{300};

// The public hosts of the forges whose OAuth endpoints do not depend on the account's host.
inline constexpr std::string_view kGithubOAuthHost = "github.com";
inline constexpr std::string_view kBitbucketOAuthHost = "bitbucket.org";

// The request and result records the sign-in commands exchange with the front end.
using forge::OAuthBeginRequest;  // a preferred port of 0 counts as none
using forge::OAuthCompleteReq;
using OAuthAccountSummary = forge::ForgeAccountRef;
using OAuthCompleteResult = forge::OAuthFlowResult;

struct OAuthBeginResult {
    std::string state;
    std::string authorize_url;
    std::string redirect_uri;
    std::uint16_t port = 0;
    std::string code_verifier;

    bool operator==(const OAuthBeginResult&) const = default;
};

constexpr auto record_fields(const OAuthBeginResult*) {
    using namespace records;
    using R = OAuthBeginResult;
    return record<R>("OAuthBeginResult",
                     req("state", &R::state),
                     req("authorize_url", &R::authorize_url),
                     req("redirect_uri", &R::redirect_uri),
                     req("port", &R::port),
                     req("code_verifier", &R::code_verifier));
}

struct PendingOAuthFlow {
    std::string state;
    std::optional<std::string> code;
    std::optional<std::string> returned_state;
    std::chrono::steady_clock::time_point created;
};

// `bytes` bytes of the system's secure random source in unpadded URL-safe base64.
std::string oauth_random_token(std::size_t bytes);

// Unpadded URL-safe base64 of the SHA-256 digest of the verifier's text.
std::string oauth_code_challenge(std::string_view verifier);

// The token endpoint of a forge kind; `host` is inserted as received.
std::string oauth_token_endpoint(ForgeKind provider, std::string_view host);

// Starts a sign-in: binds the listener (the preferred port, else one the system picks), makes
// the state (24 random bytes, 32 characters) and the verifier (48 bytes, 64 characters),
// records the pending flow and starts the listener thread, which keeps the bound socket and
// serves exactly one request or gives the port up after `listen_for`. Throws AppError: Invalid
// "client_id is required"; checked_forge_host's refusal of the host; Other "oauth: could not
// bind loopback port: {}", "oauth: cannot parse authorize url: {}", "oauth: could not start the
// redirect listener: {}".
OAuthBeginResult oauth_begin(const OAuthBeginRequest& request, std::chrono::milliseconds listen_for = kOAuthListenFor);

// A copy of the pending flow of a port, if any.
std::optional<PendingOAuthFlow> pending_oauth_flow(std::uint16_t port);

// Saves the signed-in account with its token.
using SaveOAuthAccount = std::function<void(const ForgeAccount& account, const std::string& token)>;

// The program's save: the account into "multiforge.toml" and its token into the credential
// store (multiforge_account_upsert_body).
void oauth_save_account(const ForgeAccount& account, const std::string& token);

// Waits for the redirect of the flow on `request.port` (polling every `poll`), then checks the
// state and exchanges the code. The exchange follows no redirect (one is answered as a failed
// exchange), so the code, the verifier and the client secret reach only the token endpoint.
// Throws AppError Invalid "no pending oauth flow on port {}", and checked_forge_host's refusal of
// the host before anything else; every other outcome is a result.
OAuthCompleteResult oauth_complete(const OAuthCompleteReq& request, const SaveOAuthAccount& save = oauth_save_account,
                                   std::chrono::milliseconds poll = std::chrono::milliseconds(500));

}  // namespace qm::forge
