#pragma once
// What the user is shown of a destructive request before approving it: every query parameter
// and body member with its value (nested members as "op.kind", list elements as "paths[0]"), so
// that a summary such as "push, in app" cannot hide which folder or which options are meant.
// Repository paths are shown canonical (links resolved), secrets and URL logins masked, control
// and bidirectional-override characters removed, and each value cut at kDetailValueLimit
// characters.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "features/bridge/state.hpp"

namespace qm::bridge {

inline constexpr std::size_t kDetailValueLimit = 200;  // characters, before the "…"
inline constexpr std::size_t kDetailLimit = 40;        // lines; one more says how many were left out

// `query` without its "?"; `body` the request body's bytes as sent.
std::vector<McpActionDetail> describe_pending_details(std::string_view query, std::string_view body);

// The text without control characters and bidirectional controls, ill-formed bytes as U+FFFD,
// cut at kDetailValueLimit characters with "…".
std::string shown_text(std::string_view text);

}  // namespace qm::bridge
