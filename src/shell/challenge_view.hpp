#pragma once
// The sign-up bot challenge, kept apart from the program's own page: it runs in a window of its
// own whose web view has throw-away website data and no command channel, may navigate only to
// its own page and the challenge service, and hands back nothing but the token it yields. The
// main page's policy never lets the challenge service's scripts in.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "shell/window_shell.hpp"

namespace qm::shell {

inline constexpr std::string_view kChallengeServiceOrigin = "https://challenges.cloudflare.com";
// The challenge page's own address, and the one its script goes to with the token.
inline constexpr std::string_view kChallengePageUri = "quillmoor://localhost/challenge";
inline constexpr std::string_view kChallengeTokenUri = "quillmoor://localhost/challenge-token?t=";
inline constexpr std::size_t kChallengeTokenMax = 2048;

// The page that shows the challenge for this site key, with a policy of its own; nothing when the
// key is not 1 to 256 letters, digits, "_" or "-" (it is written into the page).
std::optional<std::string> challenge_page(std::string_view site_key, std::string_view nonce);

enum class ChallengeStep {
    show,    // the challenge page itself, or the challenge service
    token,   // the page hands back its token
    refuse,  // anywhere else
};
ChallengeStep challenge_step(std::string_view uri);

// The token of a hand-back address: 1 to 2,048 URL-safe characters (letters, digits, "-", ".",
// "_", "~"), else nothing.
std::optional<std::string> challenge_token(std::string_view uri);

// Opens the challenge window for the site key (main thread); `reply` gets {"token"} once it is
// solved, or a failure when the window closes first or the key is refused.
void open_challenge(WindowShell::Impl& shell, const std::string& site_key, const std::shared_ptr<call::Reply>& reply);

}  // namespace qm::shell
